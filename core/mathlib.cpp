// Vectors, planes, bounds, matrices and scalar helpers.
#include "core/mathlib.h"

#include <climits>
#include <cmath>
#include <cstring>

// Does vector, angle, plane and bounds arithmetic on float arrays owned by the caller, and keeps
// no state between calls. Directions turn into angles through Vec3_ToAngles and back through
// Angles_ToVectors, in degrees, with negative pitch looking up. Plane_FromPoints fills in a normal
// and a distance, but Plane_BoxSide also reads the plane's type and sign bits, so those must be
// set before a box test. Bounds start from the inverted box of Bounds_Clear and grow with
// Bounds_AddPoint.
void Vec3_Cross(const vector3_t a, const vector3_t b, vector3_t out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  // a[0] and b[0] are still read here after out[0] was written, so out must not be the same array
  // as a or b.
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Vec3_LengthSquared(const vector3_t v) {
  return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

float Vec3_Length(const vector3_t v) {
  return sqrtf(Vec3_LengthSquared(v));
}

float Vec3_DistanceSquared(const vector3_t p1, const vector3_t p2) {
  vector3_t d;
  Vec3_Subtract(p2, p1, d);
  return Vec3_LengthSquared(d);
}

float Vec3_Distance(const vector3_t p1, const vector3_t p2) {
  return sqrtf(Vec3_DistanceSquared(p1, p2));
}

// Exact comparison with no tolerance: 0 equals -0, and a vector holding NaN is not even equal to
// itself.
int Vec3_Equal(const vector3_t a, const vector3_t b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

void Vec3_Negate(vector3_t v) {
  v[0] = -v[0];
  v[1] = -v[1];
  v[2] = -v[2];
}

float Vec3_Normalize(vector3_t v) {
  float length = Vec3_Length(v);
  // Skipping the zero vector avoids a division by zero; the caller can tell from the returned
  // length of 0.
  if (length != 0.0f) {
    float inv = 1.0f / length;
    v[0] *= inv;
    v[1] *= inv;
    v[2] *= inv;
  }
  return length;
}

float Vec3_NormalizeTo(const vector3_t v, vector3_t out) {
  float length = Vec3_Length(v);
  if (length != 0.0f) {
    float inv = 1.0f / length;
    Vec3_Scale(v, inv, out);
  } else {
    Vec3_Clear(out);
  }
  return length;
}

void Vec3_NormalizeFast(vector3_t v) {
  // For a zero vector the estimate is large but finite, so the products below stay zero without a
  // test.
  float inv = Math_RSqrt(Vec3_LengthSquared(v));
  v[0] *= inv;
  v[1] *= inv;
  v[2] *= inv;
}

// Each row of the matrix is dotted with v. out must be a different array from v, because v is read
// again after out[0] is written.
void Vec3_RotateByMatrix(const float matrix[3][3], const vector3_t v, vector3_t out) {
  out[0] = Vec3_Dot(matrix[0], v);
  out[1] = Vec3_Dot(matrix[1], v);
  out[2] = Vec3_Dot(matrix[2], v);
}

void Vec3_MakeNormalPair(const vector3_t forward, vector3_t right, vector3_t up) {
  // A vector that is not parallel to forward: rotate and negate.
  right[1] = -forward[0];
  // right starts as (f2, -f0, f1), so forward must be another array: its elements are read after
  // right is partly filled.
  right[2] = forward[1];
  right[0] = forward[2];
  float d = Vec3_Dot(right, forward);
  // Subtracts the part of right that lies along forward, which leaves a perpendicular vector. This
  // needs forward to have unit length.
  Vec3_MA(right, -d, forward, right);
  Vec3_Normalize(right);
  Vec3_Cross(right, forward, up);
}

void Vec3_Perpendicular(const vector3_t src, vector3_t out) {
  // Picks the axis on which src is smallest, as it is the farthest from parallel to src and leaves
  // the longest remainder. For src (0, 0, 1) the first axis wins and the result is (1, 0, 0).
  int pos = 0;
  float minElem = 1.0f;
  for (int i = 0; i < 3; i++) {
    if (fabsf(src[i]) < minElem) {
      pos = i;
      minElem = fabsf(src[i]);
    }
  }
  vector3_t p = {0.0f, 0.0f, 0.0f};
  p[pos] = 1.0f;

  // Take the part of p along src away.
  float k = 1.0f / Vec3_Dot(src, src);
  float d = Vec3_Dot(src, p) * k;
  for (int i = 0; i < 3; i++) {
    out[i] = p[i] - src[i] * d;
  }
  Vec3_Normalize(out);
}

void Vec3_ProjectOnLine(const vector3_t point, const vector3_t start, const vector3_t end,
                        vector3_t out) {
  vector3_t dir, rel;
  Vec3_Subtract(end, start, dir);
  Vec3_Normalize(dir);
  Vec3_Subtract(point, start, rel);
  // The result may lie beyond either end, as the distance along dir isn't limited. If start equals
  // end, dir is zero and the result is start.
  Vec3_MA(start, Vec3_Dot(rel, dir), dir, out);
}

void Vec3_ProjectOnSegment(const vector3_t point, const vector3_t start, const vector3_t end,
                           vector3_t out) {
  vector3_t proj;
  Vec3_ProjectOnLine(point, start, end, proj);
  Vec3_Copy(proj, out);
  for (int i = 0; i < 3; i++) {
    // A projection outside both ends on one axis is off the segment, and the end nearer on that
    // axis is taken. From (0,0,0) to (10,0,0), the point (14,3,0) projects to (14,0,0) and gives
    // the end.
    bool above = proj[i] > start[i] && proj[i] > end[i];
    bool below = proj[i] < start[i] && proj[i] < end[i];
    if (above || below) {
      if (fabsf(proj[i] - start[i]) <= fabsf(proj[i] - end[i])) {
        Vec3_Copy(start, out);
      } else {
        Vec3_Copy(end, out);
      }
      return;
    }
  }
}

void Matrix3_Multiply(const float a[3][3], const float b[3][3], float out[3][3]) {
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    }
  }
}

// Builds a frame with dir as its third axis, turns about that axis and changes back: rot = m *
// zrot * im. Turning (1,0,0) by 90 degrees about (0,0,1) gives (0,1,0). dir must have unit length.
void Vec3_RotateAroundAxis(vector3_t out, const vector3_t dir, const vector3_t point,
                           float degrees) {
  vector3_t vr, vup, vf;
  Vec3_Perpendicular(dir, vr);
  Vec3_Cross(vr, dir, vup);
  Vec3_Copy(dir, vf);

  float m[3][3], im[3][3];
  for (int r = 0; r < 3; r++) {
    m[r][0] = vr[r];
    m[r][1] = vup[r];
    m[r][2] = vf[r];
  }
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) {
      // With unit, mutually perpendicular columns the transpose is the inverse, so no real
      // inversion is needed.
      im[r][c] = m[c][r];
    }
  }

  float rad = degrees * (MATH_PI / 180.0f);
  float zrot[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  zrot[0][0] = cosf(rad);
  zrot[0][1] = sinf(rad);
  zrot[1][0] = -sinf(rad);
  zrot[1][1] = cosf(rad);

  float tmp[3][3], rot[3][3];
  Matrix3_Multiply(m, zrot, tmp);
  Matrix3_Multiply(tmp, im, rot);
  Vec3_RotateByMatrix(rot, point, out);
}

