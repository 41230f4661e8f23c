// Scripted cameras: a camera path (fixed point, straight line or cubic
// B-spline) looking at target paths, with timed events, held in 64 slots.
#pragma once

#include "client/cl_camparse.h"
#include "core/strings.h"
#include "interfaces/basic_types.h"

#include <cstring>

// Declares the data model of a scripted camera and the slot functions that reach it. A
// zkCameraDefinition joins one camera path, a list of target paths, timed events and a
// field-of-view ramp; asked for a time, it yields an origin, a direction and a field of view, and
// tells whether the camera is still running. The three path kinds share a base class that holds
// timing and velocities, and each adds its own geometry and block keys. Small string and list
// classes provide the storage.
enum {
  MAX_CAMERAS = 64,
  ZK_LIST_STEP = 16,
  CAM_MAX_CONTROL_POINTS = 1024,  // per spline: bounds the generated points
};
#define CAM_MIN_GRANULARITY 0.001f

// Text whose data record may be shared; writes detach a shared record.
class zkString {
 public:
  zkString();
  zkString(const char *text);  // NOLINT: converts like a text value
  zkString(const zkString &other);
  ~zkString();
  zkString &operator=(const zkString &other);
  zkString &operator=(const char *text) {
    Assign(text);
    return *this;
  }
  // Never returns null: a string without a record reads as empty text of length 0.
  const char *c_str() const { return data ? data->buffer : ""; }
  int Length() const { return data ? data->length : 0; }
  void Assign(const char *text);
  void Reserve(int size);
  void Detach();
  void Release();

 private:
  // The record strings can share, which is why changing the text has to go through a detach first.
  struct stringData_t {
    int length;
    int extraOwners;
    char *buffer;
    int allocated;
  };
  stringData_t *data;
};

// Growable array of trivially copyable items (pointers or small records).
template <class T>
class zkList {
 public:
  zkList() = default;
  // Copying is disabled because both lists would delete the same array.
  zkList(const zkList &) = delete;
  zkList &operator=(const zkList &) = delete;
  ~zkList() { Clear(); }
  int Num() const { return count; }
  // There is no range check: i must be from 0 to Num() - 1. The reference goes stale once an
  // Append has to grow the array.
  T &operator[](int i) { return items[i]; }
  const T &operator[](int i) const { return items[i]; }
  void Append(const T &item) {
    // Grows by a fixed 16 items, so the 17th append moves the list from 16 to 32 places.
    if (count == capacity) Resize(capacity + ZK_LIST_STEP);
    items[count++] = item;
  }
  // Also shrinks: items past the new capacity are dropped. The raw byte copy is why T must be
  // trivially copyable, and it is skipped for an empty list, whose items pointer may be null.
  void Resize(int newCapacity) {
    T *grown = new T[newCapacity];
    if (count > newCapacity) count = newCapacity;
    if (count) memcpy(static_cast<void *>(grown), items, sizeof(T) * count);
    delete[] items;
    items = grown;
    capacity = newCapacity;
  }
  // Frees the array only. When the items are pointers, the objects they point to stay alive and
  // their owner must delete them first. The list can be filled again afterwards.
  void Clear() {
    delete[] items;
    items = nullptr;
    count = capacity = 0;
  }

 private:
  int count = 0;
  int capacity = 0;
  T *items = nullptr;
};

// Wraps the vector in a struct because a bare array cannot be assigned, which zkList needs for its
// items.
struct camPoint_t {
  vector3_t v;
};

// A speed that holds for part of a path: start 2000 with duration 500 covers 2000 to 2500 ms after
// the path began.
struct camVelocity_t {
  int start;     // ms after the path's start time
  int duration;  // ms
  float speed;   // units per second
};

// Polymorphic base of everything that holds editable points.
class zkPointListInterface {
 public:
  zkPointListInterface() = default;
  zkPointListInterface(const zkPointListInterface &) = delete;
  zkPointListInterface &operator=(const zkPointListInterface &) = delete;
  // Virtual so that deleting a path through a base pointer also runs the derived destructor. The
  // numbers on the right count the virtuals in declaration order, and zkCameraPosition continues
  // them at 8.
  virtual ~zkPointListInterface() = default;                  // 0
  virtual int numPoints() { return 0; }                       // 1
  virtual void addPoint(const vector3_t) {}                   // 2
  virtual void addPoint(float, float, float) {}               // 3
  virtual void reserved4() {}                                 // 4
  virtual float *getPoint(int) { return nullptr; }            // 5
  virtual void moveSelection(const vector3_t offset);         // 6
  // Forwards through the virtual vector form, so a class that overrides only that one also handles
  // this call.
  virtual void moveSelection(float x, float y, float z) {     // 7
    const vector3_t offset = {x, y, z};
    moveSelection(offset);
  }

