// A temporary install tree: a base folder and a home folder, each with the
// game folder "qzmain", removed again at the end of the test.
#pragma once

#include <string>
#include <vector>

class TempInstall {
 public:
  TempInstall();
  // Adopts the tree another process made under root; it is never removed here.
  explicit TempInstall(const std::string &root);
  ~TempInstall();  // removes the whole tree
  TempInstall(const TempInstall &) = delete;
  TempInstall &operator=(const TempInstall &) = delete;

  const std::string &Root() const { return root_; }
  const std::string &Base() const { return base_; }  // fs_basepath
  const std::string &Home() const { return home_; }  // fs_homepath

  // rel is relative to the game folder (default "qzmain"); folders are made.
  void WriteBase(const std::string &rel, const std::string &text, const std::string &game = "qzmain");
  void WriteHome(const std::string &rel, const std::string &text, const std::string &game = "qzmain");
  std::string ReadHome(const std::string &rel, const std::string &game = "qzmain") const;
  bool HomeExists(const std::string &rel, const std::string &game = "qzmain") const;
  std::string HomePath(const std::string &rel, const std::string &game = "qzmain") const;

  // "+set fs_basepath <base> +set fs_homepath <home>" as program arguments.
  std::vector<std::string> PathArgs() const;
  // The same as one engine command line.
  std::string PathCommandLine() const;

 private:
  std::string root_, base_, home_;
  int owner_;  // only the creating process removes the tree (not forked children); -1 adopted
};

// Links the stand-in client-side modules (ui, cgame) into the base game
// folder: a client does not start without its user interface.
void InstallClientModules(TempInstall &install);

// Writes a file, making its folders.
void WriteTextFile(const std::string &path, const std::string &text);
// The whole file, or "" when it cannot be read.
std::string ReadTextFile(const std::string &path);
// Copies the built sample content's archive into the install's base game
// folder; false when it is not built.
bool InstallSamplePak(TempInstall &install);