void Vec3_ToAngles(const vector3_t dir, vector3_t angles) {
  float yaw, pitch;
  // Straight up or down leaves yaw undefined, so it is set to 0. A zero vector also comes here and
  // is treated as pointing down.
  if (dir[0] == 0.0f && dir[1] == 0.0f) {
    yaw = 0.0f;
    pitch = dir[2] > 0.0f ? 90.0f : 270.0f;
  } else {
    if (dir[0] != 0.0f) {
      yaw = atan2f(dir[1], dir[0]) * 180.0f / MATH_PI;
    } else {
      yaw = dir[1] > 0.0f ? 90.0f : 270.0f;
    }
    if (yaw < 0.0f) {
      yaw += 360.0f;
    }
    float horizontal = sqrtf(dir[0] * dir[0] + dir[1] * dir[1]);
    pitch = atan2f(dir[2], horizontal) * 180.0f / MATH_PI;
    if (pitch < 0.0f) {
      pitch += 360.0f;
    }
  }
  // The sign flips because Angles_ToVectors takes positive pitch as down. (1, 0, 1) gives pitch
  // -45, yaw 0.
  angles[0] = -pitch;
  angles[1] = yaw;
  angles[2] = 0.0f;
}

void Angles_ToVectors(const vector3_t angles, vector3_t forward, vector3_t right, vector3_t up) {
  const float degToRad = 0.017453292f;
  float a = angles[1] * degToRad;
  float sy = sinf(a), cy = cosf(a);
  a = angles[0] * degToRad;
  float sp = sinf(a), cp = cosf(a);
  a = angles[2] * degToRad;
  float sr = sinf(a), cr = cosf(a);

  // Null outputs are skipped, so callers can ask for just the vectors they need. Zero angles give
  // forward (1,0,0), right (0,-1,0) and up (0,0,1).
  if (forward) {
    forward[0] = cp * cy;
    forward[1] = cp * sy;
    forward[2] = -sp;
  }
  if (right) {
    right[0] = sy * cr - sr * sp * cy;
    right[1] = -cr * cy - sr * sp * sy;
    right[2] = -sr * cp;
  }
  if (up) {
    up[0] = sp * cr * cy + sy * sr;
    up[1] = sp * cr * sy - sr * cy;
    up[2] = cp * cr;
  }
}

