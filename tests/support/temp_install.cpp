/*
 * Creates a throwaway install tree on disk and offers helpers to fill and inspect it. The default
 * constructor makes a uniquely named root with base and home folders, and the write and read
 * methods build their paths below those two. The process id stored at construction decides whether
 * the destructor deletes the tree. PathArgs and PathCommandLine hand the same two folders to an
 * engine, as separate words or as one string.
 */
#include "temp_install.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

void WriteTextFile(const std::string &path, const std::string &text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

std::string ReadTextFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "";
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool InstallSamplePak(TempInstall &install) {
  const std::string pak = ReadTextFile(std::string(VUMA_SAMPLE_CONTENT_DIR) + "/qzmain/pak0.pk3");
  // An archive that is missing and one that is empty look the same here, because ReadTextFile
  // returns "" for both.
  if (pak.empty()) return false;
  install.WriteBase("pak0.pk3", pak);
  return true;
}

TempInstall::TempInstall() : owner_((int)getpid()) {
  std::string tmpl = (fs::temp_directory_path() / "vuma-install-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
  char *made = mkdtemp(&tmpl[0]);
  root_ = made ? made : tmpl;
  base_ = root_ + "/base";
  home_ = root_ + "/home";
  fs::create_directories(base_ + "/qzmain");
  fs::create_directories(home_ + "/qzmain");
}

// Makes no folders. An owner of -1 never equals a process id, so the destructor leaves the tree to
// the process that made it.
TempInstall::TempInstall(const std::string &root)
    : root_(root), base_(root + "/base"), home_(root + "/home"), owner_(-1) {}

TempInstall::~TempInstall() {
  // A forked child holds a copy of this object with the parent's id in owner_; without this check
  // its exit could delete the tree under the running parent.
  if ((int)getpid() != owner_) return;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TempInstall::WriteBase(const std::string &rel, const std::string &text, const std::string &game) {
  WriteTextFile(base_ + "/" + game + "/" + rel, text);
}

void TempInstall::WriteHome(const std::string &rel, const std::string &text, const std::string &game) {
  WriteTextFile(HomePath(rel, game), text);
}

std::string TempInstall::HomePath(const std::string &rel, const std::string &game) const {
  return home_ + "/" + game + "/" + rel;
}

std::string TempInstall::ReadHome(const std::string &rel, const std::string &game) const {
  return ReadTextFile(HomePath(rel, game));
}

bool TempInstall::HomeExists(const std::string &rel, const std::string &game) const {
  return fs::exists(HomePath(rel, game));
}

std::vector<std::string> TempInstall::PathArgs() const {
  return {"+set", "fs_basepath", base_, "+set", "fs_homepath", home_};
}

std::string TempInstall::PathCommandLine() const {
  return "+set fs_basepath " + base_ + " +set fs_homepath " + home_;
}

void InstallClientModules(TempInstall &install) {
  for (const char *module : {"ui", "cgame"}) {
    const std::string file = std::string(module) + "_mp_x64.dll";
    std::error_code ec;
    fs::create_symlink(std::string(VUMA_MODULE_DIR) + "/qzmain/" + file,
                       install.Base() + "/qzmain/" + file, ec);
  }
}
