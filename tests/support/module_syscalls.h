// Calling a game module's system calls the way the module does
// (VM_DllSyscall with the module current), a recording renderer table whose
// slots log their names and key words, and rows of calls with their checks.
#pragma once

#include "client/client.h"
#include "core/common.h"
#include "core/vm.h"
#include "support/com_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace modtest {

// Argument words are built with this and F, then passed on by Sys or Call. Only the address
// travels, so the buffer or string behind p must still exist when the call runs; a row whose words
// are made early needs static or literal storage.
inline intptr_t W(const void *p) { return reinterpret_cast<intptr_t>(p); }
// A plain cast to an integer would drop the fraction, turning 0.5f into 0, so floats go through
// the VM's own conversion.
inline intptr_t F(float f) { return VM_FloatToWord(f); }

// Arguments left out go as 0, and the last four of the fifteen words are fixed at 0 here. A call
// that needs more than eleven words has to go through Call.
inline intptr_t Sys(intptr_t n, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0,
             intptr_t a5 = 0, intptr_t a6 = 0, intptr_t a7 = 0, intptr_t a8 = 0, intptr_t a9 = 0,
             intptr_t a10 = 0, intptr_t a11 = 0) {
  return VM_DllSyscall(n, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, 0, 0, 0, 0);
}

// The renderer slots are captureless lambdas with no state of their own, so they all append here.
// Entries pile up until a test clears the log, which has to happen before a call whose log is
// compared as a whole.
inline std::vector<std::string> g_log;
inline void Log(const std::string &s) { g_log.push_back(s); }
// Truncates towards zero, so 0.5 and 0 both log as "0". Whole numbers in a row's words keep the
// logged text distinct.
inline std::string N(double v) { return std::to_string((long long)v); }
// A null pointer is spelled out because building a std::string from one is undefined.
inline std::string S(const char *s) { return s ? s : "(null)"; }

// Every slot a module reaches records its name and its key words.
inline refexport_t RecordingRenderer() {
  // Value-initialised, so any slot not assigned below stays null.
  refexport_t t = {};
  // The handle-like answers run from 11 to 18, a different one for each such slot, so a wrong slot
  // shows in the result as well as in the log. None is 0, which is what a call answers without a
  // renderer.
  t.RegisterModel = [](const char *n) { Log("RegisterModel " + S(n)); return 11; };
  t.RegisterSkin = [](const char *n) { Log("RegisterSkin " + S(n)); return 12; };
  t.RegisterShader = [](const char *n) { Log("RegisterShader " + S(n)); return 13; };
  t.RegisterShaderNoMip = [](const char *n) { Log("RegisterShaderNoMip " + S(n)); return 14; };
  t.RegisterFont = [](const char *n, int size, fontInfo_t *) { Log("RegisterFont " + S(n) + " " + N(size)); };
  t.LoadWorldMap = [](const char *n) { Log("LoadWorldMap " + S(n)); };
  // The output buffer is left untouched, so a row can check only the answer and the log.
  t.GetSkinModel = [](qhandle_t skin, const char *type, char *) { Log("GetSkinModel " + N(skin) + " " + S(type)); return 15; };
  t.GetShaderFromModel = [](qhandle_t m, int surface) { Log("GetShaderFromModel " + N(m) + " " + N(surface)); return 16; };
  t.ClearScene = [] { Log("ClearScene"); };
  t.AddRefEntityToScene = [](const refEntity_t *) { Log("AddRefEntityToScene"); };
  t.AddPolyToScene = [](qhandle_t s, int n, const polyVert_t *) { Log("AddPolyToScene " + N(s) + " " + N(n)); };
  t.AddPolysToScene = [](qhandle_t s, int n, const polyVert_t *, int polys) {
    Log("AddPolysToScene " + N(s) + " " + N(n) + " " + N(polys));
  };
  // Unnamed parameters are not logged, and o is represented by its first component, so a row
  // proves nothing about the rest.
  t.AddLightToScene = [](const vector3_t o, float radius, float, float r, float, float, qhandle_t s, int flags) {
    Log("AddLightToScene " + N(o[0]) + " " + N(radius) + " " + N(r) + " " + N(s) + " " + N(flags));
  };
  t.AddCoronaToScene = [](const vector3_t o, float, float, float, float scale, int id, int visible) {
    Log("AddCoronaToScene " + N(o[0]) + " " + N(scale) + " " + N(id) + " " + N(visible));
  };
  t.SetFog = [](int slot, int a, int b, float r, float, float, float density) {
    Log("SetFog " + N(slot) + " " + N(a) + " " + N(b) + " " + N(r) + " " + N(density));
  };
  t.RenderScene = [](const refView_t *) { Log("RenderScene"); };
  t.SaveViewParms = [] { Log("SaveViewParms"); };
  t.RestoreViewParms = [] { Log("RestoreViewParms"); };
  // Reads through rgba, so a row must pass a real colour array.
  t.SetColor = [](const float *rgba) { Log("SetColor " + N(rgba[0])); };
  t.StretchPic = [](float x, float y, float w, float h, float, float, float, float t2, qhandle_t s) {
    Log("StretchPic " + N(x) + " " + N(y) + " " + N(w) + " " + N(h) + " " + N(t2) + " " + N(s));
  };
  t.RotatedPic = [](float x, float, float, float, float, float, float, float, qhandle_t s, float angle) {
    Log("RotatedPic " + N(x) + " " + N(s) + " " + N(angle));
  };
  t.StretchPicGradient = [](float x, float, float, float, float, float, float, float, qhandle_t s,
                            const float *color, int type) {
    Log("StretchPicGradient " + N(x) + " " + N(s) + " " + N(color[0]) + " " + N(type));
  };
  t.Add2DPolys = [](const polyVert_t *, int n, qhandle_t s) { Log("Add2DPolys " + N(n) + " " + N(s)); };
  t.MarkFragments = [](float o, const vector3_t *, const vector3_t, int maxPoints, float *, int maxFragments,
                       markFragment_t *) {
    // The answer 3 comes without any points or fragments being written to the caller's buffers.
    Log("MarkFragments " + N(o) + " " + N(maxPoints) + " " + N(maxFragments));
    return 3;
  };
  t.ProjectDecal = [](qhandle_t s, int n, const vector3_t *, const float *, const float *, int life, int fade) {
    Log("ProjectDecal " + N(s) + " " + N(n) + " " + N(life) + " " + N(fade));
  };
  t.ClearDecals = [] { Log("ClearDecals"); };
  t.LerpTag = [](orientation_t *, const refEntity_t *, const char *tag, int start) {
    Log("LerpTag " + S(tag) + " " + N(start));
    return 17;
  };
  t.ModelBounds = [](qhandle_t m, vector3_t, vector3_t) { Log("ModelBounds " + N(m)); };
  t.RemapShader = [](const char *a, const char *b, const char *c) { Log("RemapShader " + S(a) + " " + S(b) + " " + S(c)); };
  t.GetEntityToken = [](char *, int size) { Log("GetEntityToken " + N(size)); return 1; };
  t.AddPolyBufferToScene = [](polyBuffer_t *) { Log("AddPolyBufferToScene"); };
  t.SetGlobalFog = [](int restore, int duration, float r, float, float, float depth) {
    Log("SetGlobalFog " + N(restore) + " " + N(duration) + " " + N(r) + " " + N(depth));
  };
  t.InPVS = [](const vector3_t a, const vector3_t) { Log("InPVS " + N(a[0])); return 1; };
  t.LoadDynamicShader = [](const char *n, const char *text) { Log("LoadDynamicShader " + S(n) + " " + S(text)); return 1; };
  t.RenderToTexture = [](int id, int x, int y, int w, int h) {
    Log("RenderToTexture " + N(id) + " " + N(x) + " " + N(y) + " " + N(w) + " " + N(h));
  };
  t.GetTextureId = [](const char *n) { Log("GetTextureId " + S(n)); return 18; };
  t.Finish = [] { Log("Finish"); };
  return t;
}

