// Camera paths: the common keys, fixed points and straight lines.
#include "client/cl_camera.h"

#include "client/cl_camparse.h"
#include "core/files.h"
#include "core/mathlib.h"
#include "core/strings.h"

#include <cstdint>
#include <cstdlib>

// Moves a point over time, either resting at one spot or travelling a straight line, and reads and
// writes such paths as text blocks. Starting a path sets its clock, and for a line with a time
// also its base speed. A position query on a line then adds the time since the last query
// multiplied by the current speed, which comes from a matching velocity entry or else from the
// base speed. Cam_NewPosition creates these kinds and the spline by number.
void zkPointListInterface::moveSelection(const vector3_t offset) {
  for (int i = 0; i < selectedPoints.Num(); i++) {
    float *p = getPoint(selectedPoints[i]);
    if (p) Vec3_Add(p, offset, p);
  }
}

zkCameraPosition::~zkCameraPosition() { clearVelocities(); }

void zkCameraPosition::clearVelocities() { velocities.Clear(); }

// The start is in milliseconds after the path's own start. Append order matters, since getVelocity
// takes the first match.
void zkCameraPosition::addVelocity(int start, int duration, float speed) {
  velocities.Append(camVelocity_t{start, duration, speed});
}

float zkCameraPosition::getVelocity(int t) const {
  const int64_t d = (int64_t)t - startTime;
  for (int i = 0; i < velocities.Num(); i++) {
    // Both ends are inclusive, so neighbours overlap by one millisecond and the earlier entry
    // wins: with entries 0 to 10 and 10 to 20, time 10 uses the first.
    const camVelocity_t &v = velocities[i];
    if (v.start <= d && d <= (int64_t)v.start + v.duration) return v.speed;
  }
  return baseVelocity;
}

bool zkCameraPosition::parseToken(const char *key, const char **text) {
  if (!Xs_stricmp(key, "time")) {
    time = Cam_ClampMs(atof(Com_SessionNextToken(text)));
  } else if (!Xs_stricmp(key, "type")) {
    type = atoi(Com_SessionNextToken(text));
  } else if (!Xs_stricmp(key, "velocity")) {
    // Start and duration are read in statements of their own because C++ does not fix the order in
    // which call arguments are evaluated.
    const int start = Cam_ClampMs(atof(Com_SessionNextToken(text)));
    const int duration = Cam_ClampMs(atof(Com_SessionNextToken(text)));
    addVelocity(start, duration, Com_SessionFloat(text));
  } else if (!Xs_stricmp(key, "baseVelocity")) {
    baseVelocity = Com_SessionFloat(text);
  } else if (!Xs_stricmp(key, "name")) {
    name = Com_SessionNextToken(text);
  } else {
    return false;
  }
  return true;
}

void zkCameraPosition::parseBlock(const char **text) {
  Cam_ParseKeyBlock(text, [&](const char *key) {
    // parseKind must not read a token when it returns false, because parseToken then reads the
    // value from the same cursor.
    if (!parseKind(key, text)) parseToken(key, text);
  });
}

// Leaves the block open so that a kind can add its own keys before the closing brace.
void zkCameraPosition::writeCommon(fileHandle_t file, const char *blockName) {
  FS_Printf(file, "\t%s {\n", blockName);
  FS_Printf(file, "\t\ttime %i\n", time);
  FS_Printf(file, "\t\ttype %i\n", type);
  FS_Printf(file, "\t\tname %s\n", name.c_str());
  FS_Printf(file, "\t\tbaseVelocity %f\n", baseVelocity);
  for (int i = 0; i < velocities.Num(); i++) {
    const camVelocity_t &v = velocities[i];
    FS_Printf(file, "\t\tvelocity %i %i %f\n", v.start, v.duration, v.speed);
  }
}

void zkCameraPosition::write(fileHandle_t file, const char *blockName) {
  writeCommon(file, blockName);
}

// ---- fixed

bool zkFixedPosition::parseKind(const char *key, const char **text) {
  if (Xs_stricmp(key, "pos")) return false;
  Com_SessionMatrix1D(text, 3, pos);
  return true;
}

void zkFixedPosition::write(fileHandle_t file, const char *blockName) {
  writeCommon(file, blockName);
  FS_Printf(file, "\t\tpos ( %f %f %f )\n", pos[0], pos[1], pos[2]);
  FS_Printf(file, "\t}\n");
}

// ---- interpolated

void zkInterpolatedPosition::addPoint(const vector3_t p) {
  // Calls alternate between the two ends, so a third point replaces the first.
  Vec3_Copy(p, nextIsStart ? startPos : endPos);
  nextIsStart = !nextIsStart;
}

void zkInterpolatedPosition::start(int t) {
  startTime = lastTime = t;
  distanceTravelled = 0;
  // 600 units in 3000 ms gives 200 units per second. A time of 0 would divide by zero, so the base
  // velocity is kept then.
  if (time) baseVelocity = Vec3_Distance(startPos, endPos) / (time / 1000.0f);
}

const float *zkInterpolatedPosition::getPosition(int t) {
  const float speed = getVelocity(t);
  // At 200 units per second, a query 50 ms after the last one adds 10 units. The current speed is
  // applied to the whole gap.
  distanceTravelled += (float)(((double)t - lastTime) / 1000.0 * speed);
  lastTime = t;
  const float length = Vec3_Distance(startPos, endPos);
  // Coinciding ends have no length to divide by; the path then rests at its start.
  float fraction = length ? distanceTravelled / length : 0;
  if (fraction < 0) fraction = 0;
  if (fraction > 1) fraction = 1;
  for (int i = 0; i < 3; i++) result[i] = startPos[i] * (1 - fraction) + endPos[i] * fraction;
  // Points into this object and is overwritten by the next query, so callers copy it.
  return result;
}

bool zkInterpolatedPosition::parseKind(const char *key, const char **text) {
  if (!Xs_stricmp(key, "startPos")) {
    Com_SessionMatrix1D(text, 3, startPos);
  } else if (!Xs_stricmp(key, "endPos")) {
    Com_SessionMatrix1D(text, 3, endPos);
  } else {
    return false;
  }
  return true;
}

void zkInterpolatedPosition::write(fileHandle_t file, const char *blockName) {
  writeCommon(file, blockName);
  FS_Printf(file, "\t\tstartPos ( %f %f %f )\n", startPos[0], startPos[1], startPos[2]);
  FS_Printf(file, "\t\tendPos ( %f %f %f )\n", endPos[0], endPos[1], endPos[2]);
  FS_Printf(file, "\t}\n");
}

// The caller owns the new object; an unknown type gives null.
zkCameraPosition *Cam_NewPosition(int positionType) {
  switch (positionType) {
    case CAM_POSITION_FIXED: return new zkFixedPosition;
    case CAM_POSITION_INTERPOLATED: return new zkInterpolatedPosition;
    case CAM_POSITION_SPLINE: return new zkSplinePosition;
    default: return nullptr;
  }
}
