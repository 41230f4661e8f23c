// The area file "maps/%s.aas": its header and lump records (also the
// in-memory arrays of the area world), the constants stored in them, and the
// reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>

// Defines the layout of the area file, whose records serve unchanged as the in-memory arrays. The
// lump number ties the parts together: it indexes the header's lump table and aas_lumpSize, and
// selects the array in the world record. A reader checks ident and version, unscrambles the rest
// of the header with AAS_SwapHeader, then finds each lump by offset and byte length. Any change to
// a record's size or to the lump order changes the file format.
enum {
  AAS_IDENT = 0x53414145,  // "EAAS"
  AAS_VERSION = 8,
  AAS_HEADER_SIZE = 124,
  AAS_SCRAMBLE_MULTIPLIER = 119,  // header bytes 8..123 are XORed with (i * this) & 0xff
};

// The order is the order of the header's table. A lump added before AAS_LUMPS also enlarges the
// header past AAS_HEADER_SIZE.
enum aasLump_t {
  AASLUMP_BBOXES,
  AASLUMP_VERTEXES,
  AASLUMP_PLANES,
  AASLUMP_EDGES,
  AASLUMP_EDGEINDEX,
  AASLUMP_FACES,
  AASLUMP_FACEINDEX,
  AASLUMP_AREAS,
  AASLUMP_AREASETTINGS,
  AASLUMP_REACHABILITY,
  AASLUMP_NODES,
  AASLUMP_PORTALS,
  AASLUMP_PORTALINDEX,
  AASLUMP_CLUSTERS,
  AAS_LUMPS
};

enum {
  FACE_SOLID = 1,
  FACE_LADDER = 2,
  FACE_GROUND = 4,
};

// Bits of AASAreaSettings::contents. They describe a whole area and are tested apart from the
// CONTENTS bits that AAS_PointContents returns for a point.
enum {
  AREACONTENTS_WATER = 0x1,
  AREACONTENTS_LAVA = 0x2,
  AREACONTENTS_SLAG = 0x4,
  AREACONTENTS_CLUSTERPORTAL = 0x8,
  AREACONTENTS_VIEWPORTAL = 0x20,
  AREACONTENTS_TELEPORTER = 0x40,
  AREACONTENTS_JUMPPAD = 0x80,
  AREACONTENTS_DONOTENTER = 0x100,
  AREACONTENTS_ROUTEPORTAL = 0x200,
  AREACONTENTS_DONOTENTER_LARGE = 0x400,
  AREACONTENTS_MOVER = 0x800,
};

enum {
  AREA_GROUNDED = 1,
  AREA_LADDER = 2,
  AREA_LIQUID = 4,
  AREA_DISABLED = 8,
  AREA_AVOID = 0x10,
};

// Bits, so an area that admits both stances holds 6. PRESENCE_NONE is 1, not 0.
enum {
  PRESENCE_NONE = 1,
  PRESENCE_NORMAL = 2,
  PRESENCE_CROUCH = 4,
};

// Plain values for AASReachability::traveltype, not bits: testing them with & would confuse 4, 5
// and 6.
enum {
  TRAVEL_WALK = 2,
  TRAVEL_BARRIERJUMP = 4,
  TRAVEL_JUMP = 5,
  TRAVEL_LADDER = 6,
  TRAVEL_WALKOFFLEDGE = 7,
  TRAVEL_SWIM = 8,
  TRAVEL_WATERJUMP = 9,
  TRAVEL_TELEPORT = 10,
  TRAVEL_ELEVATOR = 11,
  TRAVEL_ROCKETJUMP = 12,
  TRAVEL_JUMPPAD = 18,
  TRAVEL_FUNCBOB = 19,
};

// filelen counts bytes, not records; a plane lump of 60 bytes holds three planes.
struct AASLumpEntry {
  int32_t fileofs, filelen;
};

// 12 bytes of fixed fields and 14 lump entries of 8 bytes make the 124 of AAS_HEADER_SIZE.
struct AASFileHeader {
  int32_t ident;
  int32_t version;
  int32_t bspchecksum;
  AASLumpEntry lumps[AAS_LUMPS];
};

struct AASBBox {
  uint8_t carried[32];
};
struct AASVertex {
  float point[3];
};
// Planes come in opposite-facing pairs: planenum ^ 1 is the same plane seen from the other side,
// so 6 pairs with 7.
struct AASPlane {
  float normal[3];
  float dist;
  int32_t type;
};
struct AASEdge {
  int32_t v[2];
};
struct AASFace {
  int32_t planenum, faceflags, numedges, firstedge, frontarea, backarea;
};
// The faces are numfaces entries of the faceindex array from firstface on. An entry is signed: -5
// means face 5 used from its other side.
struct AASArea {
  int32_t areanum, numfaces, firstface;
  float mins[3], maxs[3], center[3];
};
struct AASAreaSettings {
  int32_t contents, areaflags, presencetype, cluster, clusterareanum;
  int32_t numreachableareas, firstreachablearea, carried;
};
struct AASReachability {
  int32_t areanum, facenum, edgenum;
  float start[3], end[3];
  int32_t traveltype;
  uint16_t traveltime;
  uint16_t unused;
};
// A positive child is another node, a negative one an area (-7 is area 7), and 0 leads nowhere.
// Child 0 lies in front of the plane, child 1 behind it.
struct AASNode {
  int32_t planenum;
  int32_t children[2];
};
struct AASPortal {
  int32_t areanum, frontcluster, backcluster;
  int32_t clusterareanum[2];
};
struct AASCluster {
  int32_t numareas, numreachabilityareas, numportals, firstportal;
};

// Lumps are read straight into these structs, so padding or a changed field would shift every
// following record. The asserts stop that at build time.
static_assert(sizeof(AASFileHeader) == AAS_HEADER_SIZE, "AASFileHeader layout");
static_assert(sizeof(AASPlane) == 20 && sizeof(AASFace) == 24 && sizeof(AASArea) == 48, "AAS layout");
static_assert(sizeof(AASAreaSettings) == 32 && sizeof(AASReachability) == 44, "AAS layout");
static_assert(sizeof(AASNode) == 12 && sizeof(AASPortal) == 20 && sizeof(AASCluster) == 16, "AAS layout");

// Element size of each lump, in lump order.
inline constexpr int aas_lumpSize[AAS_LUMPS] = {
    sizeof(AASBBox),         sizeof(AASVertex),       sizeof(AASPlane), sizeof(AASEdge),
    sizeof(int32_t),         sizeof(AASFace),         sizeof(int32_t),  sizeof(AASArea),
    sizeof(AASAreaSettings), sizeof(AASReachability), sizeof(AASNode),  sizeof(AASPortal),
    sizeof(int32_t),         sizeof(AASCluster),
};

// Scrambling and unscrambling of header bytes 8..123 (the same operation).
inline void AAS_SwapHeader(uint8_t *header) {
  // The key restarts at 0 for byte 8, which therefore stays as it is; byte 11 has i = 3 and is
  // XORed with 357 & 0xff = 101.
  for (int i = 0; i < AAS_HEADER_SIZE - 8; i++) header[8 + i] ^= (uint8_t)(i * AAS_SCRAMBLE_MULTIPLIER);
}

int AAS_LoadAASFile(const char *fileName);
void *AAS_LoadAASLump(int handle, int offset, int length, int *expectedOffset);
int AAS_WriteAASFile(const char *fileName);
void AAS_DumpAASData(void);