 protected:
  zkList<int> selectedPoints;
};

// These values double as the positionType numbers that Cam_NewPosition takes.
enum camPositionType_t { CAM_POSITION_FIXED = 0, CAM_POSITION_INTERPOLATED = 1, CAM_POSITION_SPLINE = 2 };

// Common part of the three path kinds. The defaults here describe no geometry: getPosition gives
// null and parse reads nothing. The derived kinds route parse to parseBlock, which offers them
// their own keys through parseKind.
class zkCameraPosition : public zkPointListInterface {
 public:
  zkCameraPosition() : name("position") {}
  ~zkCameraPosition() override;
  virtual void clearVelocities();                           // 8
  // Resets the edit mode and velocities only. The name, base velocity and times stay, and since no
  // path kind here overrides it, so do their points.
  virtual void clear() {                                    // 9
    editMode = 0;
    clearVelocities();
  }
  virtual void start(int t) { startTime = t; }              // 10
  virtual void setTime(int ms) { time = ms; }               // 11
  virtual const float *getPosition(int) { return nullptr; } // 12
  virtual void reserved13() {}                              // 13
  virtual void draw(int) {}                                 // 14
  virtual void parse(const char **) {}                      // 15
  virtual void write(fileHandle_t file, const char *blockName);  // 16
  virtual bool parseToken(const char *key, const char **text);   // 17
  virtual void startEdit() { editMode = 1; }                // 18
  virtual void stopEdit() { editMode = 0; }                 // 19

  void addVelocity(int start, int duration, float speed);
  float getVelocity(int t) const;
  int getTime() const { return time; }
  int getType() const { return type; }
  float getBaseVelocity() const { return baseVelocity; }
  const char *getName() const { return name.c_str(); }
  // Null is stored as empty text, not as the default name "position".
  void setName(const char *text) { name = text ? text : ""; }
  int numVelocities() const { return velocities.Num(); }
  const camVelocity_t &velocity(int i) const { return velocities[i]; }

 protected:
  // The block's key/value pairs up to "}", the kind's keys through parseKind.
  void parseBlock(const char **text);
  // False means the key does not belong to this kind; the base has no keys of its own kind to
  // accept.
  virtual bool parseKind(const char *, const char **) { return false; }
  void writeCommon(fileHandle_t file, const char *blockName);

  int startTime = 0;
  int time = 0;
  int type = CAM_POSITION_FIXED;
  zkString name;
  int editMode = 0;
  zkList<camVelocity_t> velocities;
  float baseVelocity = 0;
};

// A path that never moves. Adding a point replaces the single one it has, and both getters ignore
// their argument and return the live storage, so a pointer held by a caller sees later changes.
class zkFixedPosition : public zkCameraPosition {
 public:
  zkFixedPosition() { type = CAM_POSITION_FIXED; }
  int numPoints() override { return 1; }
  void addPoint(const vector3_t p) override { pos[0] = p[0], pos[1] = p[1], pos[2] = p[2]; }
  void addPoint(float x, float y, float z) override { pos[0] = x, pos[1] = y, pos[2] = z; }
  float *getPoint(int) override { return pos; }
  const float *getPosition(int) override { return pos; }
  void parse(const char **text) override { parseBlock(text); }
  void write(fileHandle_t file, const char *blockName) override;

 protected:
  bool parseKind(const char *key, const char **text) override;

 private:
  vector3_t pos = {0, 0, 0};
};

class zkInterpolatedPosition : public zkCameraPosition {
 public:
  zkInterpolatedPosition() { type = CAM_POSITION_INTERPOLATED; }
  int numPoints() override { return 2; }
  void addPoint(const vector3_t p) override;
  void addPoint(float x, float y, float z) override {
    const vector3_t p = {x, y, z};
    addPoint(p);
  }
  // Index 0 is the start and every other index gives the end. The pointer is to the member itself,
  // so writing through it moves that end of the line.
  float *getPoint(int index) override { return index == 0 ? startPos : endPos; }
  void start(int t) override;
  const float *getPosition(int t) override;
  void parse(const char **text) override { parseBlock(text); }
  void write(fileHandle_t file, const char *blockName) override;

