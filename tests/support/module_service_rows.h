// Rows of system calls that the client game and the user interface share
// with other numbers: keys, files, cinematics, the precompiler, sound, and
// the renderer slots through the recording renderer. Each builder takes the
// module's call numbers and writes the fixtures it needs into the install.
#pragma once

#include "client/cl_cin.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/files.h"
#include "interfaces/botlib_api.h"
#include "support/module_syscalls.h"
#include "support/snd_support.h"
#include "tools/roqwriter/roqwriter.h"

#include <cstring>
#include <string>
#include <vector>

namespace modtest {

inline bool CommandExists(const char *name) {
  static const char *wanted;
  static bool found;
  wanted = name;
  found = false;
  Cmd_ForEachName([](const char *n) { found = found || !strcmp(n, wanted); });
  return found;
}

inline std::function<std::vector<intptr_t>()> Words(std::vector<intptr_t> w) {
  return [w] { return w; };
}

// Keys are served by stand-ins today: each call must reach the service and
// agree with what the service answers when called directly. A number of -1
// is a call the module does not have.
struct keyCalls_t {
  int setCatcher, getCatcher, setOverstrike, getOverstrike, setBinding, getBinding, name, keysForBinding,
      isDown, forBinding, clearStates, catcherBit;
};

inline std::vector<callRow_t> KeyRows(const keyCalls_t &n) {
  static char buf[64], direct[64];
  static int first, second;
  static const int key = 'j';
  static const char *const binding = "+modtest";
  // The call fills buf (first marked unwritten); fill(direct) must agree.
  auto agrees = [](int number, void (*fill)(char *, int)) {
    return callRow_t{number,
                     [] {
                       strcpy(buf, "unwritten");
                       return std::vector<intptr_t>{key, W(buf), sizeof(buf)};
                     },
                     [fill](intptr_t) {
                       fill(direct, sizeof(direct));
                       EXPECT_STREQ(buf, direct);
                     }};
  };
  const int bit = n.catcherBit;
  std::vector<callRow_t> rows = {
      {n.setCatcher, Words({bit}), [bit](intptr_t) { EXPECT_TRUE(Key_GetCatcher() & bit); }},
      {n.getCatcher, nullptr, [](intptr_t r) { EXPECT_EQ(r, Key_GetCatcher()); }},
      {n.setOverstrike, Words({1}), [](intptr_t) { EXPECT_EQ(Key_GetOverstrikeMode(), 1); }},
      {n.getOverstrike, nullptr, [](intptr_t r) { EXPECT_EQ(r, 1); }},
      {n.setBinding, Words({key, W(binding)}),
       [](intptr_t) {
         Key_GetBindingBuf(key, buf, sizeof(buf));
         Key_SetBinding(key, binding);
         Key_GetBindingBuf(key, direct, sizeof(direct));
         EXPECT_STREQ(buf, direct);
       }},
      agrees(n.getBinding, [](char *out, int size) { Key_GetBindingBuf(key, out, size); }),
      agrees(n.name, [](char *out, int size) { Key_KeynumToStringBuf(key, out, size); }),
      {n.keysForBinding,
       [] {
         first = second = 1234;
         return std::vector<intptr_t>{W(binding), W(&first), W(&second)};
       },
       [](intptr_t) {
         int f, s;
         Key_GetKeysForBinding(binding, &f, &s);
         EXPECT_EQ(first, f);
         EXPECT_EQ(second, s);
       }},
      {n.isDown, Words({key}), [](intptr_t r) { EXPECT_EQ(r, Key_IsDown(key)); }},
  };
  if (n.forBinding >= 0) {
    rows.push_back({n.forBinding, Words({W(binding)}), [](intptr_t r) { EXPECT_EQ(r, Key_GetKeyForBinding(binding)); }});
  }
  if (n.clearStates >= 0) rows.push_back({n.clearStates, nullptr, [](intptr_t) { EXPECT_EQ(Key_IsDown(key), 0); }});
  return rows;
}

// Write, read back, list and delete a file below folder (a folder where
// deleting is allowed, such as "save/...").
struct fileCalls_t {
  int open, read, write, close, list, remove;
  bool writeAnswersLength;  // else the write answers 0
};

inline std::vector<callRow_t> FileRows(const fileCalls_t &n, const std::string &folder) {
  static fileHandle_t f;
  static char buf[64];
  static std::string path, dir;
  dir = folder;
  path = folder + "/out.txt";
  auto handle = [] { return std::vector<intptr_t>{f}; };
  const bool counts = n.writeAnswersLength;
  return {
      {n.open, [] { return std::vector<intptr_t>{W(path.c_str()), W(&f), FS_WRITE}; }, [](intptr_t) { EXPECT_GT(f, 0); }},
      {n.write, [] { return std::vector<intptr_t>{W("hello"), 5, f}; },
       [counts](intptr_t r) { EXPECT_EQ(r, counts ? 5 : 0); }},
      {n.close, handle, nullptr},
      {n.open, [] { return std::vector<intptr_t>{W(path.c_str()), W(&f), FS_READ}; }, [](intptr_t r) { EXPECT_EQ(r, 5); }},
      {n.read, [] { return std::vector<intptr_t>{W(buf), 5, f}; }, [](intptr_t) { EXPECT_EQ(std::string(buf, 5), "hello"); }},
      {n.close, handle, nullptr},
      {n.list, [] { return std::vector<intptr_t>{W(dir.c_str()), W(".txt"), W(buf), sizeof(buf)}; },
       [](intptr_t r) {
         EXPECT_EQ(r, 1);
         EXPECT_STREQ(buf, "out.txt");
       }},
      {n.remove, [] { return std::vector<intptr_t>{W(path.c_str())}; },
       [](intptr_t) { EXPECT_FALSE(FS_FileExists(path.c_str())); }},
  };
}

// A two-frame film played, sized, run, drawn and stopped; a missing film
// gives no handle.
struct cinCalls_t {
  int play, setExtents, run, draw, stop;
};

inline std::vector<callRow_t> CinematicRows(const cinCalls_t &n) {
  comtest::Install().WriteBase("video/modtest.roq", RW_SolidFrameFilm(16, 16, {{255, 0, 0}, {0, 0, 255}}));
  static int handle;
  auto words = [] { return std::vector<intptr_t>{handle}; };
  return {
      {n.play, Words({W("modtest.roq"), 0, 0, 64, 64, CIN_hold}),
       [](intptr_t r) {
         handle = (int)r;
         ASSERT_GE(r, 0);
         EXPECT_EQ(CIN_FrameView(handle).status, FMV_PLAY);
       }},
      {n.setExtents, [] { return std::vector<intptr_t>{handle, 8, 8, 32, 48}; }, nullptr},
      {n.run, words, [](intptr_t r) { EXPECT_EQ(r, CIN_FrameView(handle).status); }},
      {n.draw, words, nullptr},
      {n.stop, words, [](intptr_t r) { EXPECT_EQ(r, FMV_EOF); }},
      {n.play, Words({W("missing.roq"), 0, 0, 64, 64, 0}), [](intptr_t r) { EXPECT_EQ(r, -1); }},
  };
}

// A script through the bot library's precompiler: a global define, a local
// one, unreading, the file and line, and freeing the handle.
struct pcCalls_t {
  int addDefine, load, free, read, fileAndLine, unread;
};

inline int pcHandle;
inline PCToken pcToken;

inline callRow_t ReadsToken(int readCall, const char *text) {
  return {readCall, [] { return std::vector<intptr_t>{pcHandle, W(&pcToken)}; },
          [text](intptr_t r) {
            EXPECT_EQ(r, 1);
            EXPECT_STREQ(pcToken.string, text);
          }};
}

inline callRow_t LoadsSource(int loadCall, const char *file) {
  return {loadCall, [file] { return std::vector<intptr_t>{W(file)}; },
          [](intptr_t r) {
            pcHandle = (int)r;
            EXPECT_GT(r, 0);
          }};
}

// file gets "#define SIZE 5\nmenu { SIZE MODTEST_GLOBAL }\n".
inline std::vector<callRow_t> PrecompilerRows(const pcCalls_t &n, const char *file) {
  comtest::Install().WriteBase(file, "#define SIZE 5\nmenu { SIZE MODTEST_GLOBAL }\n");
  static char name[128];
  static int line;
  static std::string expected;
  expected = file;
  auto handle = [] { return std::vector<intptr_t>{pcHandle}; };
  return {
      {n.addDefine, Words({W("MODTEST_GLOBAL 7")}), [](intptr_t r) { EXPECT_EQ(r, 1); }},
      LoadsSource(n.load, file),
      ReadsToken(n.read, "menu"),
      {n.unread, handle, nullptr},
      ReadsToken(n.read, "menu"),
      {n.fileAndLine, [] { return std::vector<intptr_t>{pcHandle, W(name), W(&line)}; },
       [](intptr_t r) {
         EXPECT_EQ(r, 1);
         EXPECT_EQ(name, expected);
         EXPECT_EQ(line, 2);
       }},
      ReadsToken(n.read, "{"),
      ReadsToken(n.read, "5"),
      ReadsToken(n.read, "7"),
      {n.free, handle, [](intptr_t r) { EXPECT_EQ(r, 1); }},
      {n.read, [] { return std::vector<intptr_t>{pcHandle, W(&pcToken)}; }, [](intptr_t r) { EXPECT_EQ(r, 0); }},
  };
}

// The sound calls both modules have, on the running sound system (started
// on the dummy driver by the caller): registration, a local sound, the
// background track with its fade and stop, the master fade (left at 0.25).
struct soundCalls_t {
  int registerSound, startLocal, startBackground, fadeStreaming, stopBackground, fadeAll;
};

inline intptr_t soundHandle;

inline int ChannelsPlaying(int entity, intptr_t h) {
  int n = 0;
  for (const channel_t &c : snd.channels) n += c.thesfx == &snd_sfx[h] && c.entnum == entity;
  return n;
}

inline std::vector<callRow_t> SoundRows(const soundCalls_t &n, const char *name) {
  sndtest::WriteWav(name, WW_Format{}, std::vector<int>(2205, 1000));
  static std::string expected;
  expected = name;
  return {
      {n.registerSound, Words({W(name), 0}),
       [](intptr_t r) {
         soundHandle = r;
         ASSERT_GT(r, 0);
         EXPECT_EQ(snd_sfx[r].soundName, expected);
       }},
      {n.startLocal, [] { return std::vector<intptr_t>{soundHandle, 0, 127}; },
       [](intptr_t) { EXPECT_EQ(ChannelsPlaying(snd.listenerNumber, soundHandle), 1); }},
      {n.startBackground, Words({W(name), W(name), 0}), [](intptr_t) { EXPECT_NE(snd.streams[0].file, 0); }},
      {n.fadeStreaming, Words({F(0.5f), 1000, 0}), [](intptr_t) { EXPECT_FLOAT_EQ(snd.streams[0].fadeTargetVol, 0.5f); }},
      {n.stopBackground, nullptr, [](intptr_t) { EXPECT_EQ(snd.streams[0].kill, 1); }},
      {n.fadeAll, Words({F(0.25f), 0, 0}), [](intptr_t) { EXPECT_FLOAT_EQ(snd.volCurrent, 0.25f); }},
  };
}

// A renderer call: its words, what the recording renderer logs and answers.
struct rendererRow_t {
  int number;
  std::vector<intptr_t> words;
  const char *logged;
  intptr_t answer;
};

// Each row reaches its slot of the recording renderer; without a renderer
// every call does nothing and answers 0.
inline void RunRendererRows(const std::vector<rendererRow_t> &rows) {
  const refexport_t saved = re;
  re = RecordingRenderer();
  for (const rendererRow_t &r : rows) {
    SCOPED_TRACE("call " + std::to_string(r.number));
    g_log.clear();
    EXPECT_EQ(Call(r.number, r.words), r.answer);
    EXPECT_EQ(g_log, std::vector<std::string>{r.logged});
  }
  re = refexport_t{};
  g_log.clear();
  char buf[64] = {};
  for (const rendererRow_t &r : rows) EXPECT_EQ(Sys(r.number, W(buf), W(buf), W(buf)), 0) << r.number;
  EXPECT_TRUE(g_log.empty());
  re = saved;
}

}  // namespace modtest
