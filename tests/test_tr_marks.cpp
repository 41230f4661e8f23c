// Mark fragments and decals on worlds from the BSP writer: what a mark or a
// decal projector covers, clipped to the surfaces it hits; the projector
// requests the game modules may make; decal slots, fading and expiry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/mathlib.h"
#include "interfaces/trace.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_decal.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_marks.h"
#include "renderer/tr_shader_text.h"
#include "renderer/tr_tess.h"
#include "support/tr_world_support.h"
#include "tools/bspwriter/bspwriter.h"

namespace {

// RoomsMap and the script text in LoadWorld both use this constant, so the block's shader name and
// the script entry that makes it refuse marks stay the same string.
const char *const kNoMarks = "textures/test/nomarks";

// Two rooms; room A's floor is z = 0 over x, y 0..512, and a block
// x, y 300..400, z 0..16 stands on it, its shader refusing marks and decals
// when asked.
std::vector<uint8_t> RoomsMap(bool noMarksBlock) {
  bwMap_t m;
  BW_AddTwoRooms(m);
  // The two variants differ only in the shader's name. What refuses marks is the script entry that
  // LoadWorld writes for that name, so the map has to be loaded through LoadWorld for the flag to
  // have any effect.
  const int block = BW_AddShader(m, noMarksBlock ? kNoMarks : "textures/test/block", 0, CONTENTS_SOLID);
  BW_AddBox(m, {300, 300, 0}, {400, 400, 16}, block);
  return BW_Build(m);
}

// Loads a map, with a shader script for the block's two shaders.
void LoadWorld(const std::vector<uint8_t> &file) {
  worldtest::Start();
  // The script is written before R_InitShaders runs below, so that both block shaders are known by
  // the time the world's surfaces look up theirs.
  comtest::Install().WriteHome("scripts/marks_test.shader",
                               std::string(kNoMarks) + "\n{\nsurfaceparm nomarks\n{\nmap $whiteimage\n}\n}\n"
                               "textures/test/block\n{\n{\nmap $whiteimage\n}\n}\n");
  // Each test loads a world again in the same process. Memory from the previous load is released
  // first, and the shaders are then set up afresh before the map needs them, so the order of these
  // calls matters.
  Hunk_RewindToMark();
  R_ForgetZoneShaderData();
  Z_FreeTag(MEMTAG_RENDERER);
  R_InitShaders();
  R_ClearWorld();
  R_LoadWorldFromMemory("maps/test.bsp", file.data(), (int)file.size());
  // A failed ASSERT in a helper returns from the helper only. The test that called LoadWorld runs
  // on, so a missing world can show up there a second time.
  ASSERT_NE(worldState.world, nullptr);
}

// The surface facing up at height z whose bounds hold (x, y).
worldSurface_t *UpSurface(float z, float x, float y) {
  for (int i = 0; i < s_worldData.numSurfaces; i++) {
    worldSurface_t *s = &s_worldData.surfaces[i];
    // The surface type is the first int behind data. It is compared with ST_TRIANGLES in the next
    // condition before any other field is read through this cast.
    const srfWorldHead_t *h = reinterpret_cast<const srfWorldHead_t *>(s->data);
    // With a normal pointing up, plane.dist is the height of the surface, so z = 0 finds a floor
    // and z = 16 the block's top. The bounds test includes the edges, and the first surface that
    // fits is returned.
    if (*s->data == ST_TRIANGLES && h->plane.normal[2] > 0.99f && fabsf(h->plane.dist - z) < 0.01f &&
        h->bounds[0][0] <= x && h->bounds[1][0] >= x && h->bounds[0][1] <= y && h->bounds[1][1] >= y) {
      return s;
    }
  }
  return nullptr;
}

// Room A's floor.
worldSurface_t *Floor() { return UpSurface(0, 120, 80); }

// The middle of the edge the floor's two triangles share.
void FloorDiagonalMiddle(float *x, float *y) {
  // The cast holds because UpSurface returns nothing but ST_TRIANGLES surfaces.
  const srfTriangles_t *t = reinterpret_cast<const srfTriangles_t *>(Floor()->data);
  float sum[2] = {0, 0};
  int shared = 0;
  // Compares each index of the first triangle with each of the second. With triangles 0, 1, 2 and
  // 0, 2, 3 the matches are 0 and 2, the ends of the shared edge, and half their sum is its
  // middle. This needs the triangles to share vertices by index, not by equal positions.
  for (int i = 0; i < 3; i++) {
    for (int j = 3; j < 6; j++) {
      if (t->indexes[i] == t->indexes[j]) {
        sum[0] += t->verts[t->indexes[i]].xyz[0];
        sum[1] += t->verts[t->indexes[i]].xyz[1];
        shared++;
      }
    }
  }
  // Any other count would make the halved sum meaningless. On failure the function returns here
  // and leaves both outputs unwritten.
  ASSERT_EQ(shared, 2);
  *x = sum[0] / 2;
  *y = sum[1] / 2;
}

// A square of side 2r on the floor around (x, y), counter-clockwise seen from above.
void FloorSquare(float x, float y, float r, vector3_t out[4]) {
  // Unit corner offsets, scaled by r and moved to the centre. The height is fixed at 0, so tests
  // that want the square elsewhere change p[2] afterwards.
  const float c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; i++) Vec3_Set(out[i], x + c[i][0] * r, y + c[i][1] * r, 0);
}

