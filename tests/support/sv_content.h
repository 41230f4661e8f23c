// What the server tests install (the sample map archive, the stand-in server
// game, mod archives of an exact size) and a dedserver process to run on it.
#pragma once

#include "process.h"
#include "temp_install.h"
#include "tools/pk3writer/pk3writer.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace svcontent {

// A valid pk3 of exactly total bytes (at least 122): one stored entry whose
// bytes run through every value, varied by seed.
inline std::string Pk3OfSize(size_t total, unsigned seed = 1) {
  const std::string name = "data.bin";
  size_t overhead = 98 + 2 * name.size();
  std::string data;
  size_t n = total > overhead ? total - overhead : 0;
  data.reserve(n);
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    data += (char)((x >> 16) & 0xff);
  }
  return PW_Build({PW_Entry{name, data}});
}

inline void WriteFile(const std::string &path, const std::string &bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Copies the sample content's pak0.pk3 (map "rooms") and the stand-in
// server game into a game folder.
inline void InstallSample(const std::string &gameDir) {
  namespace fs = std::filesystem;
  fs::create_directories(gameDir);
  fs::copy_file(std::string(VUMA_SAMPLE_CONTENT_DIR) + "/qzmain/pak0.pk3", gameDir + "/pak0.pk3",
                fs::copy_options::overwrite_existing);
  fs::copy_file(std::string(VUMA_MODULE_DIR) + "/qzmain/xvgame_mp_x64.dll",
                gameDir + "/xvgame_mp_x64.dll", fs::copy_options::overwrite_existing);
}

}  // namespace svcontent

// ------------------------------------------------------- dedserver process

namespace svcontent {

// dedserver on an install, its console on standard input and output.
class DedServer {
 public:
  ~DedServer() { Quit(); }

  // Starts with the install's paths, a port the system picks (no other
  // test can hold it) and the arguments; true once start-up has ended and
  // the port is known.
  bool Start(const TempInstall &inst, const std::vector<std::string> &args) {
    ProcessOptions opt;
    opt.args = inst.PathArgs();
    opt.args.insert(opt.args.end(), {"+set", "net_port", "0"});
    opt.args.insert(opt.args.end(), args.begin(), args.end());
    opt.cwd = inst.Root();
    opt.closeStdin = false;
    AddHeadlessEnv(opt);
    if (!child_.Start(VUMA_DEDSERVER_PATH, opt)) return false;
    running_ = true;
    if (!WaitFor("Working directory: ", 60000)) return false;
    port_ = (uint16_t)atoi(ConsoleCvarValue(child_, "net_port", 15000).c_str());
    return port_ != 0;
  }

  uint16_t Port() const { return port_; }
  const std::string &Out() const { return child_.Out(); }
  // The output printed since the mark.
  std::string Since() const { return child_.Out().substr(mark_); }

  // Later waits look only at output printed from now on.
  void Mark() {
    Pump();
    mark_ = child_.Out().size();
  }
  // Types a console line (marking the output first).
  void Type(const std::string &line) {
    Mark();
    child_.WriteStdin(line + "\n");
  }
  // Waits for text in the output since the mark.
  bool WaitFor(const std::string &text, int timeoutMs = 15000) {
    for (int waited = 0;; waited += 20) {
      if (child_.Out().find(text, mark_) != std::string::npos) return true;
      if (waited >= timeoutMs || !child_.Running()) return false;
      child_.WaitForOutput("\x01", 20);
    }
  }
  // Reads what the server printed so far (its pipe never fills up).
  void Pump() { child_.WaitForOutput("\x01", 1); }

  ProcessResult Quit() {
    if (!running_) return result_;
    running_ = false;
    child_.WriteStdin("quit\n");
    result_ = child_.Wait(60000);
    return result_;
  }

 private:
  ChildProcess child_;
  ProcessResult result_;
  uint16_t port_ = 0;
  size_t mark_ = 0;
  bool running_ = false;
};

}  // namespace svcontent
