/*
 * Runs the dedicated server as a child process and talks to it through its pipes. Start fills the
 * install first, then launches the server with variables and commands placed ahead of the map, and
 * finally reads the port back from the console because it is not known beforehand. After that,
 * typed lines go to the child's input and the waiting calls read its output. Quit ends the
 * process, and the destructor does so when a test has not.
 */
#include "support/sv_net_server.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TestServer::~TestServer() {
  // This runs before the members are destroyed, so the server has been told to quit before its
  // install tree is removed.
  if (running_) Quit();
}

void InstallGameContent(TempInstall &install) {
  // Errors land in ec and are dropped, so calling this again on an install that already has the
  // links does not throw.
  std::error_code ec;
  const std::string game = install.Base() + "/qzmain";
  fs::create_symlink(std::string(VUMA_MODULE_DIR) + "/qzmain/xvgame_mp_x64.dll",
                     game + "/xvgame_mp_x64.dll", ec);
  fs::create_symlink(std::string(VUMA_SAMPLE_CONTENT_DIR) + "/qzmain/pak0.pk3", game + "/pak0.pk3", ec);
}

bool TestServer::Start(const TestServerSetup &setup) {
  InstallGameContent(install_);
  const std::string game = install_.Base() + "/qzmain";
  for (const auto &m : setup.maps) {
    fs::create_directories(game + "/maps");
    std::ofstream f(game + "/maps/" + m.first + ".bsp", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(m.second.data()), static_cast<std::streamsize>(m.second.size()));
  }

  ProcessOptions opt;
  opt.args = install_.PathArgs();
  opt.args.insert(opt.args.end(), {"+set", "net_port", "0", "+set", "sv_pure", "0"});
  for (const auto &c : setup.cvars) opt.args.insert(opt.args.end(), {"+set", c.first, c.second});
  for (const auto &words : setup.commands) {
    // Only the first word gets the plus sign: {"sets", "key", "value"} becomes the arguments
    // "+sets", "key", "value".
    for (size_t i = 0; i < words.size(); i++) opt.args.push_back(i ? words[i] : "+" + words[i]);
  }
  if (!setup.map.empty()) opt.args.insert(opt.args.end(), {"+map", setup.map});
  opt.cwd = install_.Root();
  opt.closeStdin = false;
  AddHeadlessEnv(opt);
  opt.setEnv.insert(opt.setEnv.end(), setup.env.begin(), setup.env.end());
  if (!child_.Start(VUMA_DEDSERVER_PATH, opt)) return false;
  // Set as soon as the process exists, so the destructor still ends it when one of the checks
  // below makes Start return false.
  running_ = true;
  if (!child_.WaitForOutput("Working directory: ", 60000)) return false;

  // atoi turns an empty or non-numeric answer into 0, which the next line treats as a failed
  // start.
  port_ = static_cast<uint16_t>(atoi(CvarValue("net_port").c_str()));
  if (!port_) return false;
  return setup.map.empty() || CvarValue("sv_running") == "1";
}

void TestServer::Type(const std::string &line) { child_.WriteStdin(line + "\n"); }

// Text no output holds, so that waiting for it just reads for a while.
static const char kNever[] = "\x01\x02never\x03";

void TestServer::Drain(int ms) { child_.WaitForOutput(kNever, ms); }

bool TestServer::WaitForOutput(const std::string &text, int timeoutMs, size_t from) {
  return child_.WaitForOutput(text, timeoutMs, false, from);
}

std::string TestServer::CvarValue(const std::string &name, int timeoutMs) {
  return ConsoleCvarValue(child_, name, timeoutMs);
}

ProcessResult TestServer::Quit() {
  // Cleared first so that the destructor does not send a second "quit".
  running_ = false;
  Type("quit");
  return child_.Wait(30000);
}
