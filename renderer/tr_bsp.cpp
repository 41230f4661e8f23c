// World map loading: header, planes, mark surfaces, nodes and leafs, brush
// models, visibility and entity text; the surface, fog and light lumps are
// in tr_bsp_surfaces.cpp and tr_bsp_light.cpp.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/strings.h"
#include "renderer/tr_bsp_local.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_fog.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_init.h"
#include "renderer/tr_model.h"

// Builds the world from a map file, lump by lump. RE_LoadWorldMap reads the file,
// R_LoadWorldFromMemory resets the settings that belong to a map, and LoadFromMemory checks the
// header and runs the loaders in a fixed order, as later lumps refer to arrays made by earlier
// ones. The loaders read rows through bspLoad, write to s_worldData and drop the load through
// R_Error on a bad index. worldState.world is set only after the last loader, and R_ClearWorld has
// to reset the loaded flag before another map is accepted.
renderWorld_t s_worldData;
worldState_t worldState;
bspLoad_t bspLoad;

// R_ClearWorld leaves this alone; the next load sets it to 0 before any lump is read.
int skyPortalSeen;

namespace {

// Runs at once instead of being queued, so the screen is refreshed between the loading steps.
void UpdateScreen() { ri.ExecuteText(REF_EXEC_NOW, "updatescreen\n"); }

void BoundsFromInts(const int32_t *mins, const int32_t *maxs, float *outMins, float *outMaxs) {
  for (int k = 0; k < 3; k++) outMins[k] = (float)mins[k], outMaxs[k] = (float)maxs[k];
}

void LoadShaders() {
  const int n = R_LumpRows(LUMP_SHADERS, sizeof(bspShader_t));
  s_worldData.numShaders = n;
  s_worldData.shaders = static_cast<bspShader_t *>(R_WorldAlloc(n * (int)sizeof(bspShader_t)));
  // Copied because RE_LoadWorldMap frees the file buffer after the load; no world data may point
  // into it.
  if (n) memcpy(s_worldData.shaders, bspLoad.lumps[LUMP_SHADERS].data, n * sizeof(bspShader_t));
  // names are used as strings
  for (int i = 0; i < n; i++) s_worldData.shaders[i].shader[63] = 0;
}

void LoadPlanes() {
  const int n = R_LumpRows(LUMP_PLANES, sizeof(bspPlane_t));
  plane_t *out = static_cast<plane_t *>(R_WorldAlloc(2 * n * (int)sizeof(plane_t)));
  s_worldData.planes = out;
  s_worldData.numPlanes = n;
  for (int i = 0; i < n; i++) {
    const bspPlane_t in = R_LumpRow<bspPlane_t>(LUMP_PLANES, i);
    for (int k = 0; k < 3; k++) out[i].normal[k] = in.normal[k];
    out[i].dist = in.dist;
    // Needs the normal, so it comes after the copy above.
    R_SetPlaneTypeAndSigns(&out[i]);
  }
}

void LoadMarkSurfaces() {
  const int n = R_LumpRows(LUMP_LEAFSURFACES, 4);
  s_worldData.numMarkSurfaces = n;
  s_worldData.markSurfaces = static_cast<worldSurface_t **>(R_WorldAlloc(n * (int)sizeof(void *)));
  for (int i = 0; i < n; i++) {
    const int32_t s = R_LumpRow<int32_t>(LUMP_LEAFSURFACES, i);
    // Relies on the surface lump being loaded already, both for the count and for the array the
    // pointers go into.
    if (s < 0 || s >= s_worldData.numSurfaces)
      R_Error(ERRK_DROP, "LoadMap: bad leaf surface %i in %s", s, s_worldData.name);
    s_worldData.markSurfaces[i] = s_worldData.surfaces + s;
  }
}

// Turns a child number into a record of the shared array, where leafs follow the inner nodes.
// Negative numbers are leafs, counted from -1: with 100 nodes, -5 means leaf 4, which is record
// 104.
worldNode_t *Child(int32_t c, int numNodes, int numLeafs) {
  if (c >= 0) {
    if (c >= numNodes) R_Error(ERRK_DROP, "LoadMap: bad node child %i in %s", c, s_worldData.name);
    return s_worldData.nodes + c;
  }
  const int64_t leaf = -1 - (int64_t)c;
  if (leaf >= numLeafs) R_Error(ERRK_DROP, "LoadMap: bad node child %i in %s", c, s_worldData.name);
  return s_worldData.nodes + numNodes + leaf;
}

// An inverted box, as an empty leaf has, changes nothing here.
void GrowBounds(float *mins, float *maxs, const float *pmins, const float *pmaxs) {
  for (int k = 0; k < 3; k++) {
    if (pmins[k] < mins[k]) mins[k] = pmins[k];
    if (pmaxs[k] > maxs[k]) maxs[k] = pmaxs[k];
  }
}

// Sets parents from the first node down and grows each node's surface
// bounds by its children's. Iterative, so a deep tree cannot overflow the
// stack; a record reached twice means the file's tree is not a tree.
void LinkNodeParents() {
  worldNode_t *root = s_worldData.nodes;
  std::vector<char> seen(s_worldData.numNodes, 0);
  // Each entry holds a node and how many of its children have been entered, from 0 to 2.
  std::vector<std::pair<worldNode_t *, int>> stack;
  stack.push_back({root, 0});
  // The root counts as reached, so a child number that leads back to record 0 is refused too.
  seen[0] = 1;
  root->parent = nullptr;
  while (!stack.empty()) {
    worldNode_t *node = stack.back().first;
    const int state = stack.back().second;
    if (node->contents != -1) {
      for (int i = 0; i < node->leafSurfaceCount; i++) {
        const int *data = node->leafSurfaces[i]->data;
        if (!data) continue;
        const int type = *data;
        // Only these surface types are read as srfWorldHead_t; the data of other types is not
        // assumed to begin with bounds.
        if (type == ST_GRID || type == ST_TRIANGLES || type == ST_FOLIAGE || type == ST_FACE) {
          const srfWorldHead_t *head = reinterpret_cast<const srfWorldHead_t *>(data);
          GrowBounds(node->surfaceMins, node->surfaceMaxs, head->bounds[0], head->bounds[1]);
        }
      }
      stack.pop_back();
      continue;
    }
    // Both subtrees are finished at this point, so the children's bounds are final and can be
    // merged into the parent's.
    if (state == 2) {
      for (worldNode_t *c : node->children) GrowBounds(node->surfaceMins, node->surfaceMaxs, c->surfaceMins, c->surfaceMaxs);
      stack.pop_back();
      continue;
    }
    // Written before the push below, which may move the stack's storage.
    stack.back().second = state + 1;
    worldNode_t *child = node->children[state];
    const size_t index = (size_t)(child - s_worldData.nodes);
    if (seen[index]) R_Error(ERRK_DROP, "LoadMap: node %i is reached twice in %s", (int)index, s_worldData.name);
    seen[index] = 1;
    child->parent = node;
    stack.push_back({child, 0});
  }
}

void LoadNodesAndLeafs() {
  const int numNodes = R_LumpRows(LUMP_NODES, sizeof(bspNode_t));
  const int numLeafs = R_LumpRows(LUMP_LEAFS, sizeof(bspLeaf_t));
  // LinkNodeParents starts at record 0 without a test, so at least one record must exist.
  if (numNodes + numLeafs == 0) R_Error(ERRK_DROP, "LoadMap: no nodes in %s", s_worldData.name);
  s_worldData.numNodes = numNodes + numLeafs;
  s_worldData.numDecisionNodes = numNodes;
  s_worldData.nodes =
      static_cast<worldNode_t *>(R_WorldAlloc((numNodes + numLeafs) * (int)sizeof(worldNode_t)));
  s_worldData.numSkyNodes = 0;
  s_worldData.skyNodes = static_cast<worldNode_t **>(R_WorldAlloc(256));

  for (int i = 0; i < numNodes; i++) {
    const bspNode_t in = R_LumpRow<bspNode_t>(LUMP_NODES, i);
    worldNode_t *out = s_worldData.nodes + i;
    // The value -1 marks an inner node and is what LinkNodeParents tests; leafs get 0.
    out->contents = -1;
    out->cluster = -1;  // only leaves lie in a cluster: the visibility marks skip inner nodes
    BoundsFromInts(in.mins, in.maxs, out->mins, out->maxs);
    // An inner node's surface bounds start as its own box and can only grow from there.
    memcpy(out->surfaceMins, out->mins, sizeof(vector3_t));
    memcpy(out->surfaceMaxs, out->maxs, sizeof(vector3_t));
    if (in.planeNum < 0 || in.planeNum >= s_worldData.numPlanes)
      R_Error(ERRK_DROP, "LoadMap: bad node plane %i in %s", in.planeNum, s_worldData.name);
    out->plane = s_worldData.planes + in.planeNum;
    for (int j = 0; j < 2; j++) out->children[j] = Child(in.children[j], numNodes, numLeafs);
  }
  for (int i = 0; i < numLeafs; i++) {
    const bspLeaf_t in = R_LumpRow<bspLeaf_t>(LUMP_LEAFS, i);
    worldNode_t *out = s_worldData.nodes + numNodes + i;
    out->contents = 0;
    BoundsFromInts(in.mins, in.maxs, out->mins, out->maxs);
    // Starts inverted, so the first surface sets all six sides. A leaf without surfaces stays
    // inverted and does not widen its parents.
    for (int k = 0; k < 3; k++) out->surfaceMins[k] = 99999, out->surfaceMaxs[k] = -99999;
    out->cluster = in.cluster;
    out->area = in.area;
    // every cluster has a leaf, so no cluster number reaches the leaf count
    if (in.cluster >= numLeafs) R_Error(ERRK_DROP, "LoadMap: bad leaf cluster %i in %s", in.cluster, s_worldData.name);
    // Keeps the highest cluster plus one: cluster 11 makes the count 12, while a negative cluster
    // leaves it unchanged. LoadVisibility checks this count against its lump.
    if (in.cluster >= s_worldData.numClusters) s_worldData.numClusters = in.cluster + 1;
    // Summed in 64 bits, since two large file values could overflow an int and pass the test. A
    // range may end exactly at the last mark surface.
    if (in.firstLeafSurface < 0 || in.numLeafSurfaces < 0 ||
        (int64_t)in.firstLeafSurface + in.numLeafSurfaces > s_worldData.numMarkSurfaces)
      R_Error(ERRK_DROP, "LoadMap: bad leaf surfaces in %s", s_worldData.name);
    out->leafSurfaces = s_worldData.markSurfaces + in.firstLeafSurface;
    out->leafSurfaceCount = in.numLeafSurfaces;
  }
  LinkNodeParents();
}

void LoadBrushModels() {
  const int n = R_LumpRows(LUMP_MODELS, sizeof(bspModel_t));
  s_worldData.numBrushModels = n;
  s_worldData.brushModels = static_cast<brushModel_t *>(R_WorldAlloc(n * (int)sizeof(brushModel_t)));
  for (int j = 0; j < n; j++) {
    const bspModel_t in = R_LumpRow<bspModel_t>(LUMP_MODELS, j);
    brushModel_t *out = s_worldData.brushModels + j;
    for (int k = 0; k < 3; k++) out->bounds[0][k] = in.mins[k], out->bounds[1][k] = in.maxs[k];
    if (in.firstSurface < 0 || in.numSurfaces < 0 ||
        (int64_t)in.firstSurface + in.numSurfaces > s_worldData.numSurfaces)
      R_Error(ERRK_DROP, "LoadMap: bad model surfaces in %s", s_worldData.name);
    out->firstSurface = s_worldData.surfaces + in.firstSurface;
    out->numSurfaces = in.numSurfaces;
    out->firstBrush = in.firstBrush;
    out->numBrushes = in.numBrushes;
    // Model 0 is the world itself and gets the larger decal pool.
    out->decals = R_WorldAlloc((j == 0 ? MAX_WORLD_DECALS : MAX_MODEL_DECALS) * DECAL_SLOT_BYTES);
    model_t *mod = R_AllocModel();
    if (!mod) R_Error(ERRK_DROP, "LoadMap: no room for brush model %i in %s", j, s_worldData.name);
    mod->type = MT_BRUSH;
    mod->data[0] = out;
    // Brush models are named by number, "*0" for the world and "*1" for the next.
    Com_sprintf(mod->name, sizeof(mod->name), "*%d", j);
  }
}

// The all-visible row, long enough for any cluster the traversal can ask.
void AllocNoVis() {
  // Takes a byte for each cluster, rounded up to a multiple of 64, so 100 clusters give 128. A row
  // needs only a bit for each, but it must not be shorter than the file's rows.
  int bytes = (s_worldData.numClusters + 63) & ~63;
  if (bytes < s_worldData.clusterBytes) bytes = s_worldData.clusterBytes;
  s_worldData.novis = static_cast<byte *>(R_WorldAlloc(bytes));
  memset(s_worldData.novis, 0xff, bytes);
}

void LoadVisibility() {
  const bspLumpView_t &lump = bspLoad.lumps[LUMP_VISIBILITY];
  // Without the lump the cluster count from the leafs stands and vis stays null; only the
  // all-visible row is made.
  if (!lump.length) {
    AllocNoVis();
    return;
  }
  if (lump.length < 8) R_Error(ERRK_DROP, "LoadMap: funny lump size in %s", s_worldData.name);
  int32_t head[2];
  memcpy(head, lump.data, 8);
  const int leafClusters = s_worldData.numClusters;
  // A row needs a bit for each cluster, so 100 clusters take at least 13 bytes. The rows must also
  // fit behind the 8-byte head, and no leaf may name a cluster beyond the count.
  if (head[0] < 0 || head[1] < 0 || (int64_t)head[1] * 8 < head[0] ||
      (int64_t)head[0] * head[1] > lump.length - 8 || leafClusters > head[0])
    R_Error(ERRK_DROP, "LoadMap: bad visibility size in %s", s_worldData.name);
  s_worldData.numClusters = head[0];
  s_worldData.clusterBytes = head[1];
  AllocNoVis();
  if (worldState.externalVis) {
    // Used in place and not copied: the table must outlive the world and match the cluster count
    // and row size read above.
    s_worldData.vis = worldState.externalVis;
  } else {
    byte *rows = static_cast<byte *>(R_WorldAlloc(lump.length - 8));
    memcpy(rows, lump.data + 8, lump.length - 8);
    s_worldData.vis = rows;
  }
}

void LoadEntities() {
  // Default cell size of the light grid, which a "gridsize" key below can replace.
  s_worldData.lightGridSize[0] = 64;
  s_worldData.lightGridSize[1] = 64;
  s_worldData.lightGridSize[2] = 128;
  const bspLumpView_t &lump = bspLoad.lumps[LUMP_ENTITIES];
  char *text = static_cast<char *>(R_WorldAlloc(lump.length + 1));
  memcpy(text, lump.data, lump.length);
  // The lump's length does not cover a terminator, hence the extra byte.
  text[lump.length] = 0;
  s_worldData.entityString = text;
  s_worldData.entityParsePoint = text;

  const char *cursor = text;
  // Only the first entity is read here; the loop ends at its closing brace.
  if (strcmp(Com_GetToken(&cursor, 1), "{")) return;
  for (;;) {
    char key[1024], value[1024];
    Xs_strncpyz(key, Com_GetToken(&cursor, 1), sizeof(key));
    if (!key[0] || !strcmp(key, "}")) break;
    Xs_strncpyz(value, Com_GetToken(&cursor, 1), sizeof(value));
    if (!value[0] || !strcmp(value, "}")) break;
    // Only the first 11 characters are compared, so keys with a suffix, such as "remapshader2",
    // count as well. The value "a;b" is split at the semicolon and remaps a to b.
    if (!Xs_strnicmp(key, "remapshader", 11)) {
      char *semi = strchr(value, ';');
      if (!semi) {
        ri.Printf(PRINT_WARNING, "WARNING: no semi colon in shaderremap '%s'\n", value);
        break;
      }
      *semi = 0;
      R_RemapShader(value, semi + 1, "0");
      continue;
    }
    if (!Xs_stricmp(key, "gridsize")) {
      // Numbers that are missing keep their defaults: "32 32" leaves the third at 128.
      sscanf(value, "%f %f %f", &s_worldData.lightGridSize[0], &s_worldData.lightGridSize[1],
             &s_worldData.lightGridSize[2]);
    }
  }
}

// Checks the header and every lump entry against the file.
void ReadHeader(const byte *file, int length) {
  memset(&bspLoad, 0, sizeof(bspLoad));
  bspLoad.file = file;
  bspLoad.fileLength = length;
  if (length < (int)sizeof(bspHeader_t))
    R_Error(ERRK_DROP, "RE_LoadWorldMap: %s is too short", s_worldData.name);
  bspHeader_t header;
  memcpy(&header, file, sizeof(header));
  if (header.version != BSP_VERSION)
    R_Error(ERRK_DROP, "RE_LoadWorldMap: %s has wrong version number (%i should be %i)",
            s_worldData.name, header.version, BSP_VERSION);
  for (int i = 0; i < HEADER_LUMPS; i++) {
    const bspLumpEntry_t &e = header.lumps[i];
    // Offset and length are added in 64 bits, so a huge pair cannot wrap round to a small end. An
    // empty lump at the very end of the file passes.
    if (e.fileofs < 0 || e.filelen < 0 || (int64_t)e.fileofs + e.filelen > length)
      R_Error(ERRK_DROP, "LoadMap: lump %i out of bounds in %s", i, s_worldData.name);
    bspLoad.lumps[i].data = file + e.fileofs;
    bspLoad.lumps[i].length = e.filelen;
  }
}

void LoadFromMemory(const char *name, const byte *file, int length) {
  memset(&s_worldData, 0, sizeof(s_worldData));
  Xs_strncpyz(s_worldData.name, name, sizeof(s_worldData.name));
  Xs_strncpyz(s_worldData.baseName, Com_FileNameOfPath(s_worldData.name), sizeof(s_worldData.baseName));
  Com_StripExtensionBounded(s_worldData.baseName, s_worldData.baseName, sizeof(s_worldData.baseName));
  // Forgets the block of the previous map, so R_SurfaceAlloc takes a new one for this map.
  worldState.surfaceBlock = nullptr;
  worldState.surfaceBlockUsed = 0;
  worldState.world = nullptr;

  ReadHeader(file, length);
  struct step_t {
    void (*load)();
  };
  // Mark surfaces and brush models need the surfaces, nodes need planes and mark surfaces,
  // visibility needs the leafs' cluster count, and the light grid comes after the entities because
  // they can set its cell size.
  static const step_t steps[] = {{LoadShaders},       {R_LoadLightmapLump}, {LoadPlanes},
                                 {R_LoadSurfaceLump}, {LoadMarkSurfaces},   {LoadNodesAndLeafs},
                                 {LoadBrushModels},   {R_LoadFogLump},      {LoadVisibility},
                                 {LoadEntities},      {R_LoadLightGridLump}};
  try {
    for (const step_t &step : steps) {
      UpdateScreen();
      step.load();
    }
  } catch (...) {
    // An error thrown by a loader is passed on, but the grids are freed first.
    R_FreeZoneGrids();
    throw;
  }
  s_worldData.globalTransStartFog[3] = s_worldData.globalTransEndFog[3] = 0;
  worldState.world = &s_worldData;
  R_SetFog(10, 4, 20, 0, 0, 0, 0);
  if (shaderReg.sunShaderName) worldState.sunShader = R_FindShader(shaderReg.sunShaderName, LIGHTMAP_NONE, 1);
}

}  // namespace

