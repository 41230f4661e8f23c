// The front end without GL: the sort key and the sort, the scene lists and
// their limits, projection and cull tests, light culling and entity
// lighting, the world walk's marks and plane culling, and the shader
// re-sort over queued commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "collision/cm_public.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "interfaces/trace.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_model.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_surface.h"
#include "renderer/tr_tess.h"
#include "support/tr_world_support.h"
#include "tools/bspwriter/bspwriter.h"

namespace {

// A registered renderer without GL over the two-rooms map (each room sees
// the other), with frame lists of its own.
class FrontEnd : public testing::Test {
 protected:
  // Each test gets its own zeroed frame_ whose list pointers lead into the fixture's vectors, so
  // the queueing calls write to memory the test can read back. The map is loaded before
  // tr.frameData is set, and tr.scene is cleared last so no lights or entities from an earlier
  // test remain.
  void SetUp() override {
    worldtest::Start();
    Cvar_ForceSet("r_skipBackEnd", "1");
    Cvar_ForceSet("r_dynamiclight", "1");
    Cvar_ForceSet("r_nocull", "0");
    bwMap_t m;
    BW_AddTwoRooms(m);
    m.visRows = {{0, 1}, {0, 1}};
    map_ = BW_Build(m);
    ASSERT_EQ(worldtest::Load(map_), "");
    // The frame record is large and goes on the heap; the memset leaves each count at zero, so
    // lists fill from index 0.
    frame_ = std::make_unique<frameData_t>();
    memset(frame_.get(), 0, sizeof(frameData_t));
    surfaces_.resize(MAX_DRAWSURFS);
    entities_.resize(MAX_SCENE_ENTITIES);
    polys_.resize(4096);
    verts_.resize(8192);
    buffers_.resize(MAX_POLYBUFFERS);
    // frame_ holds raw pointers into the vectors, so the vectors must not be resized again while a
    // test runs, or these would dangle.
    frame_->surfaces = surfaces_.data();
    frame_->entities = entities_.data();
    frame_->polys = polys_.data();
    frame_->polyVerts = verts_.data();
    frame_->polyBuffers = buffers_.data();
    tr.frameData = frame_.get();
    // These limits must equal the sizes given to polys_ and verts_ above, since the poly calls
    // check the limits and know nothing of the vectors.
    tr.maxPolys = 4096;
    tr.maxPolyVerts = 8192;
    tr.registered = 1;
    tr.identityLight = 1;
    tr.identityLightByte = 255;
    memset(&tr.scene, 0, sizeof(tr.scene));
  }
  void TearDown() override {
    tr.registered = 0;
    // The fixture's members are destroyed after TearDown, so the global pointer is dropped here,
    // while the frame still exists.
    tr.frameData = nullptr;
    Cvar_ForceSet("r_skipBackEnd", "0");
  }

  // The current view: eye at origin looking along +x with a 90 degree field.
  static void Look(float x, float y, float z, float fov = 90) {
    // The memset also clears visOrigin and farDistance, so a test that needs its own values there
    // must set them after this call.
    viewParams_t &vp = tr.viewParams;
    memset(&vp, 0, sizeof(vp));
    Vec3_Set(vp.eye.origin, x, y, z);
    Axis_SetIdentity(vp.eye.axis);
    vp.fovHorizontal = vp.fovVertical = fov;
    vp.viewWidth = vp.viewHeight = 100;
    tr.scene.fov_x = tr.scene.fov_y = fov;
    // The bounds stand in for what a world walk would have seen; the far distance is derived from
    // them, about 1732 for an eye at the origin.
    Vec3_Set(vp.visibleBounds[0], -1000, -1000, -1000);
    Vec3_Set(vp.visibleBounds[1], 1000, 1000, 1000);
    // The eye's axes and origin must be in place before this call, and a test that edits them
    // later has to repeat both calls.
    R_SetViewerFrame();
    R_BuildFrustumAndProjection();
  }

