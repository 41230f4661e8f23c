// Vector, angle, plane, bounds and scalar helpers.
#include "core/mathlib.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// Component-wise comparison with one tolerance for all three axes. Passing 0 for eps demands equal
// values, which the tests use where the arithmetic is exact or a constant is expected.
void ExpectVec(const vector3_t v, float x, float y, float z, float eps = 1e-5f) {
  EXPECT_NEAR(v[0], x, eps);
  EXPECT_NEAR(v[1], y, eps);
  EXPECT_NEAR(v[2], z, eps);
}

TEST(Vectors, LengthsNormalisingAndCross) {
  vector3_t v = {3, 4, 12};
  EXPECT_FLOAT_EQ(Vec3_Length(v), 13);
  EXPECT_FLOAT_EQ(Vec3_LengthSquared(v), 169);
  vector3_t o = {0, 0, 0};
  EXPECT_FLOAT_EQ(Vec3_Distance(o, v), 13);
  EXPECT_FLOAT_EQ(Vec3_DistanceSquared(v, o), 169);

  // Vec3_NormalizeTo must leave its input alone: v still has length 13 when Vec3_Normalize scales
  // it in place two lines further down.
  vector3_t n;
  EXPECT_FLOAT_EQ(Vec3_NormalizeTo(v, n), 13);
  ExpectVec(n, 3 / 13.f, 4 / 13.f, 12 / 13.f);
  EXPECT_FLOAT_EQ(Vec3_Normalize(v), 13);
  ExpectVec(v, 3 / 13.f, 4 / 13.f, 12 / 13.f);

  // A zero vector has no direction, so both forms return 0 and give zeros instead of dividing by
  // the length. The sevens in out show that the result is really written in this case.
  vector3_t zero = {0, 0, 0};
  EXPECT_EQ(Vec3_Normalize(zero), 0);
  ExpectVec(zero, 0, 0, 0, 0);
  vector3_t out = {7, 7, 7};
  EXPECT_EQ(Vec3_NormalizeTo(zero, out), 0);
  ExpectVec(out, 0, 0, 0, 0);

  // The wider tolerance of 2e-3 leaves room for an approximate reciprocal square root, the same
  // margin that Math_RSqrt gets below.
  vector3_t fast = {0, 10, 0};
  Vec3_NormalizeFast(fast);
  ExpectVec(fast, 0, 1, 0, 2e-3f);

  vector3_t x = {1, 0, 0}, y = {0, 1, 0}, z;
  Vec3_Cross(x, y, z);
  ExpectVec(z, 0, 0, 1, 0);
  EXPECT_EQ(Vec3_Equal(z, z), 1);
  // The literal rounds to the next float above 1, so this pair shows that Vec3_Equal compares
  // exactly and has no tolerance.
  vector3_t z2 = {0, 0, 1.0000001f};
  EXPECT_EQ(Vec3_Equal(z, z2), 0);
  Vec3_Negate(z);
  ExpectVec(z, 0, 0, -1, 0);
}

TEST(Vectors, PerpendicularsAndNormalPairs) {
  const vector3_t dirs[] = {{1, 0, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}, {1, 2, 3}, {-5, 0.1f, 0.1f}};
  for (const auto &d : dirs) {
    vector3_t p;
    Vec3_Perpendicular(d, p);
    EXPECT_NEAR(Vec3_Length(p), 1, 1e-5f);
    EXPECT_NEAR(Vec3_Dot(p, d), 0, 1e-5f);

    vector3_t f, r, u;
    // Vec3_Perpendicular takes d at whatever length it has, but the pair is built from a unit
    // forward vector. The three dot products then show that f, r and u are mutually perpendicular.
    Vec3_NormalizeTo(d, f);
    Vec3_MakeNormalPair(f, r, u);
    EXPECT_NEAR(Vec3_Length(r), 1, 1e-5f);
    EXPECT_NEAR(Vec3_Length(u), 1, 1e-5f);
    EXPECT_NEAR(Vec3_Dot(r, f), 0, 1e-5f);
    EXPECT_NEAR(Vec3_Dot(u, f), 0, 1e-5f);
    EXPECT_NEAR(Vec3_Dot(u, r), 0, 1e-5f);
  }
  // The axis of the smallest component, the first on a tie.
  vector3_t p, d = {0, 0, 1};
  Vec3_Perpendicular(d, p);
  ExpectVec(p, 1, 0, 0);
}

