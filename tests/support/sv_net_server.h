// A dedserver process for the network tests: a temporary install with the
// stand-in server game, the sample content and any maps a test writes, a
// port the system picks, and console lines typed on its standard input.
#pragma once

#include "support/process.h"
#include "support/temp_install.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Links the stand-in server game and the sample content into the install's
// base game folder.
void InstallGameContent(TempInstall &install);

struct TestServerSetup {
  std::string map = "rooms";  // started with "map"; empty: no map
  // Console variables set on the command line, before the map starts.
  std::vector<std::pair<std::string, std::string>> cvars;
  // Further command-line commands before the map, each as its words
  // (for example {"sets", "key", "value"}).
  std::vector<std::vector<std::string>> commands;
  // Map files written as maps/<name>.bsp into the install.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> maps;
  // Environment set over the headless one (for example a video driver).
  std::vector<std::pair<std::string, std::string>> env;
};

class TestServer {
 public:
  TestServer() = default;
  ~TestServer();  // quits the server when it still runs
  TestServer(const TestServer &) = delete;
  TestServer &operator=(const TestServer &) = delete;

  // Starts dedserver and waits until the map runs and the port is known.
  bool Start(const TestServerSetup &setup = TestServerSetup());
  uint16_t Port() const { return port_; }
  int Pid() const { return child_.Pid(); }
  TempInstall &Install() { return install_; }

  // Types a console line.
  void Type(const std::string &line);
  // Waits for text in standard output after the position given (default:
  // anywhere); true when it came.
  bool WaitForOutput(const std::string &text, int timeoutMs = 5000, size_t from = 0);
  // Reads the server's output for about ms (keeps its pipe from filling up
  // while a test talks to it over the network).
  void Drain(int ms = 1);
  // Where new output begins now.
  size_t Mark() const { return child_.Out().size(); }
  const std::string &Out() const { return child_.Out(); }
  // The value the console shows for a cvar ("" when it cannot be read).
  std::string CvarValue(const std::string &name, int timeoutMs = 5000);
  // "quit", and the exit.
  ProcessResult Quit();

 private:
  TempInstall install_;
  ChildProcess child_;
  uint16_t port_ = 0;
  bool running_ = false;
};