// Gives the number of rows in a lump and drops the load if the length is not an exact multiple:
// 100 bytes of 16-byte rows are refused.
int R_LumpRows(int lump, int rowSize) {
  if (bspLoad.lumps[lump].length % rowSize)
    R_Error(ERRK_DROP, "LoadMap: funny lump size in %s", s_worldData.name);
  return bspLoad.lumps[lump].length / rowSize;
}

// Memory is zeroed, so fields the loaders leave out are 0 or null. At least one byte is requested,
// even for an empty lump.
void *R_WorldAlloc(int size) {
  void *block = ri.HunkAlloc(size > 0 ? size : 1, 1);
  memset(block, 0, size > 0 ? size : 1);
  return block;
}

// Cuts small pieces from a shared block, rounded up to 32 bytes, so 33 takes 64. Larger pieces
// than a block get their own memory. When a piece does not fit, the rest of the block is given up
// and a new one begun.
void *R_SurfaceAlloc(int size) {
  size = (size + 31) & ~31;
  if (size > SURFACE_BLOCK_SIZE) return R_WorldAlloc(size);
  if (!worldState.surfaceBlock || worldState.surfaceBlockUsed + size >= SURFACE_BLOCK_SIZE) {
    worldState.surfaceBlock = static_cast<byte *>(R_WorldAlloc(SURFACE_BLOCK_SIZE));
    worldState.surfaceBlockUsed = 0;
  }
  void *out = worldState.surfaceBlock + worldState.surfaceBlockUsed;
  worldState.surfaceBlockUsed += size;
  return out;
}