void Angles_ToAxis(const vector3_t angles, vector3_t axis[3]) {
  vector3_t right;
  Angles_ToVectors(angles, axis[0], right, axis[2]);
  // The second axis points left, hence the reversed sign. Subtracting from 0.0f turns a zero into
  // plain 0, where negation would give -0.
  axis[1][0] = 0.0f - right[0];
  axis[1][1] = 0.0f - right[1];
  axis[1][2] = 0.0f - right[2];
}

float Angle_Normalize180(float degrees) {
  // Scales a full circle to 65536 steps, so dropping the high bits removes whole turns. 270
  // degrees becomes 49152, which reads back as 270 and returns as -90. The result is above -180
  // and at most 180, in steps of about 0.0055 degrees.
  double turns = (double)degrees * 182.04444444444445;
  // Only the low 16 bits matter; beyond 2^63 they are all zero anyway.
  uint16_t q = 0;
  if (std::isfinite(turns) && std::fabs(turns) < 9.2e18) {
    q = (uint16_t)(uint64_t)(int64_t)turns;
  }
  float r = (float)(q * 0.0054931640625);
  return r > 180.0f ? r - 360.0f : r;
}

void Axis_SetIdentity(vector3_t axis[3]) {
  Vec3_Set(axis[0], 1.0f, 0.0f, 0.0f);
  Vec3_Set(axis[1], 0.0f, 1.0f, 0.0f);
  Vec3_Set(axis[2], 0.0f, 0.0f, 1.0f);
}

void Axis_Copy(const vector3_t in[3], vector3_t out[3]) {
  memmove(out, in, sizeof(vector3_t) * 3);
}

int Plane_FromPoints(plane_t *plane, const vector3_t a, const vector3_t b, const vector3_t c) {
  vector3_t d1, d2;
  Vec3_Subtract(b, a, d1);
  Vec3_Subtract(c, a, d2);
  // The order of the cross product makes the normal face the side from which a, b, c run
  // clockwise: (0,0,0), (0,1,0), (1,0,0) give (0,0,1).
  Vec3_Cross(d2, d1, plane->normal);
  // Repeated points or points on one line span no plane; 0 is returned and dist is left unwritten.
  if (Vec3_Normalize(plane->normal) == 0.0f) {
    return 0;
  }
  plane->dist = Vec3_Dot(a, plane->normal);
  return 1;
}

void Plane_SetSignBits(plane_t *plane) {
  int bits = 0;
  for (int i = 0; i < 3; i++) {
    if (plane->normal[i] < 0.0f) {
      bits |= 1 << i;
    }
  }
  plane->signbits = (byte)bits;
}

int Plane_BoxSide(const vector3_t mins, const vector3_t maxs, const plane_t *plane) {
  // A type below 3 names the axis that the plane is perpendicular to, so one coordinate settles
  // the side. The normal is taken to point along the positive axis.
  if (plane->type < 3) {
    if (plane->dist <= mins[plane->type]) {
      return 1;
    }
    if (plane->dist >= maxs[plane->type]) {
      return 2;
    }
    return 3;
  }

  float d1 = 0.0f, d2 = 0.0f;
  if (plane->signbits < 8) {
    for (int i = 0; i < 3; i++) {
      bool negative = (plane->signbits >> i) & 1;
      // The sign bits choose the corner farthest along the normal for d1 and the one farthest
      // against it for d2; the box straddles the plane when dist lies between them.
      d1 += plane->normal[i] * (negative ? mins[i] : maxs[i]);
      d2 += plane->normal[i] * (negative ? maxs[i] : mins[i]);
    }
  }
  int sides = 0;
  if (d1 >= plane->dist) {
    sides = 1;
  }
  if (d2 < plane->dist) {
    sides |= 2;
  }
  return sides;
}