// Shoelace formula over points of five floats: position, then s and t. It reads x and y only, so
// the result is the area seen from above. The absolute value at the end makes the winding
// irrelevant, and count has to be positive.
float PolygonArea(const float *points, int count) {
  double area = 0;
  for (int i = 0; i < count; i++) {
    const float *a = points + i * 5, *b = points + ((i + 1) % count) * 5;
    area += (double)a[0] * b[1] - (double)b[0] * a[1];
  }
  return (float)fabs(area) / 2;
}

// After Mark, frags is cut to the fragments returned, while points keeps its full buffer. A
// fragment's points start at firstPoint * 5.
struct markResult_t {
  int fragments = 0;
  std::vector<markFragment_t> frags;
  std::vector<float> points;
};

markResult_t Mark(const vector3_t quad[4], const vector3_t projection, int maxPoints, int maxFragments,
                  float orientation = 0) {
  markResult_t r;
  // The buffers hold 512 points and 64 fragments whatever limits the caller passes, so the limits
  // under test must not exceed these sizes. The filler of -1000 lies outside the world, so a point
  // that was counted but not written fails the position checks.
  r.points.assign(5 * 512, -1000);
  r.frags.resize(64);
  r.fragments = R_MarkFragments(orientation, quad, projection, maxPoints, r.points.data(), maxFragments,
                                r.frags.data());
  r.frags.resize(r.fragments);
  return r;
}

TEST(MarkFragments, MarksAreClippedToTheSurfacesTheyCover) {
  LoadWorld(RoomsMap(false));
  vector3_t quad[4];
  FloorSquare(100, 60, 16, quad);
  const vector3_t up = {0, 0, 32};
  const markResult_t r = Mark(quad, up, 512, 64);
  ASSERT_GT(r.fragments, 0);
  float area = 0;
  // The sign of numPoints tells the kind of fragment: positive here for triangle soups, negative
  // for flat faces, whose points also carry s and t. Code that walks the points must take the
  // absolute value unless it knows the kind.
  for (const markFragment_t &f : r.frags) {
    ASSERT_GT(f.numPoints, 2) << "triangle soups carry no texture coordinates";
    for (int i = 0; i < f.numPoints; i++) {
      const float *p = &r.points[(f.firstPoint + i) * 5];
      EXPECT_NEAR(p[2], 0.0f, 0.01f) << "on the floor";
      // The square reaches 16 to each side of (100, 60), so x runs 84..116 and y 44..76. The 0.01
      // leaves room for rounding in the clipper.
      EXPECT_GE(p[0], 84 - 0.01f);
      EXPECT_LE(p[0], 116 + 0.01f);
      EXPECT_GE(p[1], 44 - 0.01f);
      EXPECT_LE(p[1], 76 + 0.01f);
    }
    // The bounds checks alone would accept gaps or overlapping fragments. The summed area of 32 x
    // 32 = 1024 rules out both.
    area += PolygonArea(&r.points[f.firstPoint * 5], f.numPoints);
  }
  EXPECT_NEAR(area, 32 * 32, 1) << "the fragments cover the square once";

  // the fragment limit stops the search; a point limit drops what does not fit
  float dx, dy;
  FloorDiagonalMiddle(&dx, &dy);
  // Centred on the shared edge, the square is cut into a piece for each triangle. The limit checks
  // below need at least two fragments to tell a stop from a normal end.
  FloorSquare(dx, dy, 16, quad);  // across the floor's diagonal: two triangles
  const markResult_t both = Mark(quad, up, 512, 64);
  ASSERT_GE(both.fragments, 2);
  EXPECT_EQ(Mark(quad, up, 512, 1).fragments, 1);
  EXPECT_EQ(Mark(quad, up, 2, 64).fragments, 0) << "no fragment fits";
  EXPECT_EQ(Mark(quad, up, both.frags[0].numPoints, 64).fragments, 1) << "the next does not fit and is dropped";

  // deep mode reaches the same floor
  EXPECT_GE(Mark(quad, up, 512, -64).fragments, 1);

  // a mark in mid-air touches nothing
  FloorSquare(100, 60, 16, quad);
  for (auto &p : quad) p[2] += 128;
  EXPECT_EQ(Mark(quad, up, 512, 64).fragments, 0);
}

