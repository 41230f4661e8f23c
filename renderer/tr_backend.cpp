// The command executor: walks the list and runs each command.
#include "renderer/tr_backend.h"

#include <glad/gl.h>

#include "core/cvar.h"
#include "platform/glw.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_2d.h"

// Runs a packed list of render commands. Each command starts with a 32-bit code that picks its
// handler, after which the cursor moves on by that command's size. What outlasts a command is kept
// in backEnd: the 2D colour, the scene and view, and whether the 2D projection is on. 2D geometry
// gathers in tess across commands, so a view or a swap first draws what is pending.
backEndState_t backEnd;

static void RB_SwapBuffers(void) {
  if (tess.numIndexes) RB_EndSurface();
  if (r_showImages->integer) RB_DrawImageGrid();
  if (r_measureOverdraw->integer) {
    // One stencil byte is read for each pixel, 307200 for a 640 by 480 window, and their total is
    // added to overdrawSum.
    const int size = glConfig.vidWidth * glConfig.vidHeight;
    byte *stencil = static_cast<byte *>(ri.HunkAllocTemp(size));
    glReadPixels(0, 0, glConfig.vidWidth, glConfig.vidHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE,
                 stencil);
    long sum = 0;
    for (int i = 0; i < size; i++) sum += stencil[i];
    backEnd.overdrawSum += sum;
    ri.HunkFreeTemp(stencil);
  }
  // RB_BeginView sets this flag after its own glFinish and also when r_finish is 0, so the wait is
  // skipped in both cases.
  if (!glCache.finishCalled) glFinish();
  GLWin_EndFrame();
  // Makes the next 2D command run RB_Begin2D again, which also renews the scene time.
  backEnd.projection2D = 0;
}

void RB_RunCommands(const void *data) {
  const int start = ri.Milliseconds();
  const byte *cursor = static_cast<const byte *>(data);
  for (;;) {
    const int32_t code = *reinterpret_cast<const int32_t *>(cursor);
    switch (code) {
      case RCMD_COLOR: {
        const rcmdColor_t *cmd = reinterpret_cast<const rcmdColor_t *>(cursor);
        // The fraction is cut, not rounded: 0.5 gives 127 and 1 gives 255. Channels must lie in 0
        // to 1, since the byte cast keeps just the low eight bits.
        for (int i = 0; i < 4; i++) backEnd.color2D[i] = static_cast<byte>(static_cast<int>(cmd->color[i] * 255));
        cursor += R_CommandSize(sizeof(rcmdColor_t));
        break;
      }
      case RCMD_PIC:
        RB_DrawPic(reinterpret_cast<const rcmdPic_t *>(cursor));
        cursor += R_CommandSize(sizeof(rcmdPic_t));
        break;
      case RCMD_POLYS_2D:
        RB_DrawPolys2D(reinterpret_cast<const rcmdPolys2D_t *>(cursor));
        cursor += R_CommandSize(sizeof(rcmdPolys2D_t));
        break;
      case RCMD_PIC_ROTATED:
        RB_DrawRotatedPic(reinterpret_cast<const rcmdPic_t *>(cursor));
        cursor += R_CommandSize(sizeof(rcmdPic_t));
        break;
      case RCMD_PIC_GRADIENT:
        RB_DrawGradientPic(reinterpret_cast<const rcmdPic_t *>(cursor));
        cursor += R_CommandSize(sizeof(rcmdPic_t));
        break;
      case RCMD_VIEW_SURFACES: {
        const rcmdViewSurfaces_t *cmd = reinterpret_cast<const rcmdViewSurfaces_t *>(cursor);
        // Pending 2D geometry needs the 2D projection, which the view is about to replace.
        if (tess.numIndexes) RB_EndSurface();
        backEnd.scene = cmd->scene;
        backEnd.viewParams = cmd->viewParams;
        RB_DrawViewSurfaces(cmd->surfaces, cmd->numSurfaces);
        cursor += R_CommandSize(sizeof(rcmdViewSurfaces_t));
        break;
      }
      case RCMD_DRAW_BUFFER: {
        const rcmdDrawBuffer_t *cmd = reinterpret_cast<const rcmdDrawBuffer_t *>(cursor);
        glDrawBuffer(cmd->buffer);
        if (r_clear->integer) {
          glClearColor(1, 0, 0.5f, 1);
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        cursor += R_CommandSize(sizeof(rcmdDrawBuffer_t));
        break;
      }
      case RCMD_SWAP:
        RB_SwapBuffers();
        cursor += sizeof(int32_t);  // written unreserved by RE_EndFrame; only the end follows
        break;
      case RCMD_TO_TEXTURE: {
        const rcmdToTexture_t *cmd = reinterpret_cast<const rcmdToTexture_t *>(cursor);
        GL_Bind(cmd->image);
        // Set before the copy, because GL rebuilds the smaller levels when level 0 is written.
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, cmd->x, cmd->y, cmd->w, cmd->h, 0);
        cursor += R_CommandSize(sizeof(rcmdToTexture_t));
        break;
      }
      case RCMD_FINISH:
        glFinish();
        cursor += R_CommandSize(sizeof(int32_t));
        break;
      // A code without a case ends the list, so a new command needs its own case or the commands
      // after it are dropped.
      default:
        backEnd.backEndMsec = ri.Milliseconds() - start;
        return;
    }
  }
}