void Bounds_Clear(vector3_t mins, vector3_t maxs) {
  // The box is inside out, so the first added point sets both limits, as long as its coordinates
  // stay within 99999 of zero.
  mins[0] = mins[1] = mins[2] = 99999.0f;
  maxs[0] = maxs[1] = maxs[2] = -99999.0f;
}

void Bounds_AddPoint(const vector3_t point, vector3_t mins, vector3_t maxs) {
  for (int i = 0; i < 3; i++) {
    if (point[i] < mins[i]) {
      mins[i] = point[i];
    }
    if (point[i] > maxs[i]) {
      maxs[i] = point[i];
    }
  }
}

float Bounds_Radius(const vector3_t mins, const vector3_t maxs) {
  vector3_t corner;
  for (int i = 0; i < 3; i++) {
    float a = fabsf(mins[i]);
    float b = fabsf(maxs[i]);
    // Takes the larger distance on each axis, giving the radius of a sphere around the origin, not
    // around the box centre. (-16,-16,-24) to (16,16,32) gives about 39.2.
    corner[i] = a > b ? a : b;
  }
  return Vec3_Length(corner);
}

int Math_FloatToInt(float x) {
  if (x != x) {
    return 0;
  }
  // Converting an out-of-range float to int is undefined. The test uses 2^31 because INT_MAX
  // itself has no exact float form.
  if (x >= 2147483648.0f) {
    return INT_MAX;
  }
  if (x < -2147483648.0f) {
    return INT_MIN;
  }
  return (int)x;
}

uint32_t Color_PackBytes(float r, float g, float b, float a) {
  // Values are truncated and wrap instead of being clamped: 0.5 gives 127, but 2.0 gives 510,
  // whose low byte is 254. Callers keep the inputs within 0 to 1.
  uint32_t ir = (uint32_t)Math_FloatToInt(r * 255.0f) & 0xFFu;
  uint32_t ig = (uint32_t)Math_FloatToInt(g * 255.0f) & 0xFFu;
  uint32_t ib = (uint32_t)Math_FloatToInt(b * 255.0f) & 0xFFu;
  uint32_t ia = (uint32_t)Math_FloatToInt(a * 255.0f);
  return ir | (ig << 8) | (ib << 16) | (ia << 24);
}

signed char Math_ClampToChar(int value) {
  if (value < -128) {
    return -128;
  }
  if (value > 127) {
    return 127;
  }
  return (signed char)value;
}

int Math_ClampToInt(int64_t value) {
  if (value < INT_MIN) {
    return INT_MIN;
  }
  if (value > INT_MAX) {
    return INT_MAX;
  }
  return (int)value;
}

float Math_Fabs(float x) {
  return fabsf(x);
}

float Math_SeededRandom(int *seed) {
  // Unsigned arithmetic makes the overflow wrap in a defined way. Seed 0 becomes 1 and returns
  // 1/65536; the same seed repeats the same sequence.
  uint32_t s = (uint32_t)*seed * 69069u + 1u;
  *seed = (int)s;
  return (float)(s & 0xFFFFu) / 65536.0f;
}

float Math_RSqrt(float x) {
  uint32_t bits;
  memcpy(&bits, &x, sizeof(bits));
  // Halving and negating the exponent through the bit pattern gives a first guess at 1/sqrt(x),
  // and the single Newton step in the return brings it within about 0.2 percent.
  bits = 0x5F3759DFu - (bits >> 1);
  float y;
  memcpy(&y, &bits, sizeof(y));
  return y * (1.5f - 0.5f * x * y * y);
}

float Math_ClampedAcos(float x) {
  // Rounding can push a dot product of unit vectors just past 1, where acosf would return NaN.
  if (x < -1.0f) {
    x = -1.0f;
  } else if (x > 1.0f) {
    x = 1.0f;
  }
  float r = acosf(x);
  if (r > MATH_PI || r < -MATH_PI) {
    return 3.1415927f;
  }
  return r;
}
