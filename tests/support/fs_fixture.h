// Helpers for tests that run the file system: engine start-up once per
// process, temporary base/home/cd trees, pk3 files written by minizip's zip
// writer or by python3's zipfile, printed-text capture and the search order.
#pragma once

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/fs_local.h"
#include "core/memory.h"
#include "platform/sys.h"
#include "support/core_start.h"
#include "support/core_text_support.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fstest {

// The engine core with a 24 MB zone and an 8 MB hunk, and the spaced clock.
inline void Boot() {
  static bool done = false;
  if (done) return;
  done = true;
  Sys_SetClock(coretest::SpacedClock);
  coretest::StartCore(24, 8);
}

// A temporary tree with base/, home/ and cd/ roots, removed with the object.
struct Tree {
  std::string root, base, home, cd;

  Tree() {
    char pattern[] = "/tmp/vuma_fs_XXXXXX";
    root = mkdtemp(pattern);
    base = root + "/base";
    home = root + "/home";
    cd = root + "/cd";
    std::filesystem::create_directories(base);
  }
  ~Tree() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  Tree(const Tree &) = delete;
  Tree &operator=(const Tree &) = delete;

  // path is relative to root ("base/qzmain/default.cfg").
  std::string Write(const std::string &path, const std::string &data) const {
    std::string full = root + "/" + path;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary | std::ios::trunc) << data;
    return full;
  }
  std::string Read(const std::string &path) const {
    std::ifstream in(root + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string &path) const {
    std::error_code ec;
    return std::filesystem::exists(root + "/" + path, ec);
  }
  std::string Mkdir(const std::string &path) const {
    std::filesystem::create_directories(root + "/" + path);
    return root + "/" + path;
  }
};

struct ZipItem {
  std::string name;
  std::string data;
  bool deflate = true;
};

// Writes a zip with minizip's writer; entries in the given order.
inline bool WriteZip(const std::string &path, const std::vector<ZipItem> &items) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return false;
  for (const ZipItem &it : items) {
    zip_fileinfo zi;
    memset(&zi, 0, sizeof(zi));
    if (zipOpenNewFileInZip64(zf, it.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                              it.deflate ? Z_DEFLATED : 0, it.deflate ? 9 : 0, 0) != ZIP_OK)
      return false;
    if (!it.data.empty() &&
        zipWriteInFileInZip(zf, it.data.data(), (unsigned)it.data.size()) != ZIP_OK)
      return false;
    zipCloseFileInZip(zf);
  }
  return zipClose(zf, nullptr) == ZIP_OK;
}

// Writes a zip with python3's zipfile module (ZIP_STORED or ZIP_DEFLATED).
inline bool WriteZipPython(const std::string &path, const std::vector<ZipItem> &items) {
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(path).parent_path());
  char pattern[] = "/tmp/vuma_fs_py_XXXXXX";
  std::string stage = mkdtemp(pattern);
  std::ostringstream py;
  py << "import zipfile\n"
     << "z = zipfile.ZipFile(r'''" << path << "''', 'w')\n";
  for (size_t i = 0; i < items.size(); i++) {
    std::string src = stage + "/" + std::to_string(i);
    std::ofstream(src, std::ios::binary) << items[i].data;
    py << "z.write(r'''" << src << "''', r'''" << items[i].name << "''', zipfile."
       << (items[i].deflate ? "ZIP_DEFLATED" : "ZIP_STORED") << ")\n";
  }
  py << "z.close()\n";
  std::ofstream(stage + "/make.py") << py.str();
  int rc = std::system(("/usr/bin/python3 '" + stage + "/make.py'").c_str());
  std::error_code ec;
  fs::remove_all(stage, ec);
  return rc == 0;
}

// Collects everything Com_Print prints while alive; End() ends the capture
// (once) and returns the text.
struct Capture : coretest::PrintCapture {
  const std::string &End() { return Text(); }
};

struct Roots {
  std::string base, home, cd, game, basegame;
};

// Sets the root and folder cvars and starts the search path.
inline void Start(const Roots &r) {
  Boot();
  Cvar_ForceSet("fs_basepath", r.base.c_str());
  Cvar_ForceSet("fs_homepath", r.home.empty() ? r.base.c_str() : r.home.c_str());
  Cvar_ForceSet("fs_cdpath", r.cd.c_str());
  Cvar_ForceSet("fs_game", r.game.c_str());
  Cvar_ForceSet("fs_basegame", r.basegame.c_str());
  Cvar_ForceSet("fs_copyfiles", "0");
  Cvar_ForceSet("fs_buildpath", "");
  Cvar_ForceSet("fs_debug", "0");
  Capture quiet;
  FS_Startup(BASEGAME);
}

inline void Start(const Tree &t) { Start(Roots{t.base, "", "", "", ""}); }

// Closes every handle, clears the pure lists and shuts the search path down,
// leaving the file system as a fresh process has it.
inline void Stop() {
  Capture quiet;
  if (FS_Initialized()) {
    FS_PureServerSetLoadedPaks("", "");
    FS_PureServerSetReferencedPaks("", "");
  }
  for (int i = 1; i < MAX_FILE_HANDLES; i++)
    if (fsh[i].o || fsh[i].archive || fsh[i].reader) FS_FCloseFile(i);
  if (FS_Initialized()) FS_Shutdown(0);
  fs_fakeChkSum = 0;
  fs_checksumFeed = 0;
  fs_packFiles = 0;
  fs_reordered = 0;
  fs_loadStack = 0;
  fs_gamedir[0] = 0;
}

// The search order as the path command prints it: one line per entry.
inline std::vector<std::string> SearchOrder() {
  Capture cap;
  FS_Path_f();
  std::istringstream in(cap.End());
  std::vector<std::string> out;
  std::string line;
  std::getline(in, line);  // "Current search path:"
  while (std::getline(in, line) && !line.empty()) {
    if (line.rfind("    ", 0) == 0) continue;  // pure-list notes
    size_t paren = line.find(" (");
    out.push_back(paren == std::string::npos ? line : line.substr(0, paren));
  }
  return out;
}

// Whole file through the search path as a string ("<missing>" when absent).
inline std::string ReadAll(const char *name) {
  void *buf = nullptr;
  int len = FS_ReadFile(name, &buf);
  if (len < 0) return "<missing>";
  std::string s((const char *)buf, (size_t)len);
  FS_FreeFile(buf);
  return s;
}

// The pak checksum computed independently: MD4 fold over the little-endian
// CRC-32 values of the non-empty entries, in archive order.
inline std::string CrcBytes(const std::vector<std::string> &contents) {
  std::string bytes;
  for (const std::string &c : contents) {
    if (c.empty()) continue;
    uint32_t crc = (uint32_t)crc32(0L, (const Bytef *)c.data(), (uInt)c.size());
    for (int i = 0; i < 4; i++) bytes += (char)((crc >> (8 * i)) & 0xff);
  }
  return bytes;
}

// Test fixture base: every test gets a fresh tree holding
// base/qzmain/default.cfg, and a stopped file system afterwards.
class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Boot();
    tree.Write("base/qzmain/default.cfg", "// defaults\n");
  }
  void TearDown() override { Stop(); }
  Tree tree;
};

}  // namespace fstest
