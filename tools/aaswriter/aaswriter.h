// Area-file writer: turns a description of box areas (floors, steps, ledges,
// water, ladders, jump pads) into the vertices, edges, faces, planes, areas
// and axial node tree of an area file. The room helpers add the same rooms
// to a BSP description, so the engine's traces and the area data describe
// one world.
#pragma once

#include "botlib/aas_file.h"
#include "tools/bspwriter/bspwriter.h"

#include <cstdint>
#include <vector>

// One convex box area: where a player's origin can be. Areas must not
// overlap; two areas whose touching sides are the same rectangle share a
// face, every other side is solid.
struct awArea_t {
  bwVec3_t mins, maxs;
  int contents = 0;                               // AREACONTENTS_ bits
  int areaflags = AREA_GROUNDED;                  // AREA_ bits
  int presence = PRESENCE_NORMAL | PRESENCE_CROUCH;
  int ladderSide = -1;  // 0..4 = -x, +x, -y, +y, -z side is a ladder face
  int cluster = 0;
  int firstreach = 0, numreach = 0;  // its run in the map's reachabilities
};

struct awMap_t {
  std::vector<awArea_t> areas;                  // area n is areas[n - 1]
  std::vector<AASReachability> reachabilities;  // after the unused record 0
  std::vector<AASCluster> clusters;             // after the unused cluster 0
  std::vector<AASPortal> portals;               // after the unused portal 0
  int bspchecksum = -1;                         // -1: loads under any map checksum
};

// Adds an area; returns its number (1 up).
int AW_AddArea(awMap_t &map, const awArea_t &area);
int AW_AddFloorArea(awMap_t &map, bwVec3_t mins, bwVec3_t maxs);
int AW_AddWaterArea(awMap_t &map, bwVec3_t mins, bwVec3_t maxs);
int AW_AddLadderArea(awMap_t &map, bwVec3_t mins, bwVec3_t maxs, int side);
int AW_AddJumpPadArea(awMap_t &map, bwVec3_t mins, bwVec3_t maxs);

// A walled room in the BSP description (BW_AddWalledRoom) and one floor
// area over the open box in the area description; returns the area.
int AW_AddRoom(bwMap_t &bsp, awMap_t &aas, bwVec3_t mins, bwVec3_t maxs, int shader);
// A solid block standing on a floor (a step or a ledge) in the BSP
// description, and a floor area on its top of the given height.
int AW_AddBlock(bwMap_t &bsp, awMap_t &aas, bwVec3_t mins, bwVec3_t maxs, double spaceAbove,
                int shader);

// The compiled lumps, one byte vector per lump in file order.
struct awLumps_t {
  int bspchecksum = -1;
  std::vector<uint8_t> lump[AAS_LUMPS];
};

awLumps_t AW_Compile(const awMap_t &map);
std::vector<uint8_t> AW_Serialize(const awLumps_t &lumps);
std::vector<uint8_t> AW_Build(const awMap_t &map);

template <class T>
T *AW_Rows(awLumps_t &lumps, int lump, int *count = nullptr) {
  if (count) *count = (int)(lumps.lump[lump].size() / sizeof(T));
  return reinterpret_cast<T *>(lumps.lump[lump].data());
}

// The areas of a BSP description: the space a player's origin can be in
// (solids of the world model grown by the crouching box, reached from the
// spawn points when there are any), cut into boxes. Water, slag and lava
// make liquid areas; trigger_push and trigger_teleport models make jump
// pad and teleporter areas; ladder brushes (SURF_LADDER) get ladder areas
// in front of their sides and on their tops; movers are open space.
awMap_t AW_FromBSP(const bwMap_t &bsp);
