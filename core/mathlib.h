// Shared maths: vectors, angles (degrees), planes, bounds and 3x3 matrices.
#pragma once

#include "interfaces/basic_types.h"

// Offers the shared maths as small inline helpers and as functions whose results go into arrays
// supplied by the caller. The inline helpers work component by component, so their output may also
// be one of their inputs; the cross product, matrix product and matrix rotation need a separate
// output. For box tests, build a plane, set its type and sign bits, then ask for the side. For
// bounds, clear them before adding points.
#define MATH_PI 3.14159265358979323846f

// Small inline helpers used everywhere.
inline float Vec3_Dot(const vector3_t a, const vector3_t b) {
  // Gives the cosine of the angle between a and b when both have unit length.
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void Vec3_Copy(const vector3_t in, vector3_t out) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
}
inline void Vec3_Set(vector3_t v, float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}
inline void Vec3_Clear(vector3_t v) { v[0] = v[1] = v[2] = 0.0f; }
inline void Vec3_Add(const vector3_t a, const vector3_t b, vector3_t out) {
  out[0] = a[0] + b[0];
  out[1] = a[1] + b[1];
  out[2] = a[2] + b[2];
}
inline void Vec3_Subtract(const vector3_t a, const vector3_t b, vector3_t out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}
inline void Vec3_Scale(const vector3_t v, float s, vector3_t out) {
  out[0] = v[0] * s;
  out[1] = v[1] * s;
  out[2] = v[2] * s;
}
// out = v + s * b
inline void Vec3_MA(const vector3_t v, float s, const vector3_t b, vector3_t out) {
  out[0] = v[0] + s * b[0];
  out[1] = v[1] + s * b[1];
  out[2] = v[2] + s * b[2];
}

// Vectors.
void Vec3_Cross(const vector3_t a, const vector3_t b, vector3_t out);
// Takes a square root; the squared form below is enough for comparing lengths.
float Vec3_Length(const vector3_t v);
float Vec3_LengthSquared(const vector3_t v);
float Vec3_Distance(const vector3_t p1, const vector3_t p2);
float Vec3_DistanceSquared(const vector3_t p1, const vector3_t p2);
int Vec3_Equal(const vector3_t a, const vector3_t b);
void Vec3_Negate(vector3_t v);
float Vec3_Normalize(vector3_t v);                       // zero vector left as is
float Vec3_NormalizeTo(const vector3_t v, vector3_t out);  // zero vector gives (0,0,0)
// An estimate that returns no length; use Vec3_Normalize where accuracy or the length matters.
void Vec3_NormalizeFast(vector3_t v);
void Vec3_RotateByMatrix(const float matrix[3][3], const vector3_t v, vector3_t out);
// Expects a unit forward and gives two unit vectors perpendicular to it and to each other.
void Vec3_MakeNormalPair(const vector3_t forward, vector3_t right, vector3_t up);
void Vec3_Perpendicular(const vector3_t src, vector3_t out);
void Vec3_ProjectOnLine(const vector3_t point, const vector3_t start, const vector3_t end,
                        vector3_t out);
// Unlike the line version, this stays between the two ends.
void Vec3_ProjectOnSegment(const vector3_t point, const vector3_t start, const vector3_t end,
                           vector3_t out);
// A positive angle turns counterclockwise as seen with dir pointing at the viewer.
void Vec3_RotateAroundAxis(vector3_t out, const vector3_t dir, const vector3_t point,
                           float degrees);

// Angles: pitch, yaw, roll.
void Vec3_ToAngles(const vector3_t dir, vector3_t angles);
// Any of the three outputs may be null.
void Angles_ToVectors(const vector3_t angles, vector3_t forward, vector3_t right, vector3_t up);
void Angles_ToAxis(const vector3_t angles, vector3_t axis[3]);  // forward, left, up
float Angle_Normalize180(float degrees);

// Axes and 3x3 matrices (three rows).
void Axis_SetIdentity(vector3_t axis[3]);
// The two axes may overlap in memory.
void Axis_Copy(const vector3_t in[3], vector3_t out[3]);
void Matrix3_Multiply(const float a[3][3], const float b[3][3], float out[3][3]);

// Planes.
int Plane_FromPoints(plane_t *plane, const vector3_t a, const vector3_t b, const vector3_t c);
// Call it again after changing the normal, as Plane_BoxSide picks its corners from these bits.
void Plane_SetSignBits(plane_t *plane);
int Plane_BoxSide(const vector3_t mins, const vector3_t maxs, const plane_t *plane);  // 1 front, 2 back, 3 both

// Bounds.
void Bounds_Clear(vector3_t mins, vector3_t maxs);
void Bounds_AddPoint(const vector3_t point, vector3_t mins, vector3_t maxs);
// Measured from the origin, so an off-centre box gives a larger radius.
float Bounds_Radius(const vector3_t mins, const vector3_t maxs);

// Scalars.
uint32_t Color_PackBytes(float r, float g, float b, float a);  // r in the low byte
// Saturates instead of wrapping: 200 gives 127 and -200 gives -128.
signed char Math_ClampToChar(int value);
int Math_ClampToInt(int64_t value);
float Math_Fabs(float x);
float Math_SeededRandom(int *seed);  // [0, 1)
float Math_RSqrt(float x);
float Math_ClampedAcos(float x);
// Truncation toward zero with NaN giving 0 and out-of-range values saturating.
int Math_FloatToInt(float x);
