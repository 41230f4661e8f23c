// Runs an engine program as a child process: arguments, environment, working
// folder, standard input, captured standard output and error, timeouts.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProcessOptions {
  std::vector<std::string> args;  // after the program path
  std::vector<std::pair<std::string, std::string>> setEnv;
  std::vector<std::string> unsetEnv;
  std::string cwd;        // empty: the test's own
  std::string stdinText;  // written at start; stdin stays open unless closeStdin
  bool closeStdin = true;
  int timeoutMs = 60000;  // Wait gives up (and kills the child) after this
};

struct ProcessResult {
  int exitCode = -1;  // -1 when the child did not exit normally
  int signal = 0;     // terminating signal, 0 when it exited
  bool timedOut = false;
  std::string out;
  std::string err;
};

// A running child. Output is collected while waiting. The child is killed
// when the thread that started it ends, however the test ends.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills a child that is still running
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  bool Start(const std::string &path, const ProcessOptions &options);
  bool Running() const { return pid_ > 0; }
  int Pid() const { return pid_; }

  void WriteStdin(const std::string &text);
  void CloseStdin();

  // Waits until standard output (or error, when fromErr) holds the text at
  // or after from; false when the child ends or the time runs out first.
  bool WaitForOutput(const std::string &text, int timeoutMs, bool fromErr = false, size_t from = 0);
  void Signal(int sig);
  // Reads output for at most waitMs and notes an exit; false once the child
  // has ended (Wait then returns its result at once).
  bool Alive(int waitMs);
  // Waits for the exit; on timeout the child is killed and timedOut is set.
  ProcessResult Wait(int timeoutMs);

  const std::string &Out() const { return result_.out; }
  const std::string &Err() const { return result_.err; }

 private:
  // Reads what is available for at most waitMs; false once both pipes closed.
  bool Pump(int waitMs);
  bool Reap(bool block);

  int pid_ = -1;
  int inFd_ = -1, outFd_ = -1, errFd_ = -1;
  ProcessResult result_;
};

// Starts, feeds stdinText, waits for the exit and returns everything.
ProcessResult RunProcess(const std::string &path, const ProcessOptions &options);

// Environment of an engine program without a display: no window, so the
// terminal is its console, and SDL's dummy audio.
void AddHeadlessEnv(ProcessOptions &options);

// Types the cvar's name on an engine program's standard input and returns the
// value its console shows ("name" is:"value"), or "" when no answer came
// in time.
std::string ConsoleCvarValue(ChildProcess &child, const std::string &name, int timeoutMs);

// Where a line holding text begins in out, or npos.
size_t FindLine(const std::string &out, const std::string &text, size_t from = 0);
