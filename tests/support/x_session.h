// Input and pictures through the X server, as a user gives and sees them:
// xdotool's key presses, typing and pointer motion (XTest) into the window
// that has the focus, and ImageMagick's "import" of a window's picture as
// the X server holds it.
#pragma once

#include <string>
#include <vector>

#include "support/game_scene.h"

namespace scene {

class XSession {
 public:
  explicit XSession(const std::string &display) : display_(display) {}

  // The mapped window of the process, waiting until there is one; "" when
  // none came.
  std::string WindowOf(int pid);
  // Gives the window the keyboard focus (there is no window manager) and
  // waits until it has it.
  bool Focus(const std::string &window);
  // Gives the keyboard to the first mapped window whose name matches the
  // pattern, waiting until there is one.
  bool FocusNamed(const std::string &pattern);
  bool Move(const std::string &window, int x, int y);
  // Key names as xdotool knows them ("t", "Return", "F11").
  bool Key(const std::string &key) { return Run({"key", key}); }
  bool KeyDown(const std::string &key) { return Run({"keydown", key}); }
  bool KeyUp(const std::string &key) { return Run({"keyup", key}); }
  bool Type(const std::string &text) { return Run({"type", "--delay", "30", text}); }
  // Pointer motion relative to where it is, and a click of a button (1 left).
  bool MoveMouse(int dx, int dy);
  bool Click(int button) { return Run({"click", std::to_string(button)}); }
  // The window's picture; false when it cannot be read.
  bool Capture(const std::string &window, Picture *out);

 private:
  bool Run(const std::vector<std::string> &args, std::string *out = nullptr);
  std::string display_;
};

}  // namespace scene
