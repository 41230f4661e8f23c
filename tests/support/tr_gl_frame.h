// One frame of a scene through the renderer's front end on real GL, the
// picture read back before the frame ends: for the GL tests that render
// views as the client game does.
#pragma once

#include <glad/gl.h>

#include <cstring>
#include <functional>
#include <vector>

#include "interfaces/ref_api.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_tess.h"

namespace reftest {

// A 320 x 240 view, 90 degrees wide, from (x y z) looking along +x.
inline refView_t ViewAlongX(float x, float y, float z) {
  refView_t view;
  memset(&view, 0, sizeof(view));
  view.width = 320;
  view.height = 240;
  view.fov_x = 90;
  view.fov_y = 73.739795f;
  view.vieworg[0] = x, view.vieworg[1] = y, view.vieworg[2] = z;
  for (int k = 0; k < 3; k++) view.viewaxis[k][k] = 1;
  return view;
}

// Clears the picture to black and the scene, lets addToScene fill it, renders
// view and returns its view.width x view.height RGBA pixels (bottom row first).
inline std::vector<unsigned char> RenderFrame(const refexport_t &re, const refView_t &view,
                                              const std::function<void()> &addToScene = {}) {
  re.BeginFrame(0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  re.ClearScene();
  if (addToScene) addToScene();
  re.RenderScene(&view);
  R_FlushCommandList();
  if (tess.numIndexes) RB_EndSurface();
  std::vector<unsigned char> px((size_t)view.width * view.height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, view.width, view.height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  re.EndFrame(nullptr, nullptr);
  return px;
}

}  // namespace reftest