TEST(Vectors, ProjectionsAndRotation) {
  // The segment runs along x from 0 to 10, so projecting keeps x and drops y and z. The line
  // accepts every x, while the segment clamps to its ends: -4 becomes 0 and 14 becomes 10.
  vector3_t start = {0, 0, 0}, end = {10, 0, 0}, out;
  struct Case {
    vector3_t point, line, segment;
  } cases[] = {
      {{5, 3, 0}, {5, 0, 0}, {5, 0, 0}},
      {{-4, 1, 0}, {-4, 0, 0}, {0, 0, 0}},
      {{14, 0, 2}, {14, 0, 0}, {10, 0, 0}},
  };
  for (const Case &c : cases) {
    Vec3_ProjectOnLine(c.point, start, end, out);
    ExpectVec(out, c.line[0], c.line[1], c.line[2]);
    Vec3_ProjectOnSegment(c.point, start, end, out);
    ExpectVec(out, c.segment[0], c.segment[1], c.segment[2]);
  }

  vector3_t axis = {0, 0, 1}, point = {1, 0, 0};
  // Angles are in degrees and follow the right-hand rule: a quarter turn about +z takes +x to +y.
  Vec3_RotateAroundAxis(out, axis, point, 90);
  ExpectVec(out, 0, 1, 0);
  vector3_t tilted = {1, 1, 0}, q = {0, 0, 2};
  // The axis is brought to unit length before the call. It is perpendicular to q, so half a turn
  // simply negates q.
  Vec3_Normalize(tilted);
  Vec3_RotateAroundAxis(out, tilted, q, 180);
  ExpectVec(out, 0, 0, -2);

  float m[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  vector3_t v = {1, 2, 3};
  // Each result is the dot product of a matrix row with v: the first row gives 0*1 - 1*2 + 0*3 =
  // -2. A transposed product would give 2 there.
  Vec3_RotateByMatrix(m, v, out);
  ExpectVec(out, -2, 1, 3, 0);
  float id[3][3], prod[3][3];
  Axis_SetIdentity(id);
  Matrix3_Multiply(m, id, prod);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(prod[i][j], m[i][j]);
  float copy[3][3];
  Axis_Copy(m, copy);
  // This entry differs from its mirror image, m[1][0] = 1, so a copy that swapped rows and columns
  // would be caught.
  EXPECT_EQ(copy[0][1], -1);
}

TEST(Angles, VectorsToAnglesAndBack) {
  // Expected angles are pitch, yaw and roll in degrees. Pitch is the elevation brought into 0 to
  // 360 and then negated, so 45 degrees up gives -45, but 45 degrees down gives -315. Yaw is 0 for
  // a vertical direction, and roll is 0 in every case.
  struct Case {
    vector3_t dir, angles;
  } cases[] = {
      {{1, 0, 0}, {0, 0, 0}},
      {{0, 1, 0}, {0, 90, 0}},
      {{0, -1, 0}, {0, 270, 0}},
      {{-1, 0, 0}, {0, 180, 0}},
      {{0, 0, 1}, {-90, 0, 0}},
      {{0, 0, -1}, {-270, 0, 0}},
      {{1, 0, 1}, {-45, 0, 0}},
      {{1, 0, -1}, {-315, 0, 0}},
  };
  for (const Case &c : cases) {
    vector3_t a;
    Vec3_ToAngles(c.dir, a);
    ExpectVec(a, c.angles[0], c.angles[1], c.angles[2], 1e-4f);
  }

  // A forward vector carries no roll, so only pitch and yaw can be recovered from it; the 20
  // degrees of roll affect r and u alone.
  vector3_t angles = {30, 60, 20}, f, r, u;
  Angles_ToVectors(angles, f, r, u);
  vector3_t back;
  Vec3_ToAngles(f, back);
  EXPECT_NEAR(back[0], -330, 1e-3f);  // pitch 30 comes back as 360 - 30, negated
  EXPECT_NEAR(back[1], 60, 1e-3f);
  EXPECT_NEAR(Vec3_Dot(f, r), 0, 1e-5f);
  EXPECT_NEAR(Vec3_Dot(f, u), 0, 1e-5f);
  vector3_t fxr;
  Vec3_Cross(f, r, fxr);  // right-handed: forward x right = -up
  ExpectVec(fxr, -u[0], -u[1], -u[2]);
  Angles_ToVectors(angles, nullptr, nullptr, u);  // outputs may be null

  vector3_t axis[3];
  Angles_ToAxis(angles, axis);
  ExpectVec(axis[0], f[0], f[1], f[2]);
  // The second axis points left, hence the negated right vector.
  ExpectVec(axis[1], -r[0], -r[1], -r[2]);
  ExpectVec(axis[2], u[0], u[1], u[2]);
  vector3_t flat = {0, 0, 0};
  Angles_ToAxis(flat, axis);
  ExpectVec(axis[1], 0, 1, 0);
  // ExpectVec treats -0 and 0 as equal, so the sign bit has to be read directly.
  EXPECT_FALSE(std::signbit(axis[1][2]));  // 0 - 0, not -0
}

TEST(Angles, NormalizeTo180) {
  // The result lies above -180 and up to 180 inclusive, so -180 and 540 both become 180. A
  // tolerance of 0.01 is wide enough for a turn cut into 65536 steps of about 0.0055 degrees;
  // quarter turns fall exactly on such steps and must match exactly.
  struct Case {
    float in, out, eps;
  } cases[] = {
      {190, -170, 0.01f}, {-10, -10, 0.01f}, {180, 180, 0}, {540, 180, 0},
      {0, 0, 0},          {360, 0, 0},       {-180, 180, 0}, {90, 90, 0},
  };
  for (const Case &c : cases) {
    EXPECT_NEAR(Angle_Normalize180(c.in), c.out, c.eps) << c.in;
  }
  // Defined for values that do not fit an int.
  EXPECT_EQ(Angle_Normalize180(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(Angle_Normalize180(std::numeric_limits<float>::infinity()), 0);
  EXPECT_NEAR(Angle_Normalize180(360.0f * 65536 + 90), 90, 0.01f);
}

TEST(Planes, FromPointsSignBitsAndBoxSide) {
  plane_t p{};
  // The normal follows (c - a) x (b - a), here x cross y = +z, so the points run clockwise when
  // seen from the front. Swapping b and c would flip the plane. The distance is the dot product of
  // the normal with a point on it.
  vector3_t a = {0, 0, 5}, b = {0, 1, 5}, c = {1, 0, 5};
  ASSERT_EQ(Plane_FromPoints(&p, a, b, c), 1);
  ExpectVec(p.normal, 0, 0, 1);
  EXPECT_FLOAT_EQ(p.dist, 5);

  // A marker value shows that a failed call leaves dist as it was. Both edges from a run along (1,
  // 1, 0), so their cross product is zero and gives no normal.
  p.dist = 123;
  vector3_t d = {2, 2, 5};
  vector3_t e = {4, 4, 5};
  EXPECT_EQ(Plane_FromPoints(&p, a, d, e), 0);  // collinear
  EXPECT_EQ(p.dist, 123);

  plane_t s{};
  // Bit i is set when component i is negative: x gives 1 and z gives 4, together 5.
  Vec3_Set(s.normal, -1, 0.5f, -0.2f);
  Plane_SetSignBits(&s);
  EXPECT_EQ(s.signbits, 5);

  vector3_t mins = {-1, -1, 0}, maxs = {1, 1, 2};
  plane_t axial{};
  axial.type = PLANE_Z;
  Vec3_Set(axial.normal, 0, 0, 1);
  // Sides are 1 for in front, 2 for behind and 3 for crossing. The box spans z from 0 to 2, and
  // touching does not count as crossing: distance 0 gives 1 and distance 2 gives 2.
  struct Axial {
    float dist;
    int side;
  } axials[] = {{0, 1}, {-1, 1}, {2, 2}, {3, 2}, {1, 3}};
  for (const Axial &t : axials) {
    axial.dist = t.dist;
    EXPECT_EQ(Plane_BoxSide(mins, maxs, &axial), t.side) << t.dist;
  }

  plane_t diag{};
  diag.type = PLANE_NON_AXIAL;
  Vec3_Set(diag.normal, 0.5f, -0.5f, 0);  // far corner sum 1, near corner sum -1
  // The sign bits choose which box corner is far and which is near, so they must be set after the
  // normal and before Plane_BoxSide.
  Plane_SetSignBits(&diag);
  // The front bit needs far sum >= dist and the behind bit near sum < dist. At distance 1 the far
  // corner only touches, yet the result is 3, where the axial case would give 2; at -1 the near
  // corner touches and the result is 1.
  struct Diag {
    float dist;
    int side;
  } diags[] = {{-2, 1}, {-1, 1}, {1.5f, 2}, {1, 3}, {0, 3}};
  for (const Diag &t : diags) {
    diag.dist = t.dist;
    EXPECT_EQ(Plane_BoxSide(mins, maxs, &diag), t.side) << t.dist;
  }
  diag.signbits = 9;  // never produced: both sums are 0
  diag.dist = 0.5f;
  EXPECT_EQ(Plane_BoxSide(mins, maxs, &diag), 2);
}

TEST(Bounds, ClearAddRadius) {
  vector3_t mins, maxs;
  // Cleared bounds are inside out, so the first point added replaces both corners.
  Bounds_Clear(mins, maxs);
  ExpectVec(mins, 99999, 99999, 99999, 0);
  ExpectVec(maxs, -99999, -99999, -99999, 0);
  vector3_t p1 = {1, -2, 3}, p2 = {-4, 5, 0};
  Bounds_AddPoint(p1, mins, maxs);
  ExpectVec(mins, 1, -2, 3, 0);
  ExpectVec(maxs, 1, -2, 3, 0);
  Bounds_AddPoint(p2, mins, maxs);
  ExpectVec(mins, -4, -2, 0, 0);
  ExpectVec(maxs, 1, 5, 3, 0);
  // The radius reaches from the origin to the farthest corner, using the larger magnitude on each
  // axis: 4, 5 and 3.
  EXPECT_FLOAT_EQ(Bounds_Radius(mins, maxs), sqrtf(16 + 25 + 9));
}

TEST(Scalars, PackClampRandomRsqrtAcos) {
  EXPECT_EQ(Color_PackBytes(1, 0, 0, 0), 0x000000FFu);
  // Red is the lowest byte and alpha the highest. Scaling truncates: 0.5 * 255 = 127.5 becomes
  // 0x7F.
  EXPECT_EQ(Color_PackBytes(0, 1, 0.5f, 1), 0xFF7FFF00u);
  EXPECT_EQ(Color_PackBytes(1, 1, 1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Color_PackBytes(2, 0, 0, 0), 0xFEu);  // each masked to its byte
  float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Color_PackBytes(nan, 0, 0, nan), 0u);
  // The huge alpha still ends up as 0xFF, which fits a conversion that saturates at INT_MAX, whose
  // low byte is 0xFF.
  EXPECT_EQ(Color_PackBytes(0, 0, 0, 1e30f), 0xFF000000u);

  EXPECT_EQ(Math_FloatToInt(nan), 0);
  EXPECT_EQ(Math_FloatToInt(1e20f), INT_MAX);
  EXPECT_EQ(Math_FloatToInt(-1e20f), INT_MIN);
  EXPECT_EQ(Math_FloatToInt(-2.9f), -2);

  struct Clamp {
    int in, out;
  } clamps[] = {{-200, -128}, {300, 127}, {-128, -128}, {127, 127}, {5, 5}};
  for (const Clamp &c : clamps) EXPECT_EQ(Math_ClampToChar(c.in), c.out) << c.in;
  EXPECT_EQ(Math_Fabs(-2.5f), 2.5f);

  int seed = 0;
  EXPECT_EQ(Math_SeededRandom(&seed), 1 / 65536.0f);
  EXPECT_EQ(seed, 1);
  // Each call sets the seed to seed * 69069 + 1 and returns its low 16 bits over 65536, so the
  // result stays below 1. From seed 1 this gives 69070, whose low bits are 3534.
  EXPECT_EQ(Math_SeededRandom(&seed), (69070 & 0xFFFF) / 65536.0f);
  seed = INT_MAX;  // wraps without overflow
  float r = Math_SeededRandom(&seed);
  EXPECT_EQ(seed, (int)(2147483647u * 69069u + 1u));
  EXPECT_GE(r, 0);
  EXPECT_LT(r, 1);

  for (float x : {0.25f, 1.0f, 2.0f, 100.0f, 12345.0f}) {
    // Multiplying by the true root turns the error into a relative one, so a single tolerance
    // suits small and large x.
    EXPECT_NEAR(Math_RSqrt(x) * sqrtf(x), 1, 2e-3f) << x;
  }

  EXPECT_NEAR(Math_ClampedAcos(0), MATH_PI / 2, 1e-6f);
  EXPECT_FLOAT_EQ(Math_ClampedAcos(-1), 3.1415927f);
  EXPECT_FLOAT_EQ(Math_ClampedAcos(-1.5f), 3.1415927f);  // argument clamped
  EXPECT_EQ(Math_ClampedAcos(1.5f), 0);
}

}  // namespace