// The drop error's text, or "<no error>".
inline std::string DropMessage(const std::function<void()> &fn) {
  comtest::NextInput();
  try {
    comtest::CapturePrints(fn);
  } catch (const comError_t &e) {
    // Another kind of error comes back as a marker such as "<error kind 2>", so a comparison with
    // the expected text fails and shows the kind.
    if (e.kind != ERRK_DROP) return "<error kind " + std::to_string(e.kind) + ">";
    return Com_LastErrorMessage();
  }
  return "<no error>";
}

// One system call: its number, its argument words (made when the row runs,
// so that they can use what earlier rows returned) and what must hold after.
struct callRow_t {
  int number;
  // May be empty, in which case every word is 0.
  std::function<std::vector<intptr_t>()> words;
  // May be empty, in which case the row only requires that the call raises no engine error.
  std::function<void(intptr_t result)> check;
};

// Pads short lists with zeros: {5, 7} gives w[0] = 5, w[1] = 7 and thirteen zeros. Words past the
// fifteenth are dropped.
inline intptr_t Call(int number, const std::vector<intptr_t> &words) {
  intptr_t w[15] = {};
  for (size_t i = 0; i < words.size() && i < 15; i++) w[i] = words[i];
  return VM_DllSyscall(number, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11],
                       w[12], w[13], w[14]);
}

// Runs the rows in order, each traced by its number; prints are captured
// and an engine error fails the row.
inline void RunRows(const std::vector<callRow_t> &rows) {
  for (const callRow_t &r : rows) {
    SCOPED_TRACE("system call " + std::to_string(r.number));
    intptr_t result = 0;
    // Made outside the try block, just before the call, so a row can reset its buffers or pick up
    // a handle stored by an earlier row's check.
    const std::vector<intptr_t> words = r.words ? r.words() : std::vector<intptr_t>{};
    try {
      comtest::CapturePrints([&] { result = Call(r.number, words); });
    } catch (const comError_t &e) {
      ADD_FAILURE() << "error " << e.kind << ": " << Com_LastErrorMessage();
      // There is no answer to check after an error, so the check is skipped. Later rows still run
      // and may fail too if they depend on this one.
      continue;
    }
    // A failed ASSERT inside a check leaves only that check, and the loop goes on to the next row.
    if (r.check) r.check(result);
  }
}

}  // namespace modtest
