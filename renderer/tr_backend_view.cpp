// Projection set-up for 2D and for views, and the view-surfaces walk.
#include <glad/gl.h>

#include <cstring>

#include "core/cvar.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"

namespace {

void RB_LoadModelView(const float *m) {
  if (glExtConfig.glPath == GLPATH_GLSL) {
    modelViewStack.Load(m);
    uniformCache.SetMatrix(uniformCache.modelView, modelViewStack.Current());
    uniformCache.Apply();
  } else {
    glLoadMatrixf(m);
  }
}

}  // namespace

void RB_Begin2D(void) {
  backEnd.projection2D = 1;
  const int width = glConfig.vidWidth, height = glConfig.vidHeight;
  glViewport(0, 0, width, height);
  glScissor(0, 0, width, height);
  if (glExtConfig.glPath == GLPATH_GLSL) {
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float ortho[16] = {};
    ortho[0] = 2.0f / width;
    ortho[5] = -2.0f / height;
    ortho[10] = -2;
    ortho[12] = -1;
    ortho[13] = 1;
    ortho[14] = -1;
    ortho[15] = 1;
    modelViewStack.Load(identity);
    projectionStack.Load(ortho);
    uniformCache.SetMatrix(uniformCache.modelView, modelViewStack.Current());
    uniformCache.SetMatrix(uniformCache.projection, projectionStack.Current());
    uniformCache.Apply();
  } else {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  GL_State(GLSTATE_NO_DEPTH_TEST | GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_CLIP_PLANE0);
  backEnd.refdef.view.time = ri.Milliseconds();
  backEnd.refdef.floatTime = backEnd.refdef.view.time * 0.001f;
}

void RB_BeginView(void) {
  if (r_finish->integer == 1 && !glCache.finishCalled) {
    glFinish();
    glCache.finishCalled = 1;
  }
  if (r_finish->integer == 0) glCache.finishCalled = 1;

  backEnd.projection2D = 0;
  const viewParams_t &vp = backEnd.viewParms;
  if (glExtConfig.glPath == GLPATH_GLSL) {
    projectionStack.Load(vp.projectionMatrix);
    uniformCache.SetMatrix(uniformCache.projection, projectionStack.Current());
    uniformCache.Apply();
  } else {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(vp.projectionMatrix);
    glMatrixMode(GL_MODELVIEW);
  }
  glViewport(vp.viewportX, vp.viewportY, vp.viewportWidth, vp.viewportHeight);
  glScissor(vp.viewportX, vp.viewportY, vp.viewportWidth, vp.viewportHeight);
  GL_State(GLSTATE_DEPTH_WRITE);

  // No world and no fog slots yet: the clear follows the view flags and
  // r_fastsky alone.
  const int flags = backEnd.refdef.view.rdflags;
  GLbitfield mask = GL_DEPTH_BUFFER_BIT;
  if (r_measureOverdraw->integer || cg_shadows->integer == 2) {
    mask |= GL_STENCIL_BUFFER_BIT;
  } else if (!(flags & RDF_NOWORLDMODEL) && r_fastsky->integer) {
    mask |= GL_COLOR_BUFFER_BIT;
    glClearColor(0.05f, 0.05f, 0.05f, 1);
  }
  if (flags & RDF_NOWORLDMODEL) mask &= ~GL_COLOR_BUFFER_BIT;
  if (mask) glClear(mask);

  if (flags & RDF_TIMEGREY) {
    const float grey = (backEnd.refdef.view.time & 0xFF) / 255.0f;
    glClearColor(grey, grey, grey, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    backEnd.timeGrey = 1;
    return;
  }
  backEnd.timeGrey = 0;
  glCache.faceCulling = -1;
  backEnd.skyRenderedThisView = 0;

  if (vp.isPortal) {
    const orientationr_t &o = vp.orientation;
    const float *n = vp.portalPlane.normal;
    const double plane[4] = {o.axis[0][0] * n[0] + o.axis[0][1] * n[1] + o.axis[0][2] * n[2],
                             o.axis[1][0] * n[0] + o.axis[1][1] * n[1] + o.axis[1][2] * n[2],
                             o.axis[2][0] * n[0] + o.axis[2][1] * n[1] + o.axis[2][2] * n[2],
                             o.origin[0] * n[0] + o.origin[1] * n[1] + o.origin[2] * n[2] -
                                 vp.portalPlane.dist};
    static const float flipMatrix[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    RB_LoadModelView(flipMatrix);
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
  } else {
    glDisable(GL_CLIP_PLANE0);
  }
}

void RB_DrawViewSurfaces(drawSurface_t *drawSurfs, int numDrawSurfs) {
  const float originalTime = backEnd.refdef.floatTime;
  RB_BeginView();
  backEnd.numSurfaces += numDrawSurfs;
  // Entity orientations come with scene rendering; until then every
  // surface is drawn as the world entity's, in the world's frame.
  backEnd.currentEntity = &backEnd.worldEntity;
  backEnd.orientation = backEnd.viewParms.world;
  RB_LoadModelView(backEnd.orientation.modelMatrix);
  uint32_t lastSort = 0xFFFFFFFFu;
  int lastShader = -1, lastFog = -1;
  for (int i = 0; i < numDrawSurfs; i++) {
    const uint32_t sort = drawSurfs[i].sort;
    const int shaderIndex = (sort >> 18) & 0x1FFF;
    const int fog = (sort >> 2) & 0x1F;
    if (shaderIndex != lastShader || fog != lastFog || sort != lastSort) {
      if (shaderIndex != lastShader || fog != lastFog) {
        if (tess.shader) RB_EndSurface();
        RB_BeginSurface(shaderIndex < shaderReg.numShaders ? shaderReg.sortedShaders[shaderIndex]
                                                           : shaderReg.defaultShader,
                        fog);
        lastShader = shaderIndex;
        lastFog = fog;
      }
      lastSort = sort;
    }
    const int type = drawSurfs[i].surface ? *drawSurfs[i].surface : ST_BAD;
    rb_surfaceTable[type >= 0 && type < ST_NUM_SURFACE_TYPES ? type : ST_BAD](drawSurfs[i].surface);
  }
  if (tess.shader) RB_EndSurface();
  backEnd.refdef.floatTime = originalTime;
  RB_LoadModelView(backEnd.viewParms.world.modelMatrix);
}
