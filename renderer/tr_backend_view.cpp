// Projection set-up for 2D and for views, the view's clear, and the view-surfaces walk.
#include <glad/gl.h>

#include <cstring>

#include "core/cvar.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_flares.h"
#include "renderer/tr_fog.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_import.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_sky.h"
#include "renderer/tr_shadow.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"

namespace {

// Prepares GL for 2D or for a view and draws a view's sorted surfaces. RB_DrawViewSurfaces has
// RB_BeginView set the projection, clear the buffers and place the portal clip plane, then walks
// the surfaces, opening batches as the shader, fog or light state changes and loading a new matrix
// as the entity changes. Matrices go through the stacks and the uniform cache on the GLSL path,
// and through GL's own matrices otherwise. State is shared in backEnd, whose scene time is shifted
// per entity and put back at the end.
void RB_LoadModelView(const float *m) {
  if (glExtConfig.glPath == GLPATH_GLSL) {
    modelViewStack.Load(m);
    uniformCache.SetMatrix(uniformCache.modelView, modelViewStack.Current());
    uniformCache.Apply();
  } else {
    glLoadMatrixf(m);
  }
}

void ClearColor(const float *color) { glClearColor(color[0], color[1], color[2], 1); }

void ClearGrey(float v) { glClearColor(v, v, v, 1); }

// What a view clears besides depth, and to which colour: stencil for the
// stencil users, else colour by the world's global fog, the sky portal (its
// own view and the views that look into it), the fast sky and the fogs.
GLbitfield RB_ViewClearMask(int flags) {
  GLbitfield mask = GL_DEPTH_BUFFER_BIT;
  const fogSettings_t &portal = glFog.slots[FOG_PORTALVIEW];
  const fogSettings_t &current = glFog.slots[FOG_CURRENT];
  const bool currentFog = glFog.fogSlot > 0 && current.inUse;
  // Taken before any colour is chosen: stencil users clear depth and stencil and leave the colour
  // buffer as it is.
  if (r_measureOverdraw->integer || cg_shadows->integer == 2) return mask | GL_STENCIL_BUFFER_BIT;
  if (const shader_t *fog = R_GlobalFogShader()) {
    const float *c = fog->fogParms.color;
    // With an identityLight of 0.5, a fog channel of 0.8 clears to 0.4.
    const float light = tr.identityLight;
    glClearColor(light * c[0], light * c[1], light * c[2], 1);
    return mask | GL_COLOR_BUFFER_BIT;
  }
  if (R_SkyPortalExists()) {
    if (flags & RDF_SKYBOXPORTAL) {
      // Without a drawn sky or world the colour is cleared in any case, and the fogs only decide
      // to what: the portal fog first, then the current fog, then mid grey.
      if (r_fastsky->integer || (flags & RDF_NOWORLDMODEL)) {
        if (portal.inUse) {
          ClearColor(portal.color);
        } else if (currentFog) {
          ClearColor(current.color);
        } else {
          ClearGrey(0.5f);
        }
        return mask | GL_COLOR_BUFFER_BIT;
      }
      if (portal.inUse) {
        ClearColor(portal.color);
        // The clear colour is set either way, but the buffer is wiped only if the fog asks for it.
        if (portal.clearScreen) mask |= GL_COLOR_BUFFER_BIT;
      }
      return mask;
    }
    if (currentFog) {
      ClearColor(current.color);
      // With the flag only a linear fog clears the colour; without it the clear depends on
      // cg_skybox being off. If neither applies, the picture already in the buffer stays.
      const bool clear = (flags & RDF_LINEAR_FOG_CLEAR) ? current.mode == GL_LINEAR : !cg_skybox->integer;
      return clear ? mask | GL_COLOR_BUFFER_BIT : mask;
    }
    if (!cg_skybox->integer) {
      ClearGrey(0.5f);
      mask |= GL_COLOR_BUFFER_BIT;
    }
    return mask;
  }
  if (flags & RDF_NOWORLDMODEL) return mask;
  if (!r_fastsky->integer) {
    if (current.inUse) {
      ClearColor(current.color);
      if (current.clearScreen) mask |= GL_COLOR_BUFFER_BIT;
    }
    return mask;
  }
  if (current.inUse) {
    ClearColor(current.color);
  } else {
    ClearGrey(0.05f);
  }
  return mask | GL_COLOR_BUFFER_BIT;
}

}  // namespace

