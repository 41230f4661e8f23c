// BSP writer: builds version-47 map files from a simple description (boxes
// and convex brushes, patch grids, cluster/area regions, entities) for tests
// and sample content.
//
// Usage: describe the map in a bwMap_t with the BW_Add* calls, BW_Compile it
// into lumps, optionally damage any lump or header entry, and BW_Serialize
// the result into the bytes of a file.
#pragma once

#include "collision/cm_bsp.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct bwVec3_t {
  double x, y, z;
};

// A brush side: points p with normal . p <= dist lie inside the brush.
struct bwPlane_t {
  bwVec3_t normal;
  double dist;
};

struct bwBrush_t {
  std::vector<bwPlane_t> sides;  // first six: -x, +x, -y, +y, -z, +z
  int shader = 0;
  int model = 0;       // 0 = world, k = inline model k
  bool faces = true;   // write a planar render surface per visible side
};

struct bwPatch_t {
  int width = 0, height = 0;
  std::vector<bwVec3_t> points;  // row order: point j * width + i
  int shader = 0;
  int model = 0;
};

// Leaves whose centre lies inside a region get its cluster and area. With no
// regions every open leaf is cluster 0, area 0; leaves outside every region
// (and leaves filled by a solid box) get cluster -1 and area -1.
struct bwRegion_t {
  bwVec3_t mins, maxs;
  int cluster = 0;
  int area = 0;
};

struct bwEntity_t {
  std::vector<std::pair<std::string, std::string>> keys;
};

enum bwVisMode_t {
  BW_VIS_NONE,  // empty visibility lump
  BW_VIS_FULL,  // every cluster sees every cluster
  BW_VIS_ROWS,  // rows given in visRows (cluster c sees the listed clusters)
};

// A fog volume: the brush (an index of bwMap_t::brushes) whose box it
// fills, drawn with the shader's fog parameters; the top of the box is its
// surface.
struct bwFog_t {
  std::string shader;
  int brush = 0;  // -1: the map's global fog
};

struct bwMap_t {
  std::vector<bspShader_t> shaders;
  std::vector<bwBrush_t> brushes;
  std::vector<bwPatch_t> patches;
  std::vector<bwRegion_t> regions;
  bwEntity_t worldspawn;              // written first, "classname" "worldspawn" added
  std::vector<bwEntity_t> entities;
  bwVisMode_t vis = BW_VIS_FULL;
  std::vector<std::vector<int>> visRows;
  bool lightGrid = true;              // write an evenly lit light grid
  int lightmapNum = -3;               // of the render surfaces (-3 = vertex lit)
  bool lightmaps = false;             // one generated lightmap for every surface
  std::vector<bwFog_t> fogs;          // surfaces touching a fog's box get its fog
  int leafBrushLimit = 4;             // stop splitting at this many brushes
};

// The compiled lumps, one byte vector per lump, in file order.
struct bwLumps_t {
  char ident[4] = {'V', 'B', 'S', 'P'};
  int version = BSP_VERSION;
  std::vector<uint8_t> lump[HEADER_LUMPS];
};

// ------------------------------------------------------------ description

// Adds a shader row (or finds an equal one); returns its index.
int BW_AddShader(bwMap_t &map, const char *name, int surfaceFlags, int contents);
// An axial box; returns the brush index.
int BW_AddBox(bwMap_t &map, bwVec3_t mins, bwVec3_t maxs, int shader, int model = 0);
// A convex brush: the box's six axial sides plus the extra planes (which
// should cut the box; the axial sides give the brush's bounds).
int BW_AddBrush(bwMap_t &map, bwVec3_t mins, bwVec3_t maxs, const std::vector<bwPlane_t> &extra,
                int shader, int model = 0);
int BW_AddPatch(bwMap_t &map, int width, int height, const std::vector<bwVec3_t> &points,
                int shader, int model = 0);
void BW_AddRegion(bwMap_t &map, bwVec3_t mins, bwVec3_t maxs, int cluster, int area);
// Returns the entity index; keys are written in the order given.
int BW_AddEntity(bwMap_t &map, const std::vector<std::pair<std::string, std::string>> &keys);

