/*
 * Forks and executes a program with its standard streams on pipes, and gathers its output by
 * polling. Start sets up the pipes and the child; from then on output is read only inside Pump,
 * which WaitForOutput, Alive and Wait call in short slices and which appends to the shared
 * result_. Reap collects the exit status and clears pid_, so a positive pid_ means a child not yet
 * reaped. RunProcess and ConsoleCvarValue are built on these calls.
 */
#include "process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CloseFd(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  CloseFd(inFd_);
  CloseFd(outFd_);
  CloseFd(errFd_);
}

bool ChildProcess::Start(const std::string &path, const ProcessOptions &options) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return false;

  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The child dies with the test, even when the test ends without running
    // destructors (a crash, a kill on timeout). The signal is bound to the
    // forking thread; a test that ended before this line is caught by the
    // parent check.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    for (const auto &name : options.unsetEnv) unsetenv(name.c_str());
    for (const auto &kv : options.setEnv) setenv(kv.first.c_str(), kv.second.c_str(), 1);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const auto &a : options.args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // Reached only when execv fails. Start returns true in the parent all the same, so the caller
    // sees the failure as exit code 127.
    _exit(127);
  }

  pid_ = pid;
  // The parent drops the child's ends: while it held out[1] or err[1], read would never return 0
  // and Pump would never see the pipes close.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  inFd_ = in[1];
  outFd_ = out[0];
  errFd_ = err[0];
  // Pump reads until nothing is left, so its last read has to fail at once rather than block.
  fcntl(outFd_, F_SETFL, O_NONBLOCK);
  fcntl(errFd_, F_SETFL, O_NONBLOCK);
  // Applies to the whole process: writing to a child that has ended then fails with EPIPE, which
  // ends WriteStdin's loop, instead of killing the test.
  signal(SIGPIPE, SIG_IGN);

  if (!options.stdinText.empty()) WriteStdin(options.stdinText);
  if (options.closeStdin) CloseStdin();
  return true;
}

void ChildProcess::WriteStdin(const std::string &text) {
  size_t done = 0;
  while (inFd_ >= 0 && done < text.size()) {
    ssize_t n = write(inFd_, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += (size_t)n;
  }
}

void ChildProcess::CloseStdin() { CloseFd(inFd_); }

bool ChildProcess::Pump(int waitMs) {
  pollfd fds[2];
  int count = 0;
  if (outFd_ >= 0) fds[count++] = {outFd_, POLLIN, 0};
  if (errFd_ >= 0) fds[count++] = {errFd_, POLLIN, 0};
  if (!count) return false;
  if (poll(fds, count, waitMs) <= 0) return true;
  for (int i = 0; i < count; i++) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    int &fd = fds[i].fd == outFd_ ? outFd_ : errFd_;
    std::string &into = fds[i].fd == outFd_ ? result_.out : result_.err;
    char buf[4096];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof(buf));
      if (n > 0) {
        into.append(buf, (size_t)n);
        continue;
      }
      if (n == 0) CloseFd(fd);
      break;
    }
  }
  return outFd_ >= 0 || errFd_ >= 0;
}

bool ChildProcess::Reap(bool block) {
  if (pid_ <= 0) return true;
  int status = 0;
  pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r != pid_) return false;
  // The system may reuse a reaped pid; clearing it keeps Signal and the destructor from hitting
  // another process.
  pid_ = -1;
  if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  return true;
}

bool ChildProcess::WaitForOutput(const std::string &text, int timeoutMs, bool fromErr, size_t from) {
  int64_t end = NowMs() + timeoutMs;
  const std::string &where = fromErr ? result_.err : result_.out;
  for (;;) {
    if (where.find(text, from) != std::string::npos) return true;
    int64_t left = end - NowMs();
    if (left <= 0) return false;
    // Slices of at most 50 ms: with 120 ms left and a silent child the waits are about 50, 50 and
    // 20. The Pump that finds both pipes closed may also have added the text, hence one last
    // search.
    if (!Pump((int)(left < 50 ? left : 50))) return where.find(text, from) != std::string::npos;
  }
}

bool ChildProcess::Alive(int waitMs) {
  if (pid_ <= 0) return false;
  const bool open = Pump(waitMs);
  // Both pipes closed: the child is ending; collect its exit.
  Reap(!open);
  return pid_ > 0;
}

void ChildProcess::Signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

ProcessResult ChildProcess::Wait(int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  // A child can exit with output still in its pipes, so the loop goes on until both have been read
  // to their end.
  while (pid_ > 0 || outFd_ >= 0 || errFd_ >= 0) {
    if (NowMs() >= end) {
      result_.timedOut = true;
      if (pid_ > 0) kill(pid_, SIGKILL);
      Reap(true);
      while (Pump(0)) {
      }
      break;
    }
    bool open = Pump(20);
    Reap(false);
    if (!open && pid_ > 0) Reap(true);
  }
  return result_;
}

ProcessResult RunProcess(const std::string &path, const ProcessOptions &options) {
  ChildProcess child;
  if (!child.Start(path, options)) {
    ProcessResult r;
    r.err = "could not start " + path;
    return r;
  }
  return child.Wait(options.timeoutMs);
}

void AddHeadlessEnv(ProcessOptions &options) {
  options.unsetEnv.push_back("DISPLAY");
  options.unsetEnv.push_back("WAYLAND_DISPLAY");
  // A driver that cannot start without a display: no console window.
  options.setEnv.push_back({"SDL_VIDEODRIVER", "x11"});
  options.setEnv.push_back({"SDL_AUDIODRIVER", "dummy"});
}

std::string ConsoleCvarValue(ChildProcess &child, const std::string &name, int timeoutMs) {
  // The search starts at the present end of the output, so an answer already collected is not
  // taken again.
  const size_t from = child.Out().size();
  child.WriteStdin(name + "\n");
  const std::string head = "\"" + name + "\" is:\"";
  const std::string tail = "\"";
  if (!child.WaitForOutput(head, timeoutMs, false, from)) return "";
  // For the answer "rate" is:"25000" the head is 11 characters long, so at lands on the 2 and the
  // result is 25000.
  const size_t at = child.Out().find(head, from) + head.size();
  if (!child.WaitForOutput(tail, timeoutMs, false, at)) return "";
  return child.Out().substr(at, child.Out().find(tail, at) - at);
}

size_t FindLine(const std::string &out, const std::string &text, size_t from) {
  size_t at = out.find(text, from);
  if (at == std::string::npos) return at;
  // In "ab\ncd" the text "d" is found at 4 and the newline before it at 2, so the line begins at
  // 3.
  size_t start = out.rfind('\n', at);
  return start == std::string::npos ? 0 : start + 1;
}