void RB_Begin2D(void) {
  backEnd.projection2D = 1;
  const int width = glConfig.vidWidth, height = glConfig.vidHeight;
  glViewport(0, 0, width, height);
  glScissor(0, 0, width, height);
  if (glExtConfig.glPath == GLPATH_GLSL) {
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The same matrix as the glOrtho call below, column by column. X runs from -1 to 1 across the
    // width, so 320 of 640 lands on 0; the negative y scale puts row 0 at the top.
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
    // Bottom is the height and top is 0, so y grows downwards in 2D coordinates.
    glOrtho(0, width, height, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  GL_State(GLSTATE_NO_DEPTH_TEST | GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_CLIP_PLANE0);
  // 2D shaders animate by the engine's clock, not by the time of the scene drawn before.
  backEnd.scene.time = ri.Milliseconds();
  backEnd.scene.timeSeconds = backEnd.scene.time * 0.001f;
}

void RB_BeginView(void) {
  // A value of 1 waits for GL once and records it; 0 sets the flag without waiting, which also
  // skips the wait in RB_SwapBuffers. Other values leave the wait to the swap.
  if (r_finish->integer == 1 && !glCache.finishCalled) {
    glFinish();
    glCache.finishCalled = 1;
  }
  if (r_finish->integer == 0) glCache.finishCalled = 1;

  backEnd.projection2D = 0;
  const viewParams_t &vp = backEnd.viewParams;
  if (glExtConfig.glPath == GLPATH_GLSL) {
    projectionStack.Load(vp.projection);
    uniformCache.SetMatrix(uniformCache.projection, projectionStack.Current());
    uniformCache.Apply();
  } else {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(vp.projection);
    glMatrixMode(GL_MODELVIEW);
  }
  glViewport(vp.viewX, vp.viewY, vp.viewWidth, vp.viewHeight);
  glScissor(vp.viewX, vp.viewY, vp.viewWidth, vp.viewHeight);
  GL_State(GLSTATE_DEPTH_WRITE);

  const int flags = backEnd.scene.rdflags;
  GLbitfield mask = RB_ViewClearMask(flags);
  // Overrides the mask's choice, so a view without a world, such as one drawn over a menu, keeps
  // the colours behind it while its depth is still cleared.
  if (flags & RDF_NOWORLDMODEL) mask &= ~GL_COLOR_BUFFER_BIT;
  if (mask) glClear(mask);

  if (flags & RDF_TIMEGREY) {
    // The low eight bits of the time make a grey ramp that repeats after 256 ms: time 300 gives 44
    // / 255, about 0.17.
    const float grey = (backEnd.scene.time & 0xFF) / 255.0f;
    glClearColor(grey, grey, grey, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    backEnd.timeGrey = 1;
    return;
  }
  backEnd.timeGrey = 0;
  // RB_Begin2D switches culling off directly in GL without recording it in glCache, so the
  // remembered mode no longer holds.
  glCache.faceCulling = -1;
  backEnd.skyRenderedThisView = 0;

  if (vp.throughPortal) {
    const localFrame_t &o = vp.eye;
    const float *n = vp.clipPlane.normal;
    // The portal plane in the eye's axes: the normal is projected on each axis, and the last term
    // is the eye's signed distance from the plane. GL keeps the points where the plane equation is
    // not negative.
    const double plane[4] = {o.axis[0][0] * n[0] + o.axis[0][1] * n[1] + o.axis[0][2] * n[2],
                             o.axis[1][0] * n[0] + o.axis[1][1] * n[1] + o.axis[1][2] * n[2],
                             o.axis[2][0] * n[0] + o.axis[2][1] * n[1] + o.axis[2][2] * n[2],
                             o.origin[0] * n[0] + o.origin[1] * n[1] + o.origin[2] * n[2] -
                                 vp.clipPlane.dist};
    // Turns the eye's axes into GL's: x (forward) becomes -z, y (left) becomes -x and z (up)
    // becomes y.
    static const float flipMatrix[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    RB_LoadModelView(flipMatrix);
    // GL moves the plane into eye space by its own model-view matrix, which
    // the programmable path leaves alone otherwise.
    if (glExtConfig.glPath == GLPATH_GLSL) {
      glMatrixMode(GL_MODELVIEW);
      glLoadMatrixf(flipMatrix);
    }
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
  } else {
    glDisable(GL_CLIP_PLANE0);
  }
}

void R_EntityOrientation(const sceneEntity_t *entity, const viewParams_t *view, localFrame_t *out) {
  R_SetEntityFrame(entity, view, out);
  // Subtracts from the running value, so the caller must reset the time between entities or their
  // offsets add up.
  backEnd.scene.timeSeconds -= entity->ref.shaderTimeOffset;
}

// Makes entity n of the view (WORLD_ENTITY_NUM: the world) current, with its
// frame, lights and depth range.
static void RB_SwitchEntity(int entityNum, float originalTime, int *depthHack) {
  // Starts again from the view's time: at 10 seconds, offsets of 2 and then 3 give 8 and 7, not 8
  // and 5.
  backEnd.scene.timeSeconds = originalTime;
  int hack = 0;
  // Numbers past the scene's entities fall back to the world, which keeps the index inside the
  // array.
  if (entityNum == WORLD_ENTITY_NUM || entityNum >= backEnd.scene.entityCount) {
    backEnd.currentEntity = &backEnd.worldEntity;
    backEnd.localFrame = backEnd.viewParams.worldFrame;
  } else {
    backEnd.currentEntity = &backEnd.scene.entities[entityNum];
    R_EntityOrientation(backEnd.currentEntity, &backEnd.viewParams, &backEnd.localFrame);
    hack = (backEnd.currentEntity->ref.renderfx & RF_DEPTHHACK) != 0;
  }
  // The lights are moved into the entity's space, so its frame must be set by now.
  R_LightsToLocal(backEnd.numDlights, backEnd.dlights, &backEnd.localFrame);
  RB_LoadModelView(backEnd.localFrame.modelView);
  if (hack != *depthHack) {
    // Squeezes the entity into the nearest 0.3 of the depth range, which keeps it in front of most
    // of the scene. GL is called only when the setting differs from the one in force.
    glDepthRange(0, hack ? 0.3 : 1);
    *depthHack = hack;
  }
}

void RB_DrawViewSurfaces(drawSurface_t *surfaces, int numSurfaces) {
  const float originalTime = backEnd.scene.timeSeconds;
  RB_BeginView();
  backEnd.numSurfaces += numSurfaces;
  backEnd.dlights = backEnd.scene.lights;
  backEnd.numDlights = backEnd.scene.lightCount;
  backEnd.currentEntity = &backEnd.worldEntity;
  backEnd.localFrame = backEnd.viewParams.worldFrame;
  uint32_t lastKey = 0xFFFFFFFFu;
  shader_t *lastShader = nullptr;
  int lastFog = -1, lastLit = -1, lastEntity = -1, depthHack = 0;
  for (int i = 0; i < numSurfaces; i++) {
    const uint32_t key = surfaces[i].key;
    // Surfaces with equal keys share all their state and go straight into the open batch.
    if (key != lastKey) {
      lastKey = key;
      int entityNum, fog, facesViewer, lit;
      shader_t *shader;
      R_SplitSortKey(key, &entityNum, &shader, &fog, &facesViewer, &lit);
      if (!shader) shader = shaderReg.defaultShader;
      if (shader == lastShader && fog == lastFog && lit == lastLit) {
        // The batch is split at a new entity unless the shader allows entities to be merged in one
        // batch.
        if (entityNum != lastEntity && !shader->entityMergable) {
          RB_EndSurface();
          RB_BeginSurface(shader, fog);
        }
      } else {
        if (tess.shader) RB_EndSurface();
        RB_BeginSurface(shader, fog);
        lastShader = shader;
        lastFog = fog;
        lastLit = lit;
      }
      // Done after the old batch has been ended, because that batch must be drawn with the matrix
      // of its own entity.
      if (entityNum != lastEntity) {
        RB_SwitchEntity(entityNum, originalTime, &depthHack);
        lastEntity = entityNum;
      }
    }
    // A missing surface or a type outside the table goes to the ST_BAD handler, so the lookup
    // stays in range.
    const int type = surfaces[i].surface ? *surfaces[i].surface : ST_BAD;
    rb_surfaceTable[type >= 0 && type < ST_NUM_SURFACE_TYPES ? type : ST_BAD](surfaces[i].surface);
  }
  if (tess.shader) RB_EndSurface();
  // The sun, the shadow finish and the flares below run with the world's frame, lights and time,
  // whatever entity came last.
  backEnd.currentEntity = &backEnd.worldEntity;
  backEnd.scene.timeSeconds = originalTime;
  backEnd.localFrame = backEnd.viewParams.worldFrame;
  R_LightsToLocal(backEnd.numDlights, backEnd.dlights, &backEnd.localFrame);
  RB_LoadModelView(backEnd.viewParams.worldFrame.modelView);
  if (depthHack) glDepthRange(0, 1);
  RB_DrawSun();
  RB_StencilShadowFinish();
  RB_DrawFlares();
}
