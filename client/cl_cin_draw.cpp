// Cinematic output: full-screen and menu drawing, wall-texture upload, the
// "cinematic" command and the full-screen handle.
#include "client/cl_cin_local.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "core/strings.h"
#include "interfaces/ref_api.h"
#include "interfaces/snd_api.h"

#include <cstring>

// Shows decoded film frames through the renderer and runs the one film that fills the screen. The
// command starts a film, records its handle and runs it until a first frame exists; after that the
// run, draw and stop functions look the handle up and do nothing when there is none. Drawing and
// wall upload both read the handle's dirty flag, which the decoder sets with each new frame, and
// pass it to the renderer.
void CIN_SetFullScreenHandle(int handle);

namespace {

// The state number is compared with CL_ConnectionState(), so it must agree with the client's own
// numbering.
enum { CLS_CINEMATIC_STATE = 9, CIN_SMALL = 256 };

// The frame cut to 256 x 256 for a renderer whose textures are at most that.
void Shrink(const cinHandle_t *c, byte *out) {
  // Whole-number reduction factors: 512 x 512 averages four pixels, 512 x 256 averages two, and
  // the last branch picks single pixels.
  const int xm = c->width / CIN_SMALL, ym = c->height / CIN_SMALL;
  const byte *src = c->frame;
  const int row = 512 * 4;
  if (xm == 2 && ym == 2) {
    for (int y = 0; y < CIN_SMALL; y++) {
      const byte *a = src + (2 * y) * row, *b = a + row;
      for (int x = 0; x < CIN_SMALL * 4; x++) {
        // Output byte 5 is green of pixel 1, so px is 9, green of source pixel 2, and px + 4 is
        // its right neighbour.
        const int px = (x / 4) * 8 + (x & 3);
        out[y * CIN_SMALL * 4 + x] = (byte)((a[px] + a[px + 4] + b[px] + b[px + 4]) >> 2);
      }
    }
  } else if (xm == 2 && ym == 1) {
    for (int y = 0; y < CIN_SMALL; y++) {
      const byte *a = src + y * row;
      for (int x = 0; x < CIN_SMALL * 4; x++) {
        const int px = (x / 4) * 8 + (x & 3);
        out[y * CIN_SMALL * 4 + x] = (byte)((a[px] + a[px + 4]) >> 1);
      }
    }
  } else {
    const int rowPixels = c->width == 512 ? 512 : 256;
    const uint32_t *s = reinterpret_cast<const uint32_t *>(src);
    uint32_t *o = reinterpret_cast<uint32_t *>(out);
    for (int y = 0; y < CIN_SMALL; y++) {
      for (int x = 0; x < CIN_SMALL; x++) o[y * CIN_SMALL + x] = s[(y * ym) * rowPixels + x * xm];
    }
  }
}

cinHandle_t *Drawable(int handle) {
  if (handle < 0 || handle >= MAX_VIDEO_HANDLES) return nullptr;
  cinHandle_t *c = &cinHandles[handle];
  // A film held at its end is idle, not FMV_EOF, so its last frame can still be drawn.
  if (!c->fileName[0] || c->status == FMV_EOF || !c->frame) return nullptr;
  return c;
}

}  // namespace

void CIN_DrawCinematic(int handle) {
  cinHandle_t *c = Drawable(handle);
  const refexport_t *re = CL_RefExports();
  if (!c || !re) return;
  float x = (float)c->x, y = (float)c->y, w = (float)c->w, h = (float)c->h;
  SCR_AdjustFrom640(&x, &y, &w, &h);
  if (c->dirty && (c->drawWidth != c->width || c->drawHeight != c->height)) {
    byte *small = static_cast<byte *>(Hunk_AllocateTempMemory(CIN_SMALL * CIN_SMALL * 4));
    Shrink(c, small);
    re->StretchRaw((int)x, (int)y, (int)w, (int)h, CIN_SMALL, CIN_SMALL, small, handle, 1);
    // The reduced copy is gone after this, so StretchRaw must have finished with it when it
    // returns.
    Hunk_FreeTempMemory(small);
  } else {
    re->StretchRaw((int)x, (int)y, (int)w, (int)h, c->drawWidth, c->drawHeight, c->frame, handle, c->dirty);
  }
  // Until the decoder delivers another frame, further draws tell the renderer that the picture is
  // unchanged.
  c->dirty = 0;
}

