// Helpers for the tests of the command buffer and the cvars: the engine core
// started once per process, a temporary game
// folder with the file system on it, and a command that records its lines.
#pragma once

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "support/core_start.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cmdtest {

inline void Boot() {
  static bool done = false;
  if (done) return;
  done = true;
  coretest::StartCore(8);
  Cmd_AddCommand("writeconfig", Com_WriteConfig_f);  // registered by start-up
}

// A fresh folder under the system's temporary folder, removed at exit.
inline const std::string &TempRoot() {
  static std::string root = [] {
    char pattern[] = "/tmp/vuma_cmd_XXXXXX";
    std::string dir = mkdtemp(pattern);
    static std::string keep = dir;
    atexit([] { std::filesystem::remove_all(keep); });
    return dir;
  }();
  return root;
}

// Game folder "qzmain" of the temporary root; the file system starts on it
// (base and home path) the first time.
inline std::string GameDir() {
  static bool started = false;
  std::string game = TempRoot() + "/qzmain";
  if (!started) {
    started = true;
    Boot();
    std::filesystem::create_directories(game);
    std::ofstream(game + "/default.cfg") << "// defaults\n";
    Cvar_Get("fs_basepath", TempRoot().c_str(), CVF_INIT);
    Cvar_Get("fs_homepath", TempRoot().c_str(), CVF_INIT);
    Cvar_Get("fs_cdpath", "", CVF_INIT);
    FS_InitFilesystem();
  }
  return game;
}

inline void WriteGameFile(const std::string &name, const std::string &text) {
  std::string path = GameDir() + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadGameFile(const std::string &name) {
  std::ifstream in(GameDir() + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "rec" and "cpm" append their joined arguments to Recorded().
inline std::vector<std::string> &Recorded() {
  static std::vector<std::string> lines;
  return lines;
}
inline void Record_f() { Recorded().push_back(Cmd_ArgsJoined()); }
inline void RecordCpm_f() { Recorded().push_back("cpm:" + std::string(Cmd_ArgsJoined())); }

inline void InstallRecorder() {
  static bool done = false;
  if (!done) {
    done = true;
    Boot();
    Cmd_AddCommand("rec", Record_f);
    Cmd_AddCommand("cpm", RecordCpm_f);
  }
  Recorded().clear();
}

}  // namespace cmdtest
