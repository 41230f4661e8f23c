// Camera definitions: building the timing, evaluating at a time, reading a
// camera file; and the 64 camera slots.
#include "client/cl_camera.h"

#include "client/cl_camparse.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/files.h"
#include "core/mathlib.h"
#include "core/strings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// Runs scripted cameras: a definition owns a path for the eye, a list of paths to look at, timed
// events and a field of view. Loading clears a slot and parses a file into it; starting fixes the
// start time and rebuilds the speed ramps and target times; a query then gives origin, angles and
// field of view for a time. Events fire inside the query, so asking changes state: it may switch
// the target, load another camera or end the run. The paths also advance by the time since the
// previous query, so times should move forward.
const char *const camEventNames[CAM_EVENT_COUNT] = {
    "NA",   "WAIT",    "TARGETWAIT", "SPEED",   "TARGET", "SNAPTARGET", "FOV",
    "CMD",  "TRIGGER", "STOP",       "CAMERA",  "FADEOUT", "FADEIN",    "FEATHER"};

namespace {

// Slots are refilled in place, so a pointer from Cam_Definition keeps its address across loads.
zkCameraDefinition camera[MAX_CAMERAS];

// Splits text at blanks, tabs and commas into at most two words.
int SplitWords(const char *text, char words[2][MAX_QPATH]) {
  // Counts the words found; entries past the count stay unset, so callers must test it. "1, intro"
  // gives 2.
  int n = 0;
  while (*text && n < 2) {
    while (*text == ' ' || *text == '\t' || *text == ',') text++;
    if (!*text) break;
    int len = 0;
    while (*text && *text != ' ' && *text != '\t' && *text != ',') {
      // Characters that do not fit are dropped but still consumed, so the tail of a long word does
      // not turn into a second word.
      if (len < MAX_QPATH - 1) words[n][len++] = *text;
      text++;
    }
    words[n++][len] = 0;
  }
  return n;
}

}  // namespace

// ---- events and field of view

void zkCameraEvent::parse(const char **text) {
  Cam_ParseKeyBlock(text, [&](const char *key) {
    if (!Xs_stricmp(key, "type")) {
      type = atoi(Com_SessionNextToken(text));
    } else if (!Xs_stricmp(key, "param")) {
      // One token is taken, so a value with blanks, such as "60 2" for a field of view event, must
      // be quoted in the file.
      parameter = Com_SessionNextToken(text);
    } else if (!Xs_stricmp(key, "time")) {
      time = Cam_ClampMs(atof(Com_SessionNextToken(text)));
    }
  });
}

void zkCameraFOV::parse(const char **text) {
  Cam_ParseKeyBlock(text, [&](const char *key) {
    if (!Xs_stricmp(key, "fov")) {
      fov = Com_SessionFloat(text);
    } else if (!Xs_stricmp(key, "startFOV")) {
      startFOV = Com_SessionFloat(text);
    } else if (!Xs_stricmp(key, "endFOV")) {
      endFOV = Com_SessionFloat(text);
    } else if (!Xs_stricmp(key, "time")) {
      // Read so that the number is not left in the text to be taken for the next key.
      unusedTime = atoi(Com_SessionNextToken(text));
    }
  });
}

void zkCameraFOV::reset(float start, float end, int t, float ms) {
  startFOV = start;
  endFOV = end;
  startTime = t;
  length = ms;
}

// Blends linearly while length is nonzero: from 90 to 60 over 2000 ms begun at 1000, time 2000
// gives f = 0.5 and 75 degrees. Reaching the end zeroes length, and from then on the stored fov is
// returned.
float zkCameraFOV::getFOV(int t) {
  if (length) {
    float f = (t - startTime) / length;
    if (f < 0) f = 0;
    if (f >= 1) {
      f = 1;
      length = 0;
    }
    fov = startFOV + (endFOV - startFOV) * f;
  }
  return fov;
}

// ---- the definition

zkCameraDefinition::zkCameraDefinition() { clear(); }

