// Helpers for the collision-model tests: engine services started once per
// process, loading BSP images written by tools/bspwriter, drop-error capture
// and the showcase map (two rooms, ramp, water, door, rotated bar, patch,
// two clusters and areas joined by a door portal).
#pragma once

#include "collision/cm_local.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "platform/sys.h"
#include "support/core_text_support.h"
#include "support/fs_fixture.h"
#include "tools/bspwriter/bspwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace cmtest {

// Zones, cvars, commands and the hunk once per process; a clock that keeps
// error bursts from turning fatal; an empty collision map.
inline void Boot() {
  Sys_SetClock(coretest::SpacedClock);
  fstest::Boot();
  Hunk_Clear();
  CM_ClearMap();
}

// The map of the last Load, loaded again after a drop error: in the client
// program the error path flushes the collision map.
inline std::vector<uint8_t> &LastMap() {
  static std::vector<uint8_t> bytes;
  return bytes;
}

inline void Load(const std::vector<uint8_t> &bytes, const char *name = "maps/test.bsp",
                 int clientLoad = 0, int *checksum = nullptr) {
  int sum = 0;
  CM_LoadMapFromBuffer(name, bytes.data(), (int)bytes.size(), clientLoad, checksum ? checksum : &sum);
  if (&bytes != &LastMap()) LastMap() = bytes;  // loaded without error
}

// Runs fn; returns the drop error's text, or "<no error>".
inline std::string DropMessage(const std::function<void()> &fn) {
  coretest::PrintCapture quiet;
  try {
    fn();
  } catch (const comError_t &e) {
    if (e.kind != ERRK_DROP) return "<error kind " + std::to_string(e.kind) + ">";
    std::string text = Com_LastErrorMessage();
    if (!LastMap().empty()) Load(LastMap());
    return text;
  }
  return "<no error>";
}

inline bwVec3_t V(double x, double y, double z) { return {x, y, z}; }

// Showcase layout: the two rooms of BW_AddTwoRooms (A x 0..512, B x
// 576..1088, y 0..512, z 0..256, a doorway y 192..320, z 0..128 between).
struct Showcase {
  int solid, water, areaportal, patchShader;
  int doorModel = 1, barModel = 2;
  // the ramp in room A rises along +x: top z = (x - 64) / 2 over x 64..192
  static constexpr double rampX0 = 64, rampX1 = 192;
  // the patch in room B: a hump along y, peak line x = 950 at height 32
  static constexpr double humpX = 950, humpPeak = 32;
};

inline bwMap_t ShowcaseMap(Showcase *info = nullptr) {
  bwMap_t m;
  Showcase s;
  s.solid = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  s.water = BW_AddShader(m, "textures/liquids/water", SURF_NONSOLID, CONTENTS_WATER);
  s.areaportal = BW_AddShader(m, "textures/common/areaportal", SURF_NODRAW, CONTENTS_AREAPORTAL);
  s.patchShader = BW_AddShader(m, "textures/base/curve", SURF_METAL, CONTENTS_SOLID);
  BW_AddTwoRooms(m);  // finds the wall and portal shaders above

  // ramp: a box cut by a sloped top, z <= (x - 64) / 2
  bwPlane_t slope = BW_PlaneFromPoints(V(64, 0, 0), V(192, 0, 64), V(64, 100, 0));
  if (slope.normal.z < 0) slope = {{-slope.normal.x, -slope.normal.y, -slope.normal.z}, -slope.dist};
  BW_AddBrush(m, V(64, 64, 0), V(192, 192, 64), {slope}, s.solid);

  // water pool in room B
  BW_AddBox(m, V(640, 64, 0), V(896, 320, 48), s.water);

  // door (inline model 1) in the doorway; rotated bar (model 2) about its origin
  BW_AddBox(m, V(528, 192, 0), V(560, 320, 128), s.solid, s.doorModel);
  BW_AddBox(m, V(-64, -4, -4), V(64, 4, 4), s.solid, s.barModel);

  // hump patch: columns along +x (900, 950, 1000), rows along +y, so that
  // its facets face up
  std::vector<bwVec3_t> pts;
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) pts.push_back(V(900 + 50 * i, 350 + 50 * j, i == 1 ? 2 * Showcase::humpPeak : 0));
  BW_AddPatch(m, 3, 3, pts, s.patchShader);

  m.worldspawn.keys = {{"message", "showcase"}};
  BW_AddEntity(m, {{"classname", "info_player_deathmatch"}, {"origin", "256 256 24"}});
  BW_AddEntity(m, {{"classname", "info_player_deathmatch"}, {"origin", "832 400 24"}});
  BW_AddEntity(m, {{"classname", "func_door"}, {"model", "*1"}, {"angle", "90"}});
  BW_AddEntity(m, {{"classname", "func_rotating"}, {"model", "*2"}, {"origin", "256 400 96"}});
  if (info) *info = s;
  return m;
}

}  // namespace cmtest
