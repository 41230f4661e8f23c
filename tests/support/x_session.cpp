// xdotool and ImageMagick's import run as processes on the session's display.
#include "support/x_session.h"

#include "support/process.h"

#include <cstdio>

namespace scene {

// Reports a failed command with its arguments and error text on stderr, so callers can pass back a
// plain bool. The output is stored in out even when the command fails.
bool XSession::Run(const std::vector<std::string> &args, std::string *out) {
  ProcessOptions opt;
  opt.args = args;
  opt.setEnv = {{"DISPLAY", display_}};
  // The --sync searches wait until a window turns up, so the time limit is what ends them when
  // none does.
  opt.timeoutMs = 60000;
  const ProcessResult r = RunProcess("/usr/bin/xdotool", opt);
  if (out) *out = r.out;
  if (r.exitCode != 0) {
    std::string line;
    for (const std::string &a : args) line += " " + a;
    std::fprintf(stderr, "xdotool%s: exit %d: %s\n", line.c_str(), r.exitCode, r.err.c_str());
  }
  return r.exitCode == 0;
}

std::string XSession::WindowOf(int pid) {
  std::string out;
  if (!Run({"search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)}, &out)) return "";
  // The search prints one window id per line and the first is kept. Without a newline, find
  // returns npos and substr keeps the whole text.
  return out.substr(0, out.find('\n'));
}

bool XSession::Focus(const std::string &window) { return Run({"windowfocus", "--sync", window}); }

bool XSession::FocusNamed(const std::string &pattern) {
  // One xdotool call chains both commands; %1 stands for the first window the search found.
  return Run({"search", "--sync", "--onlyvisible", "--name", pattern, "windowfocus", "--sync", "%1"});
}

bool XSession::Move(const std::string &window, int x, int y) {
  return Run({"windowmove", "--sync", window, std::to_string(x), std::to_string(y)});
}

bool XSession::MoveMouse(int dx, int dy) {
  // The "--" ends option parsing, so a negative distance such as -5 is not taken for an option.
  return Run({"mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
}

namespace {

// A binary PPM ("P6 width height 255", then RGB rows top first).
bool ReadPpm(const std::string &data, Picture *out) {
  int width = 0, height = 0, maxValue = 0, headerLength = 0;
  // %n stores how many characters were read and is not counted in the result, hence 3 and not 4.
  if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &headerLength) != 3) return false;
  const size_t start = (size_t)headerLength + 1;  // one blank after the maximum
  // The header "P6 2 2 255" is 10 characters long, so pixels start at 11 and a 2 x 2 picture needs
  // at least 11 + 12 = 23 bytes.
  if (maxValue != 255 || width <= 0 || height <= 0 || data.size() < start + (size_t)width * height * 3) return false;
  out->width = width;
  out->height = height;
  out->rgb.assign(data.begin() + (long)start, data.begin() + (long)(start + (size_t)width * height * 3));
  return true;
}

}  // namespace

bool XSession::Capture(const std::string &window, Picture *out) {
  ProcessOptions opt;
  // "ppm:-" sends the picture to standard output, where r.out collects it; 8 bits per channel give
  // the maximum of 255 that ReadPpm insists on.
  opt.args = {"-window", window, "-depth", "8", "ppm:-"};
  opt.setEnv = {{"DISPLAY", display_}};
  const ProcessResult r = RunProcess("/usr/bin/import", opt);
  return r.exitCode == 0 && ReadPpm(r.out, out);
}

}  // namespace scene