void CIN_UploadCinematic(int handle) {
  if (handle < 0 || handle >= MAX_VIDEO_HANDLES) return;
  cinHandle_t *c = &cinHandles[handle];
  if (!c->frame) return;
  // From state 0, two uploads still go out as dirty while the state steps to -1 and -2; from the
  // third on, dirty is cleared and the picture stands still. A positive state skips this and
  // leaves the flag set.
  if (c->wallState <= 0 && c->dirty) {
    if (c->wallState == 0) {
      c->wallState = -1;
    } else if (c->wallState == -1) {
      c->wallState = -2;
    } else {
      c->dirty = 0;
    }
  }
  if (const refexport_t *re = CL_RefExports()) {
    re->UploadCinematic(CIN_SMALL, CIN_SMALL, CIN_SMALL, CIN_SMALL, c->frame, handle, c->dirty);
  }
  // With r_inGameVideo off a running wall film drops to state 0, which starts that countdown on
  // the next upload.
  if (!Cvar_IntegerValue("r_inGameVideo") && c->wallState == 1) c->wallState = 0;
}

void CL_PlayCinematic_f(void) {
  const int state = CL_ConnectionState();
  // States 2 to 8 refuse the command, so only a client below them or one already showing a film
  // gets further.
  if (state >= 2 && state <= 8) return;
  Com_DevPrint("CL_PlayCinematic_f\n");
  if (state == CLS_CINEMATIC_STATE) CL_StopFullScreenCinematic();

  char name[MAX_OSPATH];
  Xs_strncpyz(name, Cmd_Arg(1), sizeof(name));
  const char *mode = Cmd_Arg(2);
  int flags = CIN_system;
  // Only the first character of the mode counts: 1 holds the last frame, 2 loops. The two named
  // films hold in any mode.
  if (mode[0] == '1' || !Xs_stricmp(name, "demoend.roq") || !Xs_stricmp(name, "end.roq")) flags |= CIN_hold;
  if (mode[0] == '2') flags |= CIN_loop;

  S_StopAllSounds();
  const int handle = trFMV::play(name, 0, 0, 640, 480, flags);
  if (handle < 0) return;
  CIN_SetFullScreenHandle(handle);
  // A looping film without a frame would never end this wait: one pass at most.
  const int restarts = cinHandles[handle].restarts;
  int status;
  do {
    // Runs the film until it has a picture, so the first draw has something to show; a film that
    // stops playing earlier also ends the wait.
    status = CIN_RunCinematic(handle);
  } while (!cinHandles[handle].frame && status == FMV_PLAY && cinHandles[handle].restarts == restarts);
}

void CL_RunFullScreenCinematic(void) {
  const int handle = CL_FullScreenCinematic();
  if (handle >= 0 && handle < MAX_VIDEO_HANDLES) CIN_RunCinematic(handle);
}

void CL_DrawFullScreenCinematic(void) {
  const int handle = CL_FullScreenCinematic();
  if (handle >= 0 && handle < MAX_VIDEO_HANDLES) CIN_DrawCinematic(handle);
}

void CL_StopFullScreenCinematic(void) {
  const int handle = CL_FullScreenCinematic();
  if (handle < 0 || handle >= MAX_VIDEO_HANDLES) return;
  // The handle is cleared last, after which running, drawing or stopping again does nothing.
  trFMV::stop(handle);
  S_StopAllSounds();
  CIN_SetFullScreenHandle(-1);
}