  // The file image is kept after loading because the visibility test feeds the same bytes to the
  // collision model.
  std::vector<uint8_t> map_;
  std::unique_ptr<frameData_t> frame_;
  std::vector<drawSurface_t> surfaces_;
  std::vector<sceneEntity_t> entities_;
  std::vector<srfPoly_t> polys_;
  std::vector<polyVert_t> verts_;
  std::vector<srfPolyBuffer_t> buffers_;
};

// A key is built from the last shader slot, fog 31 and both flags set, then split again. A field
// that spilled into its neighbour would change another field's value or set one of the two bits
// expected to stay clear.
TEST_F(FrontEnd, SortKeyPacksAndSplitsEveryField) {
  shader_t last;
  memset(&last, 0, sizeof(last));
  last.sortedIndex = MAX_SHADERS - 1;
  shader_t *saved = shaderReg.sortedShaders[MAX_SHADERS - 1];
  // Splitting a key finds the shader through its sorted index, so the stack shader must sit in
  // that slot. The old pointer goes back before the test ends, or the registry would point at a
  // dead local.
  shaderReg.sortedShaders[MAX_SHADERS - 1] = &last;
  // R_QueueSurface takes no entity argument; the entity number in the key comes from this call.
  R_SetCurrentEntity(WORLD_ENTITY_NUM);
  // A surface is passed as a pointer to its leading type tag, so a bare int is enough here.
  int surface = ST_SKIP;
  R_QueueSurface(&surface, &last, 31, 1, 1);
  ASSERT_EQ(frame_->surfaceCount, 1);
  const uint32_t key = surfaces_[0].key;
  EXPECT_EQ(key & (1u << 17), 0u);
  EXPECT_EQ(key & (1u << 31), 0u);
  int entity, fog, faces, lit;
  shader_t *sh;
  R_SplitSortKey(key, &entity, &sh, &fog, &faces, &lit);
  EXPECT_EQ(entity, WORLD_ENTITY_NUM);
  EXPECT_EQ(sh, &last);
  EXPECT_EQ(fog, 31);
  EXPECT_EQ(faces, 1);
  EXPECT_EQ(lit, 1);
  shaderReg.sortedShaders[MAX_SHADERS - 1] = saved;

  // a full frame takes no more
  frame_->surfaceCount = MAX_DRAWSURFS;
  // surfaces_ holds exactly MAX_DRAWSURFS entries, so one more write would run past its end; the
  // surface is dropped and the count stays put.
  R_QueueSurface(&surface, &last, 0, 0, 0);
  EXPECT_EQ(frame_->surfaceCount, MAX_DRAWSURFS);
}

// r_speeds prints the common line and the value's own, then every counter
// starts again from zero.
TEST_F(FrontEnd, SpeedCountersPrintTheirValuesLinesAndReset) {
  // What one report printed: its first line up to the texel figure, and the rest.
  const auto report = [] {
    // The print log accumulates over calls, so it is emptied first and the report stands alone in
    // it.
    reftest::Printed().clear();
    R_PrintFrameCounters();
    const std::string out = reftest::Printed();
    const size_t tris = out.find(" tris "), end = out.find('\n');
    // With nothing printed, or no common line, the whole text comes back as the first part; that
    // is how the r_speeds 0 check at the end sees an empty string.
    if (tris == std::string::npos || end == std::string::npos) return std::make_pair(out, std::string());
    return std::make_pair(out.substr(0, tris), out.substr(end + 1));
  };
  const std::string zeroCull = "(patch) 0 sin 0 sclip  0 sout 0 bin 0 bclip 0 bout\n"
                               "(md3) 0 sin 0 sclip  0 sout 0 bin 0 bclip 0 bout\n"
                               "(gen) 0 sin 0 sout 0 pin 0 pout\n";
  // Each value selects which extra lines follow the common one. Value 2 shows only the md3
  // counters as nonzero because modelCull is filled and the patch and general counters are left
  // alone.
  struct speedsCase_t {
    const char *value;
    std::string lines;  // after the common line
  } cases[] = {
      {"1", ""},
      {"2", "(patch) 0 sin 0 sclip  0 sout 0 bin 0 bclip 0 bout\n"
            "(md3) 1 sin 2 sclip  3 sout 4 bin 5 bclip 6 bout\n"
            "(gen) 0 sin 0 sout 0 pin 0 pout\n"},
      {"3", "viewcluster: 1\n"},
      {"4", "dlight srf:7  culled:8  verts:21  tris:11\n"},
  };
  for (const speedsCase_t &c : cases) {
    SCOPED_TRACE(c.value);
    Cvar_ForceSet("r_speeds", c.value);
    // Indexes are printed as triangles: 36 / 3 = 12 and 48 / 3 = 16 give the 12/16 of the common
    // line, and 33 dynamic light indexes give 11.
    backEnd.numShaders = 4, backEnd.numSurfaces = 9, backEnd.numVertexes = 30;
    backEnd.numIndexes = 36, backEnd.totalIndexes = 48;
    backEnd.numDlightVertexes = 21, backEnd.numDlightIndexes = 33;
    tr.leafCount = 5;
    tr.lastCluster = 1;
    tr.dlightSurfaces = 7, tr.dlightSurfacesCulled = 8;
    modelCull = {1, 2, 3, 4, 5, 6};
    const auto counted = report();
    EXPECT_EQ(counted.first, "4/9 shaders/surfs 5 leafs 30 verts 12/16");
    EXPECT_EQ(counted.second, c.lines);
    // The first report has already reset everything, whichever value was active, so switching to 2
    // and then 4 shows zeros in counters that the first report may not have printed.
    Cvar_ForceSet("r_speeds", "2");
    const auto after = report();
    EXPECT_EQ(after.first, "0/0 shaders/surfs 0 leafs 0 verts 0/0");
    EXPECT_EQ(after.second, zeroCull);
    Cvar_ForceSet("r_speeds", "4");
    EXPECT_EQ(report().second, "dlight srf:0  culled:0  verts:0  tris:0\n");
  }
  Cvar_ForceSet("r_speeds", "0");
  EXPECT_EQ(report().first, "");
}

// Sizes from empty to a full frame are sorted, with heavy duplicates, nearly unique random keys
// and already ordered input in both directions.
TEST_F(FrontEnd, SortOrdersEveryShapeOfInput) {
  // A fixed seed gives the same keys on each run, so a failure can be repeated.
  std::mt19937 rng(29);
  struct sortCase_t {
    int count;
    int distinct;  // 0: ascending input, -1: descending
  };
  // The 70000 entry cases have keys that pass 65535, so ordered input also differs above the low
  // 16 bits.
  const sortCase_t cases[] = {{0, 5}, {1, 5}, {8, 3}, {9, 100}, {1000, 4}, {5000, 1 << 30},
                              {70000, 0}, {70000, -1}, {MAX_DRAWSURFS, 1 << 30}};
  std::vector<drawSurface_t> list;
  for (const sortCase_t &c : cases) {
    list.resize(c.count);
    for (int i = 0; i < c.count; i++) {
      uint32_t k = c.distinct > 0 ? rng() % c.distinct : (c.distinct == 0 ? i : c.count - i);
      list[i].key = k;
      // The pointer encodes its key and is never dereferenced: key 3 gives address 32. After the
      // sort this shows that each surface moved together with its key, which an ordering check
      // alone would miss. The extra 8 keeps key 0 from becoming a null pointer.
      list[i].surface = reinterpret_cast<int *>(static_cast<uintptr_t>(k) * 8 + 8);
    }
    R_SortSurfaces(list.data(), c.count);
    for (int i = 1; i < c.count; i++) {
      ASSERT_LE(list[i - 1].key, list[i].key) << c.count << " at " << i;
    }
    for (const drawSurface_t &d : list) {
      ASSERT_EQ(reinterpret_cast<uintptr_t>(d.surface), static_cast<uintptr_t>(d.key) * 8 + 8);
    }
  }
}

TEST_F(FrontEnd, SceneListsKeepTheirLimits) {
  refEntity_t e;
  memset(&e, 0, sizeof(e));
  e.reType = RT_SPRITE;
  for (int i = 0; i < MAX_SCENE_ENTITIES + 5; i++) RE_AddRefEntityToScene(&e);
  // The list stops one short of MAX_SCENE_ENTITIES, so of the MAX_SCENE_ENTITIES + 5 calls the
  // last six are dropped without an error.
  EXPECT_EQ(frame_->entityCount, MAX_SCENE_ENTITIES - 1);
  // Room is made again so that the next call reaches the type check and is not turned away by the
  // full list.
  frame_->entityCount = 0;
  e.reType = 10;
  try {
    // An unknown type is an error, which the test support turns into a C++ exception; the line
    // after runs only if no error was raised.
    RE_AddRefEntityToScene(&e);
    ADD_FAILURE() << "a bad reType was taken";
  } catch (const reftest::refError &err) {
    EXPECT_STREQ(err.what(), "RE_AddRefEntityToScene: bad reType 10");
  }

  const vector3_t at = {0, 0, 0};
  Cvar_ForceSet("r_dynamiclight", "0");
  RE_AddLightToScene(at, 100, 1, 1, 1, 1, 0, 0);
  EXPECT_EQ(frame_->lightCount, 0);
  // With r_dynamiclight 0 the same light is refused with a last argument of 0 but taken with -1.
  RE_AddLightToScene(at, 100, 1, 1, 1, 1, 0, -1);
  EXPECT_EQ(frame_->lightCount, 1);
  Cvar_ForceSet("r_dynamiclight", "1");
  // A zero radius or a negative third argument is refused even with dynamic lights on, so the
  // count stays at 1.
  RE_AddLightToScene(at, 0, 1, 1, 1, 1, 0, 0);
  RE_AddLightToScene(at, 10, -1, 1, 1, 1, 0, 0);
  EXPECT_EQ(frame_->lightCount, 1);
  // The stored value is 1 / radius cubed: 1 / (100 x 100 x 100) = 1e-6.
  EXPECT_FLOAT_EQ(frame_->lights[0].inverseRadiusCubed, 1e-6f);

  polyVert_t verts[9] = {};
  reftest::Printed().clear();
  // A shader handle of 0 gives a warning and adds nothing, which the polygon count of 2 further
  // down confirms.
  RE_AddPolysToScene(0, 3, verts, 3);
  EXPECT_EQ(reftest::Printed(), "WARNING: RE_AddPolysToScene: NULL poly shader\n");
  frame_->numPolyVerts = 8192 - 6;  // room for two of three
  RE_AddPolysToScene(1, 3, verts, 3);
  // The vertex limit cuts the batch between polygons: two triangles use the six free vertices and
  // stay queued, while the third is dropped whole.
  EXPECT_EQ(frame_->polyCount, 2);
  EXPECT_EQ(frame_->numPolyVerts, 8192);
}

TEST_F(FrontEnd, PolygonsAndSpritesTakeTheFirstFogTheyTouch) {
  // Fog 0 means no fog, so its box is left empty and the real ones start at 1: fog 2 spans x
  // 200..250 and fog 3 spans 300..350.
  worldFog_t fogs[6] = {};
  for (int i = 1; i < 6; i++) {
    Vec3_Set(fogs[i].bounds[0], i * 100.0f, 0, 0);
    Vec3_Set(fogs[i].bounds[1], i * 100.0f + 50, 50, 50);
  }
  worldFog_t *savedFogs = s_worldData.fogs;
  const int savedCount = s_worldData.numFogs;
  s_worldData.fogs = fogs;
  s_worldData.numFogs = 6;
  polyVert_t verts[3] = {};
  for (int i = 0; i < 3; i++) Vec3_Set(verts[i].xyz, 240 + i * 60.0f, 10, 10);  // 240..360: fogs 2, 3
  RE_AddPolyToScene(1, 3, verts);
  // x = 5000 lies past the last fog, which ends at 550, so this copy of the triangle gets index 0.
  for (polyVert_t &v : verts) v.xyz[0] = 5000;
  RE_AddPolyToScene(1, 3, verts);
  ASSERT_EQ(frame_->polyCount, 2);
  EXPECT_EQ(polys_[0].fogIndex, 2);
  EXPECT_EQ(polys_[1].fogIndex, 0);
  const vector3_t mins = {320, 10, 10}, maxs = {520, 20, 20};  // fogs 3, 4, 5
  // Where several fogs overlap the box the lowest index wins, not the nearest or largest.
  EXPECT_EQ(R_FogOfBox(mins, maxs), 3);
  // The world data is global and fogs is a local array, so the old pointer and count must return
  // before the test ends.
  s_worldData.fogs = savedFogs;
  s_worldData.numFogs = savedCount;
}

TEST_F(FrontEnd, ProjectionFrustumAndCullTests) {
  tr.scene.rdflags = 0;
  Cvar_ForceSet("r_znear", "3");
  tr.scene.fov_x = 120;
  tr.scene.fov_y = 90;
  tr.viewParams.farDistance = 1000;
  Look(0, 0, 0, 90);
  // Look sets both scene fields to its own argument, so the 120 goes in afterwards and the
  // projection is built once more.
  tr.scene.fov_x = 120;
  R_BuildFrustumAndProjection();
  const float *m = tr.viewParams.projection;
  // In a GL perspective matrix m[14] is -2fn / (f - n) and m[10] - 1 is -2f / (f - n), so their
  // quotient is the near distance n. At 120 degrees it is about 0.81 rather than the 3 of r_znear.
  const float zNear = m[14] / (m[10] - 1);
  EXPECT_NEAR(zNear, 3 / 3.7f, 1e-4);
  EXPECT_EQ(m[11], -1);

  tr.scene.fov_x = 90;
  Look(0, 0, 0);
  const float farDistance = tr.viewParams.farDistance;
  // The farthest corner of the visible bounds is (1000, 1000, 1000), at sqrt(3) x 1000, about
  // 1732, from the eye.
  EXPECT_NEAR(farDistance, sqrtf(3) * 1000, 1);
  struct sphereCase_t {
    float x, y, z, r;
    int want;
  };
  // At 90 degrees the side plane is y = x. A centre at (100, 105) is 5 / sqrt(2) = 3.5 outside it,
  // less than the radius 10, so it clips; (100, 120) is 14.1 outside and is out. The last sphere
  // is 20 past the far plane.
  const sphereCase_t spheres[] = {
      {100, 0, 0, 10, CULL_IN},     {100, 105, 0, 10, CULL_CLIP}, {100, 120, 0, 10, CULL_OUT},
      {-50, 0, 0, 10, CULL_OUT},    {farDistance + 20, 0, 0, 10, CULL_OUT},
  };
  for (const sphereCase_t &c : spheres) {
    const vector3_t p = {c.x, c.y, c.z};
    EXPECT_EQ(R_CullSphere(p, c.r), c.want) << c.x << " " << c.y;
  }
  const vector3_t behindFar[2] = {{farDistance + 1, -5, -5}, {farDistance + 10, 5, 5}};
  EXPECT_EQ(R_CullBoxLocal(behindFar), CULL_OUT);
  // The corners at y = 0 are inside the view and those at y = -100 are beyond the side plane at x
  // 50..60.
  const vector3_t straddle[2] = {{50, -100, -5}, {60, 0, 5}};
  EXPECT_EQ(R_CullBoxLocal(straddle), CULL_CLIP);
  Cvar_ForceSet("r_nocull", "1");
  // With r_nocull the answer is CULL_CLIP rather than CULL_IN, even for a box or sphere plainly
  // outside.
  EXPECT_EQ(R_CullBoxLocal(behindFar), CULL_CLIP);
  const vector3_t p = {-50, 0, 0};
  EXPECT_EQ(R_CullSphere(p, 1), CULL_CLIP);
  Cvar_ForceSet("r_nocull", "0");

  tr.scene.rdflags = RDF_NOWORLDMODEL;
  Cvar_ForceSet("r_zfar", "500");
  // Without a world the far distance is a fixed 2048 and r_zfar is ignored; with one, r_zfar
  // replaces the derived value.
  EXPECT_EQ(R_FarDistance(), 2048);
  tr.scene.rdflags = 0;
  EXPECT_EQ(R_FarDistance(), 500);
  Cvar_ForceSet("r_zfar", "0");
}

TEST_F(FrontEnd, LightsCullToAMaskAndLightEntities) {
  Look(0, 0, 0);
  sceneLight_t lights[3] = {};
  Vec3_Set(lights[0].origin, 100, 0, 0);
  Vec3_Set(lights[1].origin, -500, 0, 0);
  Vec3_Set(lights[2].origin, 200, 10, 0);
  for (sceneLight_t &l : lights) l.radius = 50, l.intensity = 1, Vec3_Set(l.color, 1, 0.5f, 0);
  tr.scene.lights = lights;
  tr.scene.lightCount = 3;
  R_CullSceneLights();
  EXPECT_EQ(tr.scene.lightCount, 3);
  // The list is not compacted: bit i stands for light i. Light 1 is 500 behind the eye with a
  // radius of 50, so its bit alone is clear and the count stays 3.
  EXPECT_EQ(tr.scene.lightBits, 0b101);

  // a radius-100 light at distance 50 adds 50 x intensity x colour; at 150 nothing
  R_ClearWorld();  // no grid: the fixed ambient and direction
  sceneLight_t one = {};
  Vec3_Set(one.color, 1, 0.5f, 0);
  one.radius = 100;
  one.intensity = 2;
  tr.scene.lights = &one;
  tr.scene.lightCount = 1;
  tr.scene.rdflags = 0;
  for (float distance : {150.0f, 50.0f}) {
    // The entity's origin is zero, so the light's x is also its distance.
    sceneEntity_t ent = {};
    Axis_SetIdentity(ent.ref.axis);
    Vec3_Set(one.origin, distance, 0, 0);
    R_LightEntity(&tr.scene, &ent);
    const float add = distance < 100 ? 50 * 2 : 0;
    // At distance 50 the light adds (100 - 50) x 2 = 100 times its colour, so red goes to 355 and
    // green to 282. The directed light is not capped here; the byte ramp is.
    EXPECT_NEAR(ent.directed[0], 255 + add * 1, 1e-3) << distance;
    EXPECT_NEAR(ent.directed[1], 232 + add * 0.5f, 1e-3) << distance;
    EXPECT_NEAR(ent.directed[2], 224, 1e-3) << distance;
    // The ramp starts from the same values at both distances, so the scene light does not touch
    // its dark end.
    EXPECT_EQ(ent.lightRamp[0][0], 64);
    EXPECT_EQ(ent.lightRamp[0][2], 96);
    EXPECT_EQ(ent.lightRamp[15][0], 255);  // capped
    for (int k = 1; k < 16; k++) EXPECT_GE(ent.lightRamp[k][1], ent.lightRamp[k - 1][1]);
    EXPECT_EQ(ent.ambientBytes[3], 255);
    EXPECT_EQ(ent.lightingDone, 1);
  }
}

TEST_F(FrontEnd, LightGridSamplesStayInsideTheGrid) {
  // a 2x2x2 grid: corners past the last point along an axis are not read
  byte grid[8][8];
  for (int i = 0; i < 8; i++) {
    // The eight samples hold 40 to 47 in both their ambient and directed bytes, so a result shows
    // which points were blended.
    for (int k = 0; k < 6; k++) grid[i][k] = static_cast<byte>(40 + i);
    grid[i][6] = 0;  // straight up
    grid[i][7] = 0;
  }
  byte *savedData = s_worldData.lightGridData;
  s_worldData.lightGridData = &grid[0][0];
  for (int k = 0; k < 3; k++) {
    s_worldData.lightGridOrigin[k] = 0;
    // Points lie 64 units apart, so two along an axis cover 0 to 64.
    s_worldData.lightGridInverseSize[k] = 1.0f / 64;
    s_worldData.lightGridBounds[k] = 2;
  }
  Cvar_ForceSet("r_ambientScale", "1");
  Cvar_ForceSet("r_directedScale", "1");
  vector3_t ambient, directed, dir;
  R_InitWaveTables();
  const vector3_t last = {64, 64, 64};  // the last point: its far corners lie outside
  ASSERT_TRUE(R_SampleLightGrid(last, ambient, directed, dir));
  // The position falls exactly on sample 7, whose value is 47; reading neighbours beyond the array
  // would disturb this.
  EXPECT_NEAR(ambient[0], 47, 1e-3);
  EXPECT_NEAR(dir[2], 1, 1e-4);
  const vector3_t middle = {32, 32, 32};
  ASSERT_TRUE(R_SampleLightGrid(middle, ambient, directed, dir));
  // The centre weighs all eight samples equally, and the mean of 40 to 47 is 43.5.
  EXPECT_NEAR(ambient[0], (40 + 47) / 2.0f, 1e-3);
  memset(grid, 0, sizeof(grid));  // all inside solid
  // The call still succeeds when no sample contributes, and gives zero light and a zero direction
  // instead of dividing by an empty weight.
  ASSERT_TRUE(R_SampleLightGrid(middle, ambient, directed, dir));
  EXPECT_EQ(ambient[0], 0);
  EXPECT_EQ(directed[0], 0);
  EXPECT_EQ(dir[0] + dir[1] + dir[2], 0);
  s_worldData.lightGridData = savedData;
}

TEST_F(FrontEnd, WorldWalkMarksClustersAndAreas) {
  // room A's cluster sees both rooms; the area mask closes room B
  Look(256, 256, 64);
  // The walk finds its cluster from visOrigin, not from the eye, and Look has just zeroed it.
  Vec3_Copy(tr.viewParams.eye.origin, tr.viewParams.visOrigin);
  tr.scene.rdflags = 0;
  // No cluster is remembered, so the first walk has to mark the leaves afresh.
  tr.lastCluster = -1;
  tr.viewCount += 2;
  const int before = frame_->surfaceCount;
  R_QueueWorld();
  const int open = frame_->surfaceCount - before;
  EXPECT_GT(open, 0);
  EXPECT_GT(tr.leafCount, 0);

  // A new view count lets surfaces queued by the first walk be queued again; otherwise the second
  // count would be low for the wrong reason.
  tr.viewCount += 2;
  tr.scene.areamask[0] = 1 << 1;
  // The eye stays in the same cluster, so this flag is what makes the walk mark again with the new
  // mask. A set bit closes its area.
  tr.scene.areaMaskChanged = 1;
  frame_->surfaceCount = before;
  R_QueueWorld();
  const int closed = frame_->surfaceCount - before;
  EXPECT_LT(closed, open);
  EXPECT_GT(closed, 0);

  // in solid space every open leaf is marked
  const vector3_t outside = {-100, 256, 64};
  EXPECT_EQ(R_PointInLeaf(outside)->cluster, -1);
  Vec3_Copy(outside, tr.viewParams.visOrigin);
  tr.scene.areaMaskChanged = 0;
  R_QueueWorld();
  for (int i = 0; i < s_worldData.numNodes; i++) {
    const worldNode_t &n = s_worldData.nodes[i];
    // The mask from the previous step still closes room B, yet its leaves are marked too: with no
    // cluster to start from, only solid leaves are left out.
    EXPECT_EQ(n.markFrame == tr.markCount, n.contents != CONTENTS_SOLID) << i;
  }

  // the collision model's rows answer point-to-point visibility
  int checksum;
  CM_LoadMapFromBuffer("maps/test.bsp", map_.data(), (int)map_.size(), 0, &checksum);
  const vector3_t inA = {100, 100, 100}, alsoA = {400, 400, 50}, inB = {800, 256, 64};
  EXPECT_EQ(R_InPVS(inA, alsoA), 1);
  EXPECT_EQ(R_InPVS(inA, inB), 1);
  // A point in solid space has no cluster, so nothing is visible from or to it.
  EXPECT_EQ(R_InPVS(inA, outside), 0);
  CM_ClearMap();

  // with r_lockpvs the marks stay while the eye moves
  Cvar_ForceSet("r_lockpvs", "1");
  const int marks = tr.markCount;
  // The eye moves to room B, a different cluster, which would normally call for new marks.
  Vec3_Set(tr.viewParams.visOrigin, 800, 256, 64);
  R_QueueWorld();
  EXPECT_EQ(tr.markCount, marks);
  Cvar_ForceSet("r_lockpvs", "0");
}

TEST_F(FrontEnd, ScenesWithoutAWorldOrWithoutBrushModels) {
  refView_t view;
  memset(&view, 0, sizeof(view));
  view.width = view.height = 64;
  view.fov_x = view.fov_y = 90;
  Axis_SetIdentity(view.viewaxis);
  Vec3_Set(view.vieworg, 256, 256, 64);

  // a world without brush models still walks
  const int models = s_worldData.numBrushModels;
  s_worldData.numBrushModels = 0;
  R_RenderScene(&view);
  // Surfaces accumulate in the frame across scenes, so the later checks compare against a count
  // taken just before.
  EXPECT_GT(frame_->surfaceCount, 0);
  s_worldData.numBrushModels = models;

  // a view of height 0 queues nothing
  const int before = frame_->surfaceCount;
  view.height = 0;
  R_RenderScene(&view);
  EXPECT_EQ(frame_->surfaceCount, before);

  view.height = 64;
  R_ClearWorld();
  try {
    R_RenderScene(&view);
    ADD_FAILURE() << "a world view without a world";
  } catch (const reftest::refError &err) {
    EXPECT_STREQ(err.what(), "R_RenderScene: NULL worldmodel");
  }
  // With this flag the missing world is no longer an error.
  view.rdflags = RDF_NOWORLDMODEL;
  refEntity_t sprite;
  memset(&sprite, 0, sizeof(sprite));
  sprite.reType = RT_SPRITE;
  RE_AddRefEntityToScene(&sprite);
  R_RenderScene(&view);
  // The count also shows that the scene which failed above had queued nothing before it raised its
  // error.
  EXPECT_EQ(frame_->surfaceCount, before + 1) << "the sprite alone";
}

TEST_F(FrontEnd, PortalCamerasFromTheMarkerNearThePlane) {
  // a polygon in the plane x = 100 facing -x; the marker entity decides
  polyVert_t verts[3] = {};
  Vec3_Set(verts[0].xyz, 100, 0, 0);
  Vec3_Set(verts[1].xyz, 100, 10, 0);
  Vec3_Set(verts[2].xyz, 100, 0, 10);
  srfPoly_t poly = {};
  poly.surfaceType = ST_POLY;
  poly.numVerts = 3;
  poly.verts = verts;
  plane_t plane;
  // The plane is found through the type tag: ST_POLY tells the function that the pointer leads to
  // a whole srfPoly_t. Its sign is left open, so the check uses the absolute value.
  R_SurfacePlane(&poly.surfaceType, &plane);
  ASSERT_NEAR(fabsf(plane.normal[0]), 1, 1e-5);
  const drawSurface_t surface = {0, &poly.surfaceType};

  sceneEntity_t marker = {};
  marker.ref.reType = RT_PORTALSURFACE;
  Axis_SetIdentity(marker.ref.axis);
  tr.scene.entities = &marker;
  tr.scene.entityCount = 1;
  portalFrame_t surfaceFrame, camera;
  vector3_t pvs;
  int mirrored = -1;
  struct markerCase_t {
    float offset;
    bool found;
  };
  // The marker counts when it is within 64 units of the plane on either side, with 64 itself
  // included.
  for (const markerCase_t &c : {markerCase_t{65, false}, markerCase_t{64, true}, markerCase_t{-64, true}}) {
    Vec3_Set(marker.ref.origin, 100 + c.offset, 5, 5);
    // Equal origins make the portal a mirror; different ones place the camera at previousOrigin.
    Vec3_Copy(marker.ref.origin, marker.ref.previousOrigin);
    EXPECT_EQ(R_FindPortalCamera(&surface, WORLD_ENTITY_NUM, &surfaceFrame, &camera, pvs, &mirrored), c.found)
        << c.offset;
  }
  EXPECT_EQ(mirrored, 1);  // origin equal to previousOrigin
  EXPECT_NEAR(fabsf(camera.origin[0]), 100, 1e-4);

  // a portal camera elsewhere, turning by frame degrees per second
  Vec3_Set(marker.ref.origin, 100, 5, 5);
  Vec3_Set(marker.ref.previousOrigin, 500, 500, 64);
  // A nonzero oldframe turns the rotation on, and frame gives its speed: 90 degrees per second for
  // 1000 ms is a quarter turn.
  marker.ref.oldframe = 1;
  marker.ref.frame = 90;
  tr.scene.time = 1000;  // 90 degrees
  ASSERT_TRUE(R_FindPortalCamera(&surface, WORLD_ENTITY_NUM, &surfaceFrame, &camera, pvs, &mirrored));
  EXPECT_EQ(mirrored, 0);
  EXPECT_FLOAT_EQ(pvs[0], 500);
  EXPECT_FLOAT_EQ(camera.origin[1], 500);
  EXPECT_NEAR(camera.axis[0][0], -1, 1e-5);  // looking back out of the portal
  // Left starts along y, and a quarter turn about x moves it wholly onto z; the direction of the
  // turn is not checked.
  EXPECT_NEAR(fabsf(camera.axis[1][2]), 1, 1e-4) << "left turned a quarter about forward";
  EXPECT_NEAR(camera.axis[1][1], 0, 1e-4);
  // The marker is a local variable, so the scene must stop counting it before it goes away.
  tr.scene.entityCount = 0;
}

TEST_F(FrontEnd, FacePlaneCullKeepsEightUnitsOfSlack) {
  srfSurfaceFace_t face = {};
  // The plane is x = 0 with its normal along +x, since the distance is left at zero; an eye at
  // negative x is therefore behind the face.
  face.head.surfaceType = ST_FACE;
  face.head.plane.normal[0] = 1;
  face.head.plane.type = 0;
  face.head.radius = 1;
  worldSurface_t surface = {};
  surface.data = &face.head.surfaceType;
  shader_t *front = R_FindShader("textures/test/front", LIGHTMAP_BY_VERTEX, 1);
  Cvar_ForceSet("r_facePlaneCull", "1");
  struct planeCase_t {
    float eyeX;
    int cullType;
    bool drawn;
  };
  // A front sided face is dropped once the eye is more than 8 behind its plane: -9 is culled, -7
  // is drawn. Back sided faces mirror this at +9, and two sided ones are drawn at any distance.
  const planeCase_t cases[] = {{-9, CT_FRONT_SIDED, false}, {-7, CT_FRONT_SIDED, true},
                               {9, CT_BACK_SIDED, false},   {-100, CT_TWO_SIDED, true}};
  for (const planeCase_t &c : cases) {
    front->cullType = c.cullType;
    Look(c.eyeX, 0, 0);
    // The face must be inside the view, or the frustum would cull it and hide the plane test's
    // answer. Forward and left flip together, which keeps the axes right handed.
    tr.viewParams.eye.axis[0][0] = c.eyeX < 0 ? 1 : -1;  // looking at the face
    tr.viewParams.eye.axis[1][1] = c.eyeX < 0 ? 1 : -1;
    R_SetViewerFrame();
    R_BuildFrustumAndProjection();
    R_SetCurrentEntity(WORLD_ENTITY_NUM);
    // World surfaces are tested in the local frame, which for the world entity is the world frame
    // itself.
    tr.localFrame = tr.viewParams.worldFrame;
    tr.viewCount += 2;
    const int before = frame_->surfaceCount;
    R_QueueWorldSurface(&surface, front, 0, 0);
    EXPECT_EQ(frame_->surfaceCount - before, c.drawn ? 1 : 0) << c.eyeX << " " << c.cullType;
  }
  // The shader stays in the registry after this test, so its cull type is put back.
  front->cullType = CT_FRONT_SIDED;
}

TEST_F(FrontEnd, ShaderResortRenumbersSurfacesAfterEveryCommandKind) {
  // a queued frame holding every command kind, then a view's surfaces
  drawSurface_t queued[2] = {{5u << SORT_SHADER_SHIFT, nullptr}, {2u << SORT_SHADER_SHIFT | 7, nullptr}};
  RE_SetColor(nullptr);
  RE_StretchPic(0, 0, 1, 1, 0, 0, 1, 1, 0);
  RE_RotatedPic(0, 0, 1, 1, 0, 0, 1, 1, 0, 0.5f);
  RE_StretchPicGradient(0, 0, 1, 1, 0, 0, 1, 1, 0, nullptr, 0);
  polyVert_t v[3] = {};
  RE_Add2DPolys(v, 3, 0);
  // Only the code is filled in, because the renumbering has to step over this command by its size
  // alone.
  rcmdToTexture_t *copy = static_cast<rcmdToTexture_t *>(R_GetCommandBuffer(sizeof(rcmdToTexture_t)));
  copy->code = RCMD_TO_TEXTURE;
  RE_Finish();
  rcmdDrawBuffer_t *db = static_cast<rcmdDrawBuffer_t *>(R_GetCommandBuffer(sizeof(rcmdDrawBuffer_t)));
  db->code = RCMD_DRAW_BUFFER;
  // The surfaces come last on purpose: if the walk stepped over any earlier command by a wrong
  // size, it would not reach them.
  R_AddDrawSurfCmd(queued, 2);
  // A shader entering at sorted position 3 pushes those at 3 and above up by one. Index 5 becomes
  // 6, while index 2 and the low bits beside it stay as they were. The keys change in place in the
  // caller's array.
  R_RenumberQueuedSurfaces(3);
  EXPECT_EQ(queued[0].key, 6u << SORT_SHADER_SHIFT);
  EXPECT_EQ(queued[1].key, 2u << SORT_SHADER_SHIFT | 7);
}

}  // namespace
