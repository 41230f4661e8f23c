// The frame brackets: RE_BeginFrame queues the draw buffer after applying
// changed settings, RE_EndFrame queues the swap and runs the list.
#include <glad/gl.h>

#include <cstring>

#include "core/cvar.h"
#include "core/strings.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_init.h"
#include "renderer/tr_state.h"

// Opens and closes a frame of queued render commands. RE_BeginFrame first brings GL and the colour
// tables in line with changed cvars, flushing the queue before it touches GL, and then queues the
// buffer to draw to. RE_EndFrame appends the swap, runs the list, resets the frame's lists and
// hands out the time counters. Both do nothing until the renderer is registered. The overdraw
// helper sets the stencil test to count fragments, including those that fail the depth test.
static void R_BeginOverdrawMeasurement(void) {
  if (r_measureOverdraw->integer) {
    if (glConfig.stencilBits < 4) {
      ri.Printf(PRINT_ALL, "Warning: not enough stencil bits to measure overdraw: %d\n",
                glConfig.stencilBits);
      ri.CvarSet("r_measureOverdraw", "0");
    } else if (cg_shadows->integer == 2) {
      ri.Printf(PRINT_ALL,
                "Warning: stencil shadows and overdraw measurement are mutually exclusive\n");
      ri.CvarSet("r_measureOverdraw", "0");
    } else {
      R_FlushCommandList();
      glEnable(GL_STENCIL_TEST);
      glStencilMask(~0U);
      glClearStencil(0);
      glStencilFunc(GL_ALWAYS, 0, ~0U);
      glStencilOp(GL_KEEP, GL_INCR, GL_INCR);
    }
  } else if (r_measureOverdraw->modified) {
    R_FlushCommandList();
    glDisable(GL_STENCIL_TEST);
  }
  r_measureOverdraw->modified = 0;
}

void RE_BeginFrame(int stereoFrame) {
  if (!tr.registered) return;
  tr.frameCount++;
  glCache.finishCalled = 0;
  tr.sceneCount = 0;

  R_BeginOverdrawMeasurement();
  // The flush lets commands already queued draw with the old filter. Clearing the flag afterwards
  // keeps this from being repeated each frame.
  if (r_textureMode->modified) {
    R_FlushCommandList();
    R_SetTextureMode(r_textureMode->string);
    r_textureMode->modified = 0;
  }
  if (r_textureAnisotropy->modified) {
    R_FlushCommandList();
    R_SetTextureAnisotropy(r_textureAnisotropy->value);
    r_textureAnisotropy->modified = 0;
  }
  if (glConfig.fogDistanceAvailable && r_nv_fogdist_mode->modified) {
    // Cleared before the cvar may be rewritten below, so a change raised by that rewrite is still
    // seen next frame.
    r_nv_fogdist_mode->modified = 0;
    if (!Xs_stricmp(r_nv_fogdist_mode->string, "GL_EYE_PLANE_ABSOLUTE_NV")) {
      glConfig.fogDistanceMode = 0x855C;
    } else if (!Xs_stricmp(r_nv_fogdist_mode->string, "GL_EYE_PLANE")) {
      glConfig.fogDistanceMode = 0x2502;
    } else {
      glConfig.fogDistanceMode = 0x855B;
      // Unknown names fall back to the radial mode and the cvar is corrected to match. This
      // comparison is case-sensitive, so a lower-case spelling is also rewritten to the standard
      // one.
      if (strcmp(r_nv_fogdist_mode->string, "GL_EYE_RADIAL_NV") != 0) {
        ri.CvarSet("r_nv_fogdist_mode", "GL_EYE_RADIAL_NV");
      }
    }
  }
  // Both cvars feed the same tables, so one rebuild serves either change and clears both flags.
  if (r_gamma->modified || r_intensity->modified) {
    R_FlushCommandList();
    R_UpdateColorTables();
    r_gamma->modified = 0;
    r_intensity->modified = 0;
  }
  if (!r_ignoreGLErrors->integer) {
    // Flushing first lets errors from queued commands show up in this check.
    R_FlushCommandList();
    const GLenum err = glGetError();
    if (err != GL_NO_ERROR) R_Error(ERRK_FATAL, "RE_BeginFrame() - glGetError() failed (0x%x)!\n", err);
  }

  rcmdDrawBuffer_t *cmd = static_cast<rcmdDrawBuffer_t *>(R_GetCommandBuffer(sizeof(rcmdDrawBuffer_t)));
  // Without room in the list the frame goes on with no draw buffer command.
  if (!cmd) return;
  cmd->code = RCMD_DRAW_BUFFER;
  // Stereo needs 1 for the left eye or 2 for the right; without stereo the value must be 0. A
  // mismatch is fatal.
  if (glConfig.stereo) {
    if (stereoFrame == 1) {
      cmd->buffer = GL_BACK_LEFT;
    } else if (stereoFrame == 2) {
      cmd->buffer = GL_BACK_RIGHT;
    } else {
      R_Error(ERRK_FATAL, "RE_BeginFrame: Stereo is enabled, but stereoFrame was %i", stereoFrame);
    }
  } else {
    if (stereoFrame != 0) {
      R_Error(ERRK_FATAL, "RE_BeginFrame: Stereo is disabled, but stereoFrame was %i", stereoFrame);
    }
    cmd->buffer = !Xs_stricmp(r_drawBuffer->string, "GL_FRONT") ? GL_FRONT : GL_BACK;
  }
}

void RE_EndFrame(int *frontEndMsec, int *backEndMsec) {
  if (!tr.registered) return;
  commandList_t *list = &tr.frameData->commands;
  // The 8 bytes kept free always hold the swap code.
  *reinterpret_cast<int32_t *>(list->cmds + list->used) = RCMD_SWAP;
  list->used += 4;
  R_RunCommandList(true);
  // The lists are emptied after the run, since the commands live in the frame data.
  R_ResetFrameLists();
  if (frontEndMsec) *frontEndMsec = tr.frontEndMsec;
  // The counters restart even when the caller passes null, so a later reading covers just the time
  // since this frame.
  tr.frontEndMsec = 0;
  if (backEndMsec) *backEndMsec = backEnd.backEndMsec;
  backEnd.backEndMsec = 0;
}
