// The client's next frame read back from the real renderer: the renderer's
// EndFrame is wrapped for one SCR_UpdateScreen, the pixels kept for checks.
#pragma once

#include <glad/gl.h>

#include <vector>

#include "client/cl_console.h"
#include "client/client.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_tess.h"

namespace cltest {

struct frame_t {
  std::vector<unsigned char> pixels;  // RGBA, bottom row first
  int width = 0, height = 0;
};

struct rgb_t {
  int r, g, b;
};

inline frame_t &CapturedFrame() {
  static frame_t frame;
  return frame;
}

inline void (*&RealEndFrame())(int *, int *) {
  static void (*real)(int *, int *);
  return real;
}

// Reads the frame back before the renderer ends it.
inline void CapturingEndFrame(int *front, int *back) {
  R_FlushCommandList();
  RB_EndSurface();
  frame_t &f = CapturedFrame();
  f.width = cls.glconfig.vidWidth;
  f.height = cls.glconfig.vidHeight;
  f.pixels.assign((size_t)f.width * f.height * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, f.pixels.data());
  RealEndFrame()(front, back);
}

// Disconnected without a menu: the console covers the screen.
inline void OpenFullConsole() {
  cls.state = CLS_DISCONNECTED;
  cls.keyCatchers = 0;
  Con_CheckResize();
}

// Draws one screen and returns its pixels.
inline const frame_t &CaptureScreen() {
  CapturedFrame() = frame_t();
  RealEndFrame() = re.EndFrame;
  re.EndFrame = CapturingEndFrame;
  SCR_UpdateScreen();
  re.EndFrame = RealEndFrame();
  return CapturedFrame();
}

// y counts from the top, as the console places its rows.
inline rgb_t PixelAt(const frame_t &f, int x, int y) {
  const unsigned char *p = &f.pixels[((size_t)(f.height - 1 - y) * f.width + x) * 4];
  return {p[0], p[1], p[2]};
}

}  // namespace cltest