// Types 0 to 2 mean a normal of exactly +1 along that axis; -1 counts as 3, like any slanted
// normal, and a zero normal gives 4. Signbits has a bit for each negative component: (-0.6, 0,
// -0.8) gives 1 + 4 = 5.
void R_SetPlaneTypeAndSigns(plane_t *plane) {
  const float *n = plane->normal;
  if (n[0] == 1.0f) plane->type = 0;
  else if (n[1] == 1.0f) plane->type = 1;
  else if (n[2] == 1.0f) plane->type = 2;
  else if (n[0] != 0 || n[1] != 0 || n[2] != 0) plane->type = 3;
  else plane->type = 4;
  plane->signbits = 0;
  for (int k = 0; k < 3; k++)
    if (n[k] < 0) plane->signbits |= (byte)(1 << k);
}

void R_LoadWorldFromMemory(const char *name, const byte *file, int length) {
  if (worldState.loaded) R_Error(ERRK_DROP, "ERROR: attempted to redundantly load world map\n");
  skyPortalSeen = 0;
  const float sun[3] = {0.45f, 0.3f, 0.9f};
  const float len = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  // The vector's length is 1.05, so the stored direction is about (0.43, 0.29, 0.86).
  for (int k = 0; k < 3; k++) worldState.sunDirection[k] = sun[k] / len;
  worldState.sunShader = nullptr;
  for (int slot : {1, 2, 3, 4, 7, 9, 5, 6}) R_SetFog(slot, 0, 0, 0, 0, 0, 0);
  // Set before the lumps are read, so even a failed load needs R_ClearWorld before the next try.
  worldState.loaded = 1;
  Com_StripExtensionBounded(name, worldState.worldDir, sizeof(worldState.worldDir));
  LoadFromMemory(name, file, length);
}