// Frees what the definition owns, before the lists drop their pointers. The constructor calls this
// too, so cameraPosition must be null or a valid object by then.
void zkCameraDefinition::clear() {
  fov.fov = 90;
  baseTime = 30;
  activeTarget = 0;
  name = "camera01";
  for (int i = 0; i < targetPositions.Num(); i++) delete targetPositions[i];
  for (int i = 0; i < events.Num(); i++) delete events[i];
  delete cameraPosition;
  cameraPosition = nullptr;
  targetPositions.Clear();
  events.Clear();
}

// The first target also gets a TARGET event at time 0, so that it is selected as soon as the
// camera runs. Returns null for an unknown position type.
zkCameraPosition *zkCameraDefinition::addTarget(const char *targetName, int positionType) {
  zkCameraPosition *target = Cam_NewPosition(positionType);
  if (!target) return nullptr;
  target->setName(targetName ? targetName : "");
  targetPositions.Append(target);
  activeTarget = targetPositions.Num() - 1;
  if (activeTarget == 0) {
    addEvent(new zkCameraEvent(CAM_EVENT_TARGET, target->getName(), 0));
    buildCamera();
  }
  return target;
}

// Creates an unnamed fixed target when the list is empty, so the index below has something to
// refer to.
zkCameraPosition *zkCameraDefinition::getActiveTarget() {
  if (!targetPositions.Num()) addTarget("", CAM_POSITION_FIXED);
  return targetPositions[activeTarget];
}

// The first name that matches wins, ignoring case; without a match the current target stays
// active.
void zkCameraDefinition::setActiveTarget(const char *targetName) {
  for (int i = 0; i < targetPositions.Num(); i++) {
    if (!Xs_stricmp(targetName, targetPositions[i]->getName())) {
      activeTarget = i;
      return;
    }
  }
}

// Starts again from baseTime, so repeated builds do not add the waits twice: base 30 with waits of
// 2 and 3 seconds gives 35.
void zkCameraDefinition::buildCamera() {
  totalTime = baseTime;
  if (cameraPosition) cameraPosition->setTime(Cam_ClampMs(totalTime * 1000.0));
  zkList<int> targetEvents;
  float waits = 0;
  for (int i = 0; i < events.Num(); i++) {
    zkCameraEvent *ev = events[i];
    // Arms the event again, so that a restarted camera fires it once more.
    ev->triggered = false;
    if (ev->type == CAM_EVENT_TARGET) {
      targetEvents.Append(i);
    } else if (ev->type == CAM_EVENT_WAIT && cameraPosition) {
      const float wait = (float)atof(ev->parameter.c_str());
      waits += wait;
      const int t = ev->time;
      int s = t - 1000 > 0 ? t - 1000 : 0;
      float v = cameraPosition->getBaseVelocity();
      // A wait less than 10 ms after the start has no ramp down: full speed after one step up.
      const int steps = (t - s) / 10;
      const float step = steps ? v / steps : v;
      // Ramps down in 10 ms entries. For base speed 100 and a 2 second wait at 5000, speeds run
      // from 100 at 4000 to 1 at 4990, stay 0 from 5000 to 7000, then climb back to 100 at 8000.
      for (; s <= t - 10; s += 10) {
        cameraPosition->addVelocity(s, 10, v);
        v -= step;
      }
      cameraPosition->addVelocity(t, Cam_ClampMs(wait * 1000.0), 0);
      const int resume = Cam_ClampMs(wait * 1000.0 + t);
      v = 0;
      for (s = resume; s <= resume + 1000; s += 10) {
        cameraPosition->addVelocity(s, 10, v);
        v += step;
      }
    } else if (ev->type == CAM_EVENT_FEATHER && cameraPosition) {
      const float base = cameraPosition->getBaseVelocity();
      const float step = base / 100;
      float v = 0;
      // Fades in over the first second: base 200 gives step 2, so 0, 2, 4 and so on up to 200 at
      // 1000 ms. The cap stops rounding from passing the base speed.
      for (int s = 0; s <= 1000; s += 10) {
        cameraPosition->addVelocity(s, 10, v);
        v = v + step < base ? v + step : base;
      }
      const int end = Cam_ClampMs(totalTime * 1000.0 - 1000);
      v = base;
      // The speed drops before it is stored, so the last of the 100 entries is about 0.
      for (int s = end; s < end + 1000; s += 10) {
        v = v - step > 0 ? v - step : 0;
        cameraPosition->addVelocity(s, 10, v);
      }
    }
  }
  totalTime += waits;

  // The loop below indexes targetPositions, which needs at least one entry.
  if (!targetPositions.Num()) return;
  const int total = Cam_ClampMs(totalTime * 1000.0);
  int used = 0;
  for (int i = 0; i < targetEvents.Num(); i++) {
    const int t = i + 1 < targetEvents.Num() ? events[targetEvents[i + 1]]->time : Cam_ClampMs((double)total - used);
    setActiveTarget(events[targetEvents[i]]->parameter.c_str());
    targetPositions[activeTarget]->setTime(t);
    used = Cam_ClampMs((double)used + t);
  }
}

