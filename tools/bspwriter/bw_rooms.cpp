// BSP writer: ready-made layouts that tests, benchmarks and sample maps share.
#include "tools/bspwriter/bspwriter.h"

#include "interfaces/trace.h"

void BW_AddWalledRoom(bwMap_t &map, bwVec3_t mins, bwVec3_t maxs, int shader) {
  const double t = BW_ROOM_WALL;
  BW_AddBox(map, {mins.x - t, mins.y - t, mins.z - t}, {maxs.x + t, maxs.y + t, mins.z}, shader);  // floor
  BW_AddBox(map, {mins.x - t, mins.y - t, maxs.z}, {maxs.x + t, maxs.y + t, maxs.z + t}, shader);  // ceiling
  BW_AddBox(map, {mins.x - t, mins.y - t, mins.z}, {mins.x, maxs.y + t, maxs.z}, shader);
  BW_AddBox(map, {maxs.x, mins.y - t, mins.z}, {maxs.x + t, maxs.y + t, maxs.z}, shader);
  BW_AddBox(map, {mins.x, mins.y - t, mins.z}, {maxs.x, mins.y, maxs.z}, shader);
  BW_AddBox(map, {mins.x, maxs.y, mins.z}, {maxs.x, maxs.y + t, maxs.z}, shader);
}

bwTwoRooms_t BW_AddTwoRooms(bwMap_t &map) {
  bwTwoRooms_t r;
  r.solid = BW_AddShader(map, "textures/base/wall", 0, CONTENTS_SOLID);
  r.areaportal = BW_AddShader(map, "textures/common/areaportal", SURF_NODRAW, CONTENTS_AREAPORTAL);

  BW_AddWalledRoom(map, {0, 0, 0}, {1088, 512, 256}, r.solid);
  // the middle wall around the doorway, the portal brush in its middle
  BW_AddBox(map, {512, 0, 0}, {576, 192, 256}, r.solid);
  BW_AddBox(map, {512, 320, 0}, {576, 512, 256}, r.solid);
  BW_AddBox(map, {512, 192, 128}, {576, 320, 256}, r.solid);
  int portal = BW_AddBox(map, {540, 192, 0}, {548, 320, 128}, r.areaportal);
  map.brushes[portal].faces = false;

  BW_AddRegion(map, {-16, -16, -16}, {544, 528, 272}, 0, 0);
  BW_AddRegion(map, {544, -16, -16}, {1104, 528, 272}, 1, 1);
  map.vis = BW_VIS_ROWS;
  map.visRows = {{0}, {1}};  // a closed door hides each room from the other
  return r;
}
