// Standard input replaced by a pipe for the lifetime of the object, so a
// test can type lines (or end the input) for code that reads file 0.
#pragma once

#include <unistd.h>

#include <string>

class StdinPipe {
 public:
  StdinPipe() {
    int fds[2];
    ok_ = pipe(fds) == 0;
    if (!ok_) return;
    saved_ = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    write_ = fds[1];
  }
  ~StdinPipe() {
    if (!ok_) return;
    Close();
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  StdinPipe(const StdinPipe &) = delete;
  StdinPipe &operator=(const StdinPipe &) = delete;

  bool Ok() const { return ok_; }
  bool Write(const std::string &text) { return write(write_, text.data(), text.size()) == (ssize_t)text.size(); }
  // End of input.
  void Close() {
    if (write_ >= 0) close(write_);
    write_ = -1;
  }

 private:
  bool ok_ = false;
  int saved_ = -1, write_ = -1;
};