TEST(MarkFragments, NoMarksSurfacesGiveNothing) {
  // The row without nomarks shows that the same quad does mark the block's top, so the empty
  // result of the other row comes from the shader and not from a badly placed quad.
  for (bool nomarks : {false, true}) {
    SCOPED_TRACE(nomarks);
    LoadWorld(RoomsMap(nomarks));
    worldSurface_t *top = UpSurface(16, 350, 350);
    ASSERT_NE(top, nullptr);
    // Confirms that the script reached the loaded shader before the mark results are judged.
    // Otherwise a script that was not found would look like a fault in marking.
    EXPECT_EQ((top->shader->surfaceFlags & 0x20) != 0, nomarks);
    vector3_t quad[4];
    FloorSquare(350, 350, 16, quad);
    for (auto &p : quad) p[2] = 16;
    const vector3_t up = {0, 0, 32};
    // With nomarks the normal search gives nothing at all: it does not fall through to the floor
    // 16 units below the refusing top.
    EXPECT_EQ(Mark(quad, up, 512, 64).fragments > 0, !nomarks);
    // deep marks reach through to the floor below as well; none lie on the top
    const markResult_t deep = Mark(quad, up, 512, -64);
    bool onTop = false;
    // Counts hits by height: points at z = 16 lie on the block's top, while those on the floor
    // have z = 0 and are allowed. abs lets the loop take fragments of either sign.
    for (const markFragment_t &f : deep.frags)
      for (int i = 0; i < abs(f.numPoints); i++) onTop |= fabsf(deep.points[(f.firstPoint + i) * 5 + 2] - 16) < 0.01f;
    EXPECT_EQ(onTop, !nomarks);
  }
}

// A flat face record for the floor square 0..512: two triangles.
std::vector<uint8_t> FloorFace() {
  const int numPoints = 4, numIndexes = 6;
  const size_t head = offsetof(srfSurfaceFace_t, points);
  // The record is one block: the header up to points, four points of 8 floats, then six indexes,
  // with 64 spare bytes. The vector zeroes it, so fields not set below read as 0.
  std::vector<uint8_t> block(head + sizeof(float) * 8 * numPoints + sizeof(int32_t) * numIndexes + 64);
  srfSurfaceFace_t *face = reinterpret_cast<srfSurfaceFace_t *>(block.data());
  face->head.surfaceType = ST_FACE;
  Vec3_Set(face->head.plane.normal, 0, 0, 1);
  face->head.plane.dist = 0;
  // Type 2 names the z axis and has to agree with the normal set above.
  face->head.plane.type = 2;
  Vec3_Set(face->head.bounds[0], 0, 0, 0);
  Vec3_Set(face->head.bounds[1], 512, 512, 0);
  Vec3_Set(face->head.localOrigin, 256, 256, 0);
  // The half diagonal of a 512 square is 256 x sqrt(2), about 362.04. It is rounded up so that the
  // sphere still holds the corners.
  face->head.radius = 363;
  face->numPoints = numPoints;
  face->numIndices = numIndexes;
  // The index offset counts from the start of the record, so it skips the header and 4 x 32 = 128
  // bytes of points.
  face->ofsIndices = (int32_t)(head + sizeof(float) * 8 * numPoints);
  const float corners[4][2] = {{0, 0}, {512, 0}, {512, 512}, {0, 512}};
  for (int i = 0; i < 4; i++) {
    // Only the position is filled in. The other five floats of each point stay 0, so the texture
    // coordinates checked later cannot have been copied from the face.
    face->points[i][0] = corners[i][0];
    face->points[i][1] = corners[i][1];
    face->points[i][2] = 0;
  }
  const int32_t ix[6] = {0, 1, 2, 0, 2, 3};
  memcpy(block.data() + face->ofsIndices, ix, sizeof(ix));
  return block;
}