 protected:
  bool parseKind(const char *key, const char **text) override;

 private:
  int nextIsStart = 1;
  vector3_t startPos = {0, 0, 0};
  vector3_t endPos = {0, 0, 0};
  int lastTime = 0;
  float distanceTravelled = 0;
  vector3_t result = {0, 0, 0};
};

// Control points and the uniform cubic B-spline generated from them.
class zkSplineList {
 public:
  zkSplineList() = default;
  zkSplineList(const zkSplineList &) = delete;
  zkSplineList &operator=(const zkSplineList &) = delete;
  void clear();
  void addPoint(const vector3_t p);
  int numControlPoints() const { return controlPoints.Num(); }
  // Gives write access to a control point without touching the dirty flag; see setDirty().
  float *controlPoint(int i) { return controlPoints[i].v; }
  int numGenerated() const { return generated.Num(); }
  const float *generatedPoint(int i) const { return generated[i].v; }
  void buildSpline();
  float totalDistance();
  bool isDirty() const { return dirty; }
  // For callers that change the curve's inputs from outside: neither a write through
  // controlPoint() nor setGranularity() sets the flag itself.
  void setDirty() { dirty = true; }
  float getGranularity() const { return granularity; }
  void setGranularity(float g) { granularity = g; }
  void setName(const char *text) { name = text; }
  // "{" granularity, name and control points in any order "}".
  void parse(const char **text);
  void write(fileHandle_t file, const char *blockName);

 private:
  zkString name;
  zkList<camPoint_t> controlPoints;
  zkList<camPoint_t> generated;
  float granularity = 0.025f;
  // Starts true because no curve has been generated yet.
  bool dirty = true;
};

// Forwards point editing to its spline list. The point count is that of the control points, not of
// the points generated from them.
class zkSplinePosition : public zkCameraPosition {
 public:
  zkSplinePosition() { type = CAM_POSITION_SPLINE; }
  int numPoints() override { return spline.numControlPoints(); }
  void addPoint(const vector3_t p) override { spline.addPoint(p); }
  void addPoint(float x, float y, float z) override {
    const vector3_t p = {x, y, z};
    spline.addPoint(p);
  }
  float *getPoint(int index) override;
  // Overriding the vector form hides the three-float overload for calls made on this type; through
  // a base class pointer both remain callable.
  void moveSelection(const vector3_t offset) override;
  void start(int t) override;
  const float *getPosition(int t) override;
  void parse(const char **text) override { parseBlock(text); }
  void write(fileHandle_t file, const char *blockName) override;
  zkSplineList &getSpline() { return spline; }

 protected:
  bool parseKind(const char *key, const char **text) override;

 private:
  zkSplineList spline;
  int lastTime = 0;
  float distanceTravelled = 0;
  vector3_t result = {0, 0, 0};
};

// CAM_EVENT_COUNT sizes camEventNames and must stay last. A new type needs its name added to that
// table at the same position.
enum camEventType_t {
  CAM_EVENT_NA, CAM_EVENT_WAIT, CAM_EVENT_TARGETWAIT, CAM_EVENT_SPEED, CAM_EVENT_TARGET,
  CAM_EVENT_SNAPTARGET, CAM_EVENT_FOV, CAM_EVENT_CMD, CAM_EVENT_TRIGGER, CAM_EVENT_STOP,
  CAM_EVENT_CAMERA, CAM_EVENT_FADEOUT, CAM_EVENT_FADEIN, CAM_EVENT_FEATHER, CAM_EVENT_COUNT
};
extern const char *const camEventNames[CAM_EVENT_COUNT];

class zkCameraEvent {
 public:
  zkCameraEvent() = default;
  zkCameraEvent(int t, const char *param, int ms) : type(t), parameter(param), time(ms) {}
  void parse(const char **text);
  int type = CAM_EVENT_NA;
  zkString parameter;
  int time = 0;
  bool triggered = false;
};

// Without a ramp the length stays 0, and the initial field of view is 90.
class zkCameraFOV {
 public:
  void parse(const char **text);
  void reset(float start, float end, int t, float length);
  float getFOV(int t);
  float fov = 90;
  float startFOV = 0;
  float endFOV = 0;
  int startTime = 0;
  int unusedTime = 0;
  float length = 0;  // ms; 0 = no ramp
};