// The plane through three points with the winding a, b, c seen from outside
// (normal = (c - a) x (b - a), normalised).
bwPlane_t BW_PlaneFromPoints(bwVec3_t a, bwVec3_t b, bwVec3_t c);

// --------------------------------------------------------------- layouts

enum { BW_ROOM_WALL = 16 };  // thickness of a walled room's six boxes

// A closed room around the open box mins..maxs: floor, ceiling and the -x,
// +x, -y, +y walls, in that order, each BW_ROOM_WALL thick.
void BW_AddWalledRoom(bwMap_t &map, bwVec3_t mins, bwVec3_t maxs, int shader);

// Two rooms, A x 0..512 and B x 576..1088, y 0..512, z 0..256, joined by a
// doorway (y 192..320, z 0..128) in the wall x 512..576 that holds an area
// portal brush (x 540..548). Each room is one cluster and one area, and
// neither cluster sees the other. Adds the wall and portal shaders first
// (or finds them), then the walled room, the middle wall, the portal, the
// two regions and the visibility rows; callers add what goes inside.
struct bwTwoRooms_t {
  int solid, areaportal;  // shader indices
};
bwTwoRooms_t BW_AddTwoRooms(bwMap_t &map);

// ---------------------------------------------------------------- output

// Builds every lump: planes, node tree, leafs with their brush and surface
// lists, models, brushes, sides, render surfaces, visibility, entity text.
// Throws std::runtime_error for a description it cannot write.
bwLumps_t BW_Compile(const bwMap_t &map);
std::vector<uint8_t> BW_Serialize(const bwLumps_t &lumps);
std::vector<uint8_t> BW_Build(const bwMap_t &map);
bool BW_WriteFile(const char *path, const std::vector<uint8_t> &bytes);

// Rows of a compiled lump, for inspection and for damaging them on purpose.
template <class T>
T *BW_Rows(bwLumps_t &lumps, int lump, int *count = nullptr) {
  if (count) *count = (int)(lumps.lump[lump].size() / sizeof(T));
  return reinterpret_cast<T *>(lumps.lump[lump].data());
}
// Overwrites the header entry of a lump in serialized bytes.
void BW_SetLumpEntry(std::vector<uint8_t> &file, int lump, int32_t fileofs, int32_t filelen);
// Overwrites the int32 at index i of a compiled lump (grows the lump if needed).
void BW_SetLumpInt(bwLumps_t &lumps, int lump, int index, int32_t value);

// ---------------------------------------------------------- text format

// Parses the text description read by the command-line tool (see
// README.md) into map and the corruptions it lists. Returns false with a
// message in error.
struct bwCorruption_t {
  enum kind_t { LUMP_LENGTH, LUMP_OFFSET, LUMP_INT, LUMP_TRUNCATE, VERSION } kind;
  int lump = 0;
  int64_t a = 0;  // length, offset, index or version
  int64_t b = 0;  // value for LUMP_INT
};
bool BW_ParseDescription(const std::string &text, bwMap_t &map,
                         std::vector<bwCorruption_t> &corruptions, std::string &error);
// The same, read from a file.
bool BW_ReadDescription(const char *path, bwMap_t &map, std::vector<bwCorruption_t> &corruptions,
                        std::string &error);
// Applies the row-level corruptions (int, truncate, version) to the compiled
// lumps, and the header-level ones (lumplen, lumpofs) to the serialized file.
void BW_ApplyLumpCorruptions(bwLumps_t &lumps, const std::vector<bwCorruption_t> &list);
void BW_ApplyFileCorruptions(std::vector<uint8_t> &file, const std::vector<bwCorruption_t> &list);

// The main of a tool that writes one file from a description:
// "<tool> <description.txt> <out.<extension>>". A wrong argument count
// prints the usage and gives 2; a description that does not read, an
// exception from build or a file that cannot be written prints why and
// gives 1; else 0.
using bwBuild_t = std::function<std::vector<uint8_t>(const bwMap_t &, const std::vector<bwCorruption_t> &)>;
int BW_DescriptionToolMain(int argc, char **argv, const char *tool, const char *extension, const bwBuild_t &build);