TEST(MarkFragments, FlatFacesGetTextureCoordinatesAcrossTheSquare) {
  LoadWorld(RoomsMap(false));
  worldSurface_t *floor = Floor();
  ASSERT_NE(floor, nullptr);
  std::vector<uint8_t> face = FloorFace();
  // Only the data pointer is swapped. The surface keeps its place in the world, so the search
  // finds it as before but meets a face record instead of triangles.
  int *saved = floor->data;
  floor->data = reinterpret_cast<int *>(face.data());

  struct caseRow_t {
    float orientation;
    float centreZ;  // height of the mark's quad above the floor
  };
  // The rows are a plain mark, one turned by 45 degrees and one whose quad floats 10 above the
  // face. All three must give the same area and the full texture range.
  for (const caseRow_t c : {caseRow_t{0, 0}, caseRow_t{45, 0}, caseRow_t{0, 10}}) {
    SCOPED_TRACE(c.orientation);
    vector3_t quad[4];
    FloorSquare(200, 150, 16, quad);
    for (auto &p : quad) p[2] = c.centreZ;
    const vector3_t up = {0, 0, 32};
    const markResult_t r = Mark(quad, up, 512, 64, c.orientation);
    ASSERT_GT(r.fragments, 0);
    // The starting values lie beyond 0..1 on the far side, so the first point replaces them all.
    float smin = 9, smax = -9, tmin = 9, tmax = -9, area = 0;
    for (const markFragment_t &f : r.frags) {
      ASSERT_LT(f.numPoints, 0) << "flat-face fragments carry texture coordinates";
      for (int i = 0; i < -f.numPoints; i++) {
        const float *p = &r.points[(f.firstPoint + i) * 5];
        EXPECT_NEAR(p[2], 0.0f, 0.01f);
        // every point lies within the square of side 2r around the centre on the face
        const vector3_t centre = {200, 150, 0};
        // 16 x sqrt(2), about 22.6, is the distance from centre to corner. It stays the same when
        // the square turns, where bounds along x and y would fail for the 45 degree row.
        EXPECT_LE(Vec3_Distance(p, centre), 16 * sqrtf(2) + 0.01f);
        smin = fminf(smin, p[3]), smax = fmaxf(smax, p[3]);
        tmin = fminf(tmin, p[4]), tmax = fmaxf(tmax, p[4]);
      }
      area += PolygonArea(&r.points[f.firstPoint * 5], -f.numPoints);
    }
    EXPECT_NEAR(smin, 0, 0.001f);
    EXPECT_NEAR(smax, 1, 0.001f);
    EXPECT_NEAR(tmin, 0, 0.001f);
    EXPECT_NEAR(tmax, 1, 0.001f);
    EXPECT_NEAR(area, 32 * 32, 1);
  }
  // a mark further above the face than its radius leaves the face alone
  vector3_t quad[4];
  FloorSquare(200, 150, 16, quad);
  for (auto &p : quad) p[2] = 17;
  const vector3_t up = {0, 0, 32};
  EXPECT_EQ(Mark(quad, up, 512, 64).fragments, 0);
  // The replacement record belongs to a local vector, so the surface gets its own data back before
  // that memory goes away.
  floor->data = saved;
}