void RE_LoadWorldMap(const char *name) {
  if (worldState.loaded) R_Error(ERRK_DROP, "ERROR: attempted to redundantly load world map\n");
  void *buffer = nullptr;
  const int length = ri.ReadFile(name, &buffer);
  if (!buffer) {
    skyPortalSeen = 0;
    worldState.loaded = 1;
    R_Error(ERRK_DROP, "RE_LoadWorldMap: %s not found", name);
  }
  try {
    R_LoadWorldFromMemory(name, static_cast<const byte *>(buffer), length);
  } catch (...) {
    // The file buffer is freed on both ways out, also when the load is dropped by an exception.
    ri.FreeFile(buffer);
    throw;
  }
  ri.FreeFile(buffer);
}

// Takes effect at the next load, so it must be called before the map is loaded. R_ClearWorld keeps
// the pointer.
void RE_SetWorldVisData(const byte *vis) { worldState.externalVis = vis; }

int R_GetEntityToken(char *buffer, int size) {
  if (size > 0) buffer[0] = 0;
  if (!worldState.world || !s_worldData.entityParsePoint) return 0;
  const char *cursor = s_worldData.entityParsePoint;
  const char *token = Com_NextToken(&cursor);
  s_worldData.entityParsePoint = const_cast<char *>(cursor);
  if (size > 0) Xs_strncpyz(buffer, token, size);
  // At the end of the text the position goes back to the start, so the call after a 0 begins the
  // entities again.
  if (!cursor || !token[0]) {
    s_worldData.entityParsePoint = s_worldData.entityString;
    return 0;
  }
  return 1;
}

void R_ClearWorld(void) {
  memset(&s_worldData, 0, sizeof(s_worldData));
  const byte *vis = worldState.externalVis;
  memset(&worldState, 0, sizeof(worldState));
  worldState.externalVis = vis;
  memset(&bspLoad, 0, sizeof(bspLoad));
}

// Gives a name during loading too, since the flag and path are set before the lumps are read;
// R_WorldBaseName stays null until the load is complete.
const char *R_WorldMapName(void) { return worldState.loaded && worldState.worldDir[0] ? worldState.worldDir : nullptr; }
int R_SkyPortalExists(void) { return skyPortalSeen; }

// The loaded map's name without folder and extension (level shots), or null.
const char *R_WorldBaseName(void) { return worldState.world ? worldState.world->baseName : nullptr; }