void zkCameraDefinition::startCamera(int t) {
  if (cameraPosition) {
    // buildCamera appends its ramps, so old ones must go first. The path must also start before
    // the build, because start may set the base velocity the ramps are scaled from.
    cameraPosition->clearVelocities();
    cameraPosition->start(t);
  }
  buildCamera();
  fov.reset(90, 90, t, 0);
  startTime = t;
}

bool zkCameraDefinition::getCameraInfo(int t, vector3_t origin, vector3_t direction, float *fovOut) {
  if (!cameraPosition) return false;  // a slot that holds no camera
  // Compares whole seconds: with a total of 30, the run ends at 31000 ms. The subtraction is
  // widened so that distant times cannot overflow an int.
  if (((int64_t)t - startTime) / 1000 > totalTime) return false;

  for (int i = 0; i < events.Num(); i++) {
    zkCameraEvent *ev = events[i];
    // Event times count from the start of the camera. One that was passed between two queries
    // still fires at the next query.
    if (ev->triggered || (int64_t)ev->time + startTime > t) continue;
    ev->triggered = true;
    char words[2][MAX_QPATH];
    switch (ev->type) {
      case CAM_EVENT_TARGET:
        setActiveTarget(ev->parameter.c_str());
        // Starts at the scheduled time, not at t: an event due at 5000 and first seen at 5040
        // still gives the target its 40 ms of travel.
        getActiveTarget()->start(Cam_ClampMs((double)ev->time + startTime));
        break;
      case CAM_EVENT_FOV: {
        const int n = SplitWords(ev->parameter.c_str(), words);
        const float newFov = n > 0 ? (float)atof(words[0]) : 90;
        const float seconds = n > 1 ? (float)atof(words[1]) : 0;
        // Sampled before reset overwrites the blend, so a change made halfway through another one
        // continues from the current value.
        const float current = fov.getFOV(t);
        fov.reset(current, newFov, t, seconds * 1000);
        break;
      }
      case CAM_EVENT_STOP:
        return false;
      case CAM_EVENT_CAMERA: {
        // Loading may replace this definition's events: nothing of ev is used after it.
        const int n = SplitWords(ev->parameter.c_str(), words);
        char file[MAX_QPATH];
        // Two words are a slot and a name; otherwise the whole parameter is the name and slot 0 is
        // loaded.
        if (n == 2) {
          Com_sprintf(file, sizeof(file), "cameras/%s.camera", words[1]);
          Cam_LoadCamera(atoi(words[0]), file);
        } else {
          Com_sprintf(file, sizeof(file), "cameras/%s.camera", ev->parameter.c_str());
          Cam_LoadCamera(0, file);
        }
        startCamera(t);
        return true;
      }
      case CAM_EVENT_FADEOUT:
      case CAM_EVENT_FADEIN:
        Cbuf_AddText(va("fade 0 0 0 %s %f\n", ev->type == CAM_EVENT_FADEOUT ? "255" : "0",
                        atof(ev->parameter.c_str())));
        Cbuf_ExecutePending();
        break;
      default:
        break;
    }
  }

  Vec3_Copy(cameraPosition->getPosition(t), origin);
  *fovOut = fov.getFOV(t);
  if (targetPositions.Num()) {
    Vec3_Copy(getActiveTarget()->getPosition(t), direction);
  } else {
    Vec3_Copy(origin, direction);
  }
  // Turns the point looked at into a direction from the eye.
  Vec3_Subtract(direction, origin, direction);
  Vec3_Normalize(direction);
  return true;
}

