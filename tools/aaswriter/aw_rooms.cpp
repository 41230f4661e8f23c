// Area kinds and rooms described once for both writers.
#include "tools/aaswriter/aaswriter.h"

// Fills an area record from two corners and hands it to AW_AddArea, whose number is returned;
// fields a helper leaves alone keep their defaults, so floor and jump pad areas stay
// AREA_GROUNDED, while water and ladder areas replace that flag.
int AW_AddFloorArea(awMap_t &map, bwVec3_t mins, bwVec3_t maxs) {
  awArea_t a;
  a.mins = mins;
  a.maxs = maxs;
  return AW_AddArea(map, a);
}

int AW_AddWaterArea(awMap_t &map, bwVec3_t mins, bwVec3_t maxs) {
  awArea_t a;
  a.mins = mins;
  a.maxs = maxs;
  a.contents = AREACONTENTS_WATER;
  a.areaflags = AREA_LIQUID;
  return AW_AddArea(map, a);
}

int AW_AddLadderArea(awMap_t &map, bwVec3_t mins, bwVec3_t maxs, int side) {
  awArea_t a;
  a.mins = mins;
  a.maxs = maxs;
  a.areaflags = AREA_LADDER;
  a.ladderSide = side;
  return AW_AddArea(map, a);
}

int AW_AddJumpPadArea(awMap_t &map, bwVec3_t mins, bwVec3_t maxs) {
  awArea_t a;
  a.mins = mins;
  a.maxs = maxs;
  a.contents = AREACONTENTS_JUMPPAD;
  return AW_AddArea(map, a);
}

int AW_AddRoom(bwMap_t &bsp, awMap_t &aas, bwVec3_t mins, bwVec3_t maxs, int shader) {
  BW_AddWalledRoom(bsp, mins, maxs, shader);
  return AW_AddFloorArea(aas, mins, maxs);
}

int AW_AddBlock(bwMap_t &bsp, awMap_t &aas, bwVec3_t mins, bwVec3_t maxs, double spaceAbove,
                int shader) {
  BW_AddBox(bsp, mins, maxs, shader);
  // The area begins at the block's top: maxs.z 32 with spaceAbove 40 gives z 32 to 72.
  return AW_AddFloorArea(aas, {mins.x, mins.y, maxs.z}, {maxs.x, maxs.y, maxs.z + spaceAbove});
}