class zkCameraDefinition {
 public:
  zkCameraDefinition();
  // Copying is disabled because two definitions would hold the same path and event pointers.
  zkCameraDefinition(const zkCameraDefinition &) = delete;
  zkCameraDefinition &operator=(const zkCameraDefinition &) = delete;
  // The lists never delete what their pointers refer to, so any release of targets and events has
  // to happen in clear().
  ~zkCameraDefinition() { clear(); }
  void clear();
  void parse(const char **text);
  zkCameraPosition *addTarget(const char *targetName, int positionType);
  zkCameraPosition *getActiveTarget();
  void setActiveTarget(const char *targetName);
  // Stores the pointer itself, so the event must outlive this call and cannot be a local. Events
  // are appended in call order, not sorted by time.
  void addEvent(zkCameraEvent *event) { events.Append(event); }
  void buildCamera();
  void startCamera(int t);
  // False when the camera has finished (past its total time, or a STOP event).
  bool getCameraInfo(int t, vector3_t origin, vector3_t direction, float *fov);

  zkCameraPosition *getPositionObj() { return cameraPosition; }
  int numTargets() const { return targetPositions.Num(); }
  int numEvents() const { return events.Num(); }
  // The index must be below numEvents(); the list does not check it.
  zkCameraEvent *getEvent(int i) { return events[i]; }
  float getTotalTime() const { return totalTime; }
  float getBaseTime() const { return baseTime; }
  const char *getName() const { return name.c_str(); }

 private:
  zkString name;
  zkCameraPosition *cameraPosition = nullptr;
  zkList<zkCameraPosition *> targetPositions;
  zkList<zkCameraEvent *> events;
  zkCameraFOV fov;
  int activeTarget = 0;
  float totalTime = 0;
  float baseTime = 30;
  int startTime = 0;
};

// "{" key/value pairs "}" of a camera file block, each key (a copy) handed to
// handle; a "(" where a key belongs is passed over; the end of the text fails.
template <class F>
void Cam_ParseKeyBlock(const char **text, F handle) {
  // For "{ time 5 }" handle receives "time" and must read the 5 through text itself. A value left
  // unread would come back as the next key, and a nested block must be consumed up to its own
  // closing brace or that brace ends this loop.
  MatchToken(text, "{", 0);
  for (;;) {
    const char *key = Com_SessionNextToken(text);
    if (!key[0]) {
      // The empty token is put back so that the match below meets the end of the text and reports
      // it.
      UngetToken();
      MatchToken(text, "}", 0);  // fails: the block never closed
    }
    if (!strcmp(key, "}")) break;
    if (!strcmp(key, "(")) continue;
    char keyCopy[PARSE_MAX_TOKEN];
    // The copy keeps the key intact while handle reads further tokens from the same parser.
    Xs_strncpyz(keyCopy, key, sizeof(keyCopy));
    handle(keyCopy);
  }
}

// Milliseconds from a file's seconds (or milliseconds) value, saturated to
// +-1e9 so that sums of them stay within an int; NaN gives 0.
inline int Cam_ClampMs(double ms) {
  // Only NaN differs from itself. It has to be caught here because it would pass both range tests
  // below and reach the cast.
  if (!(ms == ms)) return 0;
  // The range is tested before the cast, since converting an oversized double to int is undefined.
  // 1500.9 gives 1500 and 2.5e9 gives 1000000000; two such limits add up to 2000000000, still
  // below 2147483647.
  return ms > 1e9 ? 1000000000 : ms < -1e9 ? -1000000000 : (int)ms;
}

// Makes a path of the type (0 fixed, 1 interpolated, 2 spline); null otherwise.
zkCameraPosition *Cam_NewPosition(int positionType);

// The 64 slots; each entry refuses slots outside 0-63.
int Cam_LoadCamera(int slot, const char *fileName);
void Cam_StartCamera(int slot, int time);
// Gives angles, while the definition's getCameraInfo gives a direction; both are vector3_t, so the
// compiler will not catch a mix-up.
int Cam_GetCameraInfo(int slot, int time, vector3_t origin, vector3_t angles, float *fov);
zkCameraDefinition *Cam_Definition(int slot);  // null outside 0-63