void zkCameraDefinition::parse(const char **text) {
  for (;;) {
    const char *token = Com_SessionNextToken(text);
    // Tokens that match nothing below are skipped, including the words and the brace that open the
    // definition.
    if (!token[0] || !strcmp(token, "}")) break;
    if (!Xs_stricmp(token, "time")) {
      baseTime = Com_SessionFloat(text);
      continue;
    }
    int kind = -1;
    bool isTarget = false;
    // The index is passed to Cam_NewPosition, so this order must agree with the CAM_POSITION
    // values.
    static const char *const kinds[] = {"fixed", "interpolated", "spline"};
    for (int k = 0; k < 3; k++) {
      if (!Xs_stricmp(token, va("camera_%s", kinds[k]))) kind = k;
      if (!Xs_stricmp(token, va("target_%s", kinds[k]))) kind = k, isTarget = true;
    }
    if (kind >= 0) {
      zkCameraPosition *path = Cam_NewPosition(kind);
      if (isTarget) {
        // Handed to its owner before parsing, so that an error thrown halfway does not leak it;
        // the next clear frees it.
        targetPositions.Append(path);
      } else {
        delete cameraPosition;
        cameraPosition = path;
      }
      path->parse(text);
    } else if (!Xs_stricmp(token, "fov")) {
      fov.parse(text);
    } else if (!Xs_stricmp(token, "event")) {
      zkCameraEvent *ev = new zkCameraEvent;
      addEvent(ev);
      ev->parse(text);
    }
  }
  // getCameraInfo refuses to run without a position, so a file that names none gets a fixed one.
  if (!cameraPosition) {
    Com_Print("no camera position specified\n");
    cameraPosition = new zkFixedPosition;
  }
  // Puts the token that ended the loop back and demands a brace, so text that ends too early
  // raises an error.
  UngetToken();
  MatchToken(text, "}", 0);
}

// ---- the slots

zkCameraDefinition *Cam_Definition(int slot) {
  return slot >= 0 && slot < MAX_CAMERAS ? &camera[slot] : nullptr;
}

// Returns 0 for a bad slot or an unreadable file. The slot is cleared before the read, so a failed
// load leaves it without a camera.
int Cam_LoadCamera(int slot, const char *fileName) {
  zkCameraDefinition *def = Cam_Definition(slot);
  if (!def) return 0;
  def->clear();
  void *buffer = nullptr;
  if (FS_ReadFile(fileName, &buffer) < 0 || !buffer) return 0;
  def->clear();
  Com_BeginParseSession(fileName);
  const char *text = (const char *)buffer;
  try {
    def->parse(&text);
  } catch (const comError_t &) {
    // A bad file must not leave its session open or its buffer held.
    Com_EndParseSession();
    FS_FreeFile(buffer);
    throw;
  }
  Com_EndParseSession();
  FS_FreeFile(buffer);
  return 1;
}

void Cam_StartCamera(int slot, int time) {
  if (zkCameraDefinition *def = Cam_Definition(slot)) def->startCamera(time);
}

int Cam_GetCameraInfo(int slot, int time, vector3_t origin, vector3_t angles, float *fov) {
  zkCameraDefinition *def = Cam_Definition(slot);
  if (!def) return 0;
  vector3_t position, direction = {0, 0, 0};
  // Seeded from the caller's values because getCameraInfo can return true without writing them, as
  // it does after a CAMERA event.
  Vec3_Copy(origin, position);
  float f = *fov;
  if (!def->getCameraInfo(time, position, direction, &f)) return 0;
  Vec3_Copy(position, origin);
  angles[1] = atan2f(direction[1], direction[0]) * 180 / 3.14159f;
  // Rounding can push a unit vector's component just past 1, where asinf would give NaN.
  const float up = direction[2] > 1 ? 1 : direction[2] < -1 ? -1 : direction[2];
  angles[0] = asinf(up) * 180 / 3.14159f;
  *fov = f;
  return 1;
}