TEST(MarkFragments, ClipKeepsTheFrontPart) {
  const vector3_t normal = {1, 0, 0};
  vector3_t square[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  vector3_t out[MAX_VERTS_ON_POLY];
  // Starting at -1 makes a call that never writes the count visible.
  int n = -1;
  // The plane x = 0 cuts the square in half: the corners (1, -1) and (1, 1) stay, and the
  // crossings (0, -1) and (0, 1) are added, which makes four. The corners lie 1 from the plane,
  // outside the tolerance of 0.5.
  R_ClipPolygonToPlane(4, square, &n, out, normal, 0, 0.5f);
  ASSERT_EQ(n, 4);
  for (int i = 0; i < n; i++) EXPECT_GE(out[i][0], 0.0f);
  R_ClipPolygonToPlane(4, square, &n, out, normal, -5, 0.5f);
  EXPECT_EQ(n, 4) << "wholly in front: unchanged";
  R_ClipPolygonToPlane(4, square, &n, out, normal, 5, 0.5f);
  EXPECT_EQ(n, 0) << "wholly behind";
  // inputs of 62 points or more are refused; 61 still clip
  vector3_t ring[MARK_MAX_INPUT_POINTS];
  // The ring has radius 1, so at distance -5 every point lies well in front of the plane. Nothing
  // is cut, and the number of points alone decides the outcome.
  for (int i = 0; i < MARK_MAX_INPUT_POINTS; i++) {
    Vec3_Set(ring[i], cosf(i * 6.2831853f / MARK_MAX_INPUT_POINTS), sinf(i * 6.2831853f / MARK_MAX_INPUT_POINTS), 0);
  }
  R_ClipPolygonToPlane(MARK_MAX_INPUT_POINTS, ring, &n, out, normal, -5, 0.5f);
  EXPECT_EQ(n, 0);
  R_ClipPolygonToPlane(MARK_MAX_INPUT_POINTS - 1, ring, &n, out, normal, -5, 0.5f);
  EXPECT_EQ(n, MARK_MAX_INPUT_POINTS - 1);
}

// ------------------------------------------------------------------ decals

// A frame block with room for the draw surfaces the decals queue.
frameData_t *FakeFrame() {
  // Built on the first call and shared by all decal tests for the rest of the run. StartScene
  // resets its surface count, not its contents.
  static frameData_t *frame = [] {
    frameData_t *f = new frameData_t();
    f->surfaces = new drawSurface_t[MAX_DRAWSURFS];
    return f;
  }();
  return frame;
}

// Registers by name at each use instead of keeping the handle, because LoadWorld sets the shaders
// up again for each test.
qhandle_t DecalShader() { return R_RegisterShaderName("textures/test/decal", LIGHTMAP_NONE, 1); }

// Sets the clock from which projectors take their fade times, so it has to run before a decal is
// requested. Tests that look at stored decals also call RE_ClearDecals.
void StartScene(int time) {
  tr.frameData = FakeFrame();
  tr.frameData->surfaceCount = 0;
  tr.scene.time = time;
  R_ClearFrameDecals();
}

// Offers every projector the view kept to every world surface, as the walk does.
void ProjectOntoWorld() {
  // Culling writes viewProjectors and viewProjectorBits, which the loop below reads, so it must
  // come first and after the last request.
  R_FrustumCullProjectors();
  for (int p = 0; p < decalScene.viewProjectors; p++) {
    if (!(decalScene.viewProjectorBits & (1u << p))) continue;
    for (int i = 0; i < s_worldData.numSurfaces; i++) {
      // The decals are stored with brush model 0, the same model whose slots LiveDecals reads.
      R_DecalOntoSurface(&decalScene.projectors[p], &s_worldData.surfaces[i], &s_worldData.brushModels[0]);
    }
  }
}

// A slot is in use while its shader is set. The result points into the slots themselves and holds
// no copies, so a test can keep it and see what later drawing does to the stored decals.
std::vector<worldDecal_t *> LiveDecals() {
  int count;
  worldDecal_t *slots = R_BrushModelDecals(&s_worldData.brushModels[0], &count);
  std::vector<worldDecal_t *> live;
  for (int i = 0; i < count; i++)
    if (slots[i].shader) live.push_back(&slots[i]);
  return live;
}

// Four points 8 above the floor, projected 16 down.
void DownwardDecal(float x, float y, float r, int life, int fade, const float color[4]) {
  // The corners run clockwise seen from above, the opposite of FloorSquare. The floor lies 8 below
  // them, halfway through the depth of 16.
  vector3_t quad[4] = {{x - r, y - r, 8}, {x - r, y + r, 8}, {x + r, y + r, 8}, {x + r, y - r, 8}};
  // The first three values are the direction, the fourth is the depth.
  const float projection[4] = {0, 0, -1, 16};
  RE_ProjectDecal(DecalShader(), 4, quad, projection, color, life, fade);
}

TEST(Decals, ProjectorsFromRequests) {
  LoadWorld(RoomsMap(false));
  StartScene(1000);
  const float white[4] = {1, 1, 1, 1};
  const float projection[4] = {0, 0, -1, 8};
  vector3_t tri[3] = {{0, 0, 8}, {0, 16, 8}, {16, 16, 8}};

  // Counts 1, 3 and 4 are accepted elsewhere in these tests. The array holds three points, so a
  // count of 5 has to be refused before the points are read. Clearing the output each round keeps
  // an earlier warning from passing the check.
  for (int count : {0, 2, 5}) {
    reftest::Printed().clear();
    RE_ProjectDecal(DecalShader(), count, tri, projection, white, 100, 0);
    EXPECT_NE(reftest::Printed().find("WARNING: Invalid number of decal points (" + std::to_string(count) + ")"),
              std::string::npos);
  }
  RE_ProjectDecal(DecalShader(), 3, tri, projection, white, 0, 0);
  const float flat[4] = {0, 0, -1, 0};
  RE_ProjectDecal(DecalShader(), 3, tri, flat, white, 100, 0);
  vector3_t line[3] = {{0, 0, 8}, {8, 0, 8}, {16, 0, 8}};
  RE_ProjectDecal(DecalShader(), 3, line, projection, white, 100, 0);
  EXPECT_EQ(decalScene.numProjectors, 0) << "bad counts, no life, no depth and collinear points make nothing";

  RE_ProjectDecal(DecalShader(), 3, tri, projection, white, 100, 40);
  ASSERT_EQ(decalScene.numProjectors, 1);
  const decalProj_t &three = decalScene.projectors[0];
  // Three sides and two ends enclose the prism below a triangle. The single-point cube further
  // down has 6.
  EXPECT_EQ(three.numPlanes, 5);
  EXPECT_EQ(three.omnidirectional, 0);
  // Life counts from the scene time and the fade ends with it: 1000 + 100 = 1100 is the end, and
  // 1100 - 40 = 1060 the start.
  EXPECT_EQ(three.fadeStartTime, 1060);
  EXPECT_EQ(three.fadeEndTime, 1100);

  const float hot[4] = {2, -1, 0.5f, 1};  // outside 0..1 from a module: clamped
  const vector3_t point = {100, 100, 20};
  // A single point has no facing, so the direction is left at zero and the depth becomes the half
  // size of a cube: 92..108 in x and y, 12..28 in z.
  const float depth8[4] = {0, 0, 0, 8};
  RE_ProjectDecal(DecalShader(), 1, &point, depth8, hot, -1, 500);
  ASSERT_EQ(decalScene.numProjectors, 2);
  const decalProj_t &omni = decalScene.projectors[1];
  EXPECT_EQ(omni.omnidirectional, 1);
  EXPECT_EQ(omni.numPlanes, 6);
  EXPECT_EQ(omni.fadeStartTime, 1000) << "a negative life lasts until first drawn";
  EXPECT_EQ(omni.fadeEndTime, 1000);
  for (int k = 0; k < 3; k++) {
    EXPECT_FLOAT_EQ(omni.maxs[k] - omni.mins[k], 16) << "a 16-unit cube";
    EXPECT_FLOAT_EQ(omni.center[k], point[k]);
  }
  EXPECT_EQ(omni.color[0], 255);
  EXPECT_EQ(omni.color[1], 0);
  // 0.5 x 255 = 127.5 is cut to 127, not rounded.
  EXPECT_EQ(omni.color[2], 127);
  // its texture spans the cube on each axis, measured from the top corner
  // (-x, -y, +z): a unit range each way
  for (int axis = 0; axis < 3; axis++) {
    const float(*rows)[4] = omni.texMat[axis];
    const vector3_t lo = {92, 92, 12}, hi = {108, 108, 28}, corner = {92, 92, 28};
    EXPECT_NEAR(Vec3_Dot(rows[0], corner) + rows[0][3], 0, 1e-4f) << axis;
    EXPECT_NEAR(Vec3_Dot(rows[1], corner) + rows[1][3], 0, 1e-4f) << axis;
    for (int r = 0; r < 2; r++) {
      // The fourth value of a row is an offset and cancels in the difference. fabsf is there
      // because a coordinate may run against its axis.
      EXPECT_NEAR(fabsf(Vec3_Dot(rows[r], hi) - Vec3_Dot(rows[r], lo)), 1, 1e-4f) << axis;
    }
  }

  // the 33rd projector of a frame takes the first slot
  for (int i = 2; i < MAX_DECAL_PROJECTORS; i++) RE_ProjectDecal(DecalShader(), 3, tri, projection, white, 100, 0);
  vector3_t far[3] = {{300, 300, 8}, {300, 316, 8}, {316, 316, 8}};
  RE_ProjectDecal(DecalShader(), 3, far, projection, white, 100, 0);
  // The count goes on to 33 while the slot wraps back to 0, so it can exceed the number of slots.
  EXPECT_EQ(decalScene.numProjectors, MAX_DECAL_PROJECTORS + 1);
  EXPECT_NEAR(decalScene.projectors[0].center[0], 308, 0.01f);

  // the touch test is the sphere's box against the box
  const vector3_t inMins = {290, 290, -10}, inMaxs = {300, 300, 0};
  // The two boxes agree in y and z. The projector is centred at x = 308: the first box reaches x =
  // 300, inside its sphere's box, and the second begins at 330, beyond it.
  const vector3_t outMins = {330, 290, -10}, outMaxs = {340, 300, 0};
  EXPECT_TRUE(R_ProjectorTouchesBox(&decalScene.projectors[0], inMins, inMaxs));
  EXPECT_FALSE(R_ProjectorTouchesBox(&decalScene.projectors[0], outMins, outMaxs));
}

TEST(Decals, DecalsStayOnTheSurfaceTheyHit) {
  LoadWorld(RoomsMap(false));
  RE_ClearDecals();
  StartScene(1000);
  worldSurface_t *floor = Floor();
  ASSERT_NE(floor, nullptr);
  // Uneven channels show a swapped order. They are stored as 255, 127 and 63, since 127.5 and
  // 63.75 lose their fractions.
  const float color[4] = {1, 0.5f, 0.25f, 1};
  DownwardDecal(120, 80, 16, 1000, 500, color);
  ProjectOntoWorld();
  const std::vector<worldDecal_t *> live = LiveDecals();
  ASSERT_GE(live.size(), 1u);
  float area = 0;
  for (const worldDecal_t *d : live) {
    EXPECT_EQ(d->parent, floor) << "only the floor lies in the volume";
    ASSERT_GE(d->numVerts, 3);
    std::vector<float> pts;
    for (int i = 0; i < d->numVerts; i++) {
      const polyVert_t &v = d->verts[i];
      EXPECT_NEAR(v.xyz[2], 0, 0.01f);
      EXPECT_GE(v.xyz[0], 104 - 0.01f);
      EXPECT_LE(v.xyz[0], 136 + 0.01f);
      EXPECT_GE(v.xyz[1], 64 - 0.01f);
      EXPECT_LE(v.xyz[1], 96 + 0.01f);
      // texture runs 0..1 across the square: s along x, t along y
      EXPECT_NEAR(v.st[0], (v.xyz[0] - 104) / 32, 1e-3f);
      EXPECT_NEAR(v.st[1], (v.xyz[1] - 64) / 32, 1e-3f);
      // the floor lies mid-depth: full strength
      EXPECT_EQ(v.modulate[0], 255);
      EXPECT_EQ(v.modulate[1], 127);
      EXPECT_EQ(v.modulate[2], 63);
      EXPECT_EQ(v.modulate[3], 255);
      // Padded with two zeros to the five floats per point that PolygonArea steps over.
      pts.insert(pts.end(), {v.xyz[0], v.xyz[1], v.xyz[2], 0, 0});
    }
    area += PolygonArea(pts.data(), d->numVerts);
  }
  EXPECT_NEAR(area, 32 * 32, 1);

  // drawn while the floor is in view: faded half way at 1250, freed at its end
  tr.viewCount = floor->lastView = 7;
  // The decal was made at 1000 with life 1000 and fade 500, so it fades from 1500 to 2000. At 1750
  // half is left, and 255 x 0.5 gives 127.
  tr.scene.time = 1750;
  R_EmitDecalSurfaces(&s_worldData.brushModels[0]);
  ASSERT_EQ(decalScene.numDecals, (int)live.size());
  ASSERT_EQ(tr.frameData->surfaceCount, (int)live.size()) << "each drawn decal is queued";
  // What is queued is the copy in decalScene, not the stored decal. Fading therefore changes the
  // copy, and each drawing starts again from the full colour.
  EXPECT_EQ(tr.frameData->surfaces[0].surface, &decalScene.decals[0].surfaceType);
  EXPECT_EQ(decalScene.decals[0].surfaceType, ST_DECAL);
  EXPECT_EQ(decalScene.decals[0].verts[0].modulate[0], 127);
  EXPECT_EQ(live[0]->verts[0].modulate[0], 255) << "the stored decal keeps its colour";
  EXPECT_EQ(LiveDecals().size(), live.size());

  floor->lastView = 6;  // not seen in this view: no drawing, no expiry
  tr.scene.time = 5000;
  R_EmitDecalSurfaces(&s_worldData.brushModels[0]);
  EXPECT_EQ(LiveDecals().size(), live.size());
  floor->lastView = 7;
  R_EmitDecalSurfaces(&s_worldData.brushModels[0]);
  // The scene was not restarted, so the copies of both drawings are in the list and the last one
  // is the newest. The drawing that frees a decal still emits it once, with no colour.
  EXPECT_EQ(decalScene.decals[decalScene.numDecals - 1].verts[0].modulate[0], 0) << "past its end: no colour";
  EXPECT_TRUE(LiveDecals().empty()) << "drawn at or after its end time: freed";
}

TEST(Decals, ClipBehindPlanes) {
  const float plane[4] = {0, 0, 1, 0};  // keeps z <= 0
  vector3_t below[3] = {{0, 0, -1}, {1, 0, -2}, {0, 1, -1}};
  vector3_t in[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  vector3_t cross[3] = {{0, 0, -1}, {1, 0, 1}, {0, 1, 1}};
  vector3_t out[MAX_DECAL_VERTS];
  int n = -1;
  Decal_ClipBehindPlane(3, below, &n, out, plane, 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(memcmp(out, below, sizeof(below)), 0) << "wholly behind: unchanged";
  Decal_ClipBehindPlane(3, in, &n, out, plane, 0);
  EXPECT_EQ(n, 0) << "lying in the plane: nothing behind it";
  Decal_ClipBehindPlane(3, cross, &n, out, plane, 0);
  // One corner lies behind the plane and two in front, so the result is that corner and the
  // crossings (0.5, 0, 0) and (0, 0.5, 0).
  ASSERT_EQ(n, 3);
  for (int i = 0; i < n; i++) EXPECT_LE(out[i][2], 1e-6f);
  // All nine points lie at z = -1, wholly behind the plane, so only their number can make the
  // result empty.
  vector3_t nine[9];
  for (int i = 0; i < 9; i++) Vec3_Set(nine[i], cosf(i * 0.7f), sinf(i * 0.7f), -1);
  Decal_ClipBehindPlane(9, nine, &n, out, plane, 0);
  EXPECT_EQ(n, 0) << "more than 8 points are refused";
}

TEST(Decals, AFullArrayReplacesTheDecalThatEndsSoonest) {
  LoadWorld(RoomsMap(false));
  RE_ClearDecals();
  StartScene(1000);
  int count;
  worldDecal_t *slots = R_BrushModelDecals(&s_worldData.brushModels[0], &count);
  ASSERT_EQ(count, MAX_WORLD_DECALS);
  shader_t *sh = R_GetShaderByHandle(DecalShader());
  for (int i = 0; i < count; i++) {
    slots[i].shader = sh;
    slots[i].parent = &s_worldData.surfaces[0];
    // The slots end at 5000, 5001 or 5002, and slot 700 at 4900, which makes it the one to
    // replace. Its place in the middle rules out a search that just takes the first or last slot.
    slots[i].fadeEndTime = 5000.0f + (i == 700 ? -100 : i % 3);
  }
  const float color[4] = {1, 1, 1, 1};
  DownwardDecal(120, 80, 4, 1000, 0, color);
  ProjectOntoWorld();
  EXPECT_EQ(slots[700].parent, Floor());
  // The new decal ends at 1000 + 1000 = 2000, sooner than everything stored, and still gets its
  // slot: the choice looks at the old decals only.
  EXPECT_EQ(slots[700].fadeEndTime, 2000.0f);
  RE_ClearDecals();
  EXPECT_TRUE(LiveDecals().empty());
}

}  // namespace
