// Spline paths: control points, the generated B-spline and travel along it.
#include "client/cl_camera.h"

#include "client/cl_camparse.h"
#include "core/files.h"
#include "core/mathlib.h"
#include "core/strings.h"

// Builds a smooth curve from control points and moves along it by distance. The curve is a uniform
// cubic B-spline stored as a chain of sampled points; adding points or parsing marks it dirty, and
// it is rebuilt when next needed. Starting a path derives the base speed from the chain's length
// and the path's time. A position query adds the distance covered since the last one, then walks
// the chain to the segment it falls in.
void zkSplineList::clear() {
  controlPoints.Clear();
  generated.Clear();
  granularity = 0.025f;
  dirty = true;
}

void zkSplineList::addPoint(const vector3_t p) {
  camPoint_t point;
  Vec3_Copy(p, point.v);
  controlPoints.Append(point);
  dirty = true;
}

void zkSplineList::buildSpline() {
  generated.Clear();
  // A step below the minimum (or NaN) never reaches the end of a window.
  const float step = granularity >= CAM_MIN_GRANULARITY ? granularity : CAM_MIN_GRANULARITY;
  // Four neighbouring control points shape one piece, so 6 points give 3 pieces and fewer than 4
  // give none.
  for (int w = 0; w + 3 < controlPoints.Num(); w++) {
    const float *c0 = controlPoints[w].v, *c1 = controlPoints[w + 1].v;
    const float *c2 = controlPoints[w + 2].v, *c3 = controlPoints[w + 3].v;
    // The margin over 1 keeps the final sample despite rounding in t; a step of 0.025 gives 41
    // samples. A piece ends where the next begins, so the chain holds segments of almost no
    // length.
    for (float t = 0; t < 1.001f; t += step) {
      const float t2 = t * t, t3 = t2 * t;
      // The four weights add up to 1. At t = 0 they are 1/6, 4/6, 1/6 and 0, so the curve passes
      // near its control points, not necessarily through them.
      const float w0 = (1 - t) * (1 - t) * (1 - t) / 6;
      const float w1 = (3 * t3 - 6 * t2 + 4) / 6;
      const float w2 = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6;
      const float w3 = t3 / 6;
      camPoint_t p;
      for (int k = 0; k < 3; k++) p.v[k] = w0 * c0[k] + w1 * c1[k] + w2 * c2[k] + w3 * c3[k];
      generated.Append(p);
    }
  }
  dirty = false;
}

float zkSplineList::totalDistance() {
  if (!controlPoints.Num()) return 0;
  if (dirty) buildSpline();
  float sum = 0;
  // Sums the straight segments between samples, the same measure getPosition walks along.
  for (int i = 1; i < generated.Num(); i++) sum += Vec3_Distance(generated[i - 1].v, generated[i].v);
  return sum;
}

void zkSplineList::parse(const char **text) {
  MatchToken(text, "{", 0);
  for (;;) {
    const char *token = Com_SessionNextToken(text);
    if (!token[0]) {
      UngetToken();
      MatchToken(text, "}", 0);  // fails: the block never closed
    }
    if (!strcmp(token, "}")) break;
    if (!Xs_stricmp(token, "granularity")) {
      granularity = Com_SessionFloat(text);
      // Negated so that NaN is refused as well.
      if (!(granularity >= CAM_MIN_GRANULARITY)) {
        Com_SessionError("granularity %f is below %g", granularity, CAM_MIN_GRANULARITY);
      }
    } else if (!Xs_stricmp(token, "name")) {
      name = Com_SessionNextToken(text);
    } else if (!strcmp(token, "(")) {
      if (controlPoints.Num() >= CAM_MAX_CONTROL_POINTS) {
        Com_SessionError("more than %i control points", CAM_MAX_CONTROL_POINTS);
      }
      // Com_SessionMatrix1D expects to read the opening parenthesis itself.
      UngetToken();
      vector3_t p;
      Com_SessionMatrix1D(text, 3, p);
      addPoint(p);
    }
  }
  // A new granularity changes the samples even if no point was added.
  dirty = true;
}

void zkSplineList::write(fileHandle_t file, const char *blockName) {
  FS_Printf(file, "\t\t%s {\n", blockName);
  FS_Printf(file, "\t\t\tgranularity %f\n", granularity);
  for (int i = 0; i < controlPoints.Num(); i++) {
    const float *p = controlPoints[i].v;
    FS_Printf(file, "\t\t\t( %f %f %f )\n", p[0], p[1], p[2]);
  }
  FS_Printf(file, "\t\t}\n");
}

// ---- spline path

float *zkSplinePosition::getPoint(int index) {
  // Null tells moveSelection to skip a selected index that does not exist.
  if (index < 0 || index >= spline.numControlPoints()) return nullptr;
  return spline.controlPoint(index);
}

void zkSplinePosition::moveSelection(const vector3_t offset) {
  zkCameraPosition::moveSelection(offset);
  // The points were changed through pointers, without addPoint marking the curve dirty, so the
  // samples are rebuilt here.
  spline.buildSpline();
}

void zkSplinePosition::start(int t) {
  startTime = t;
  if (spline.isDirty()) spline.buildSpline();
  lastTime = t;
  distanceTravelled = 0;
  // A path with no time keeps the base velocity it already has.
  if (time) baseVelocity = spline.totalDistance() / (time / 1000.0f);
}

const float *zkSplinePosition::getPosition(int t) {
  distanceTravelled += (float)(((double)t - lastTime) / 1000.0 * getVelocity(t));
  lastTime = t;
  if (spline.isDirty()) spline.buildSpline();
  const int count = spline.numGenerated();
  if (!count) {
    // Fewer than four control points: the first of them, or the origin.
    if (spline.numControlPoints()) {
      Vec3_Copy(spline.controlPoint(0), result);
    } else {
      Vec3_Clear(result);
    }
    return result;
  }
  // Stops at the segment whose end, sum, reaches the distance travelled; before is the length up
  // to its beginning. If the distance exceeds the chain, i ends at count and the last sample is
  // used.
  float sum = 0, before = 0;
  int i = 1;
  for (; i < count; i++) {
    before = sum;
    sum += Vec3_Distance(spline.generatedPoint(i - 1), spline.generatedPoint(i));
    if (sum >= distanceTravelled) break;
  }
  if (i < count - 1) {
    // Measured back from the segment's end: with before 10, sum 14 and 11 travelled, it is 0.75,
    // so the result takes 0.25 of a and 0.75 of b.
    const float fraction = sum != before ? (sum - distanceTravelled) / (sum - before) : 0;
    const float *a = spline.generatedPoint(i), *b = spline.generatedPoint(i - 1);
    for (int k = 0; k < 3; k++) result[k] = a[k] * (1 - fraction) + b[k] * fraction;
  } else {
    Vec3_Copy(spline.generatedPoint(i - 1), result);
  }
  return result;
}

bool zkSplinePosition::parseKind(const char *key, const char **text) {
  if (Xs_stricmp(key, "target")) return false;
  spline.parse(text);
  return true;
}

void zkSplinePosition::write(fileHandle_t file, const char *blockName) {
  writeCommon(file, blockName);
  spline.write(file, "target");
  FS_Printf(file, "\t}\n");
}
