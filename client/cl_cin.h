// The cinematic player: RoQ films full-screen, in menus and on walls, with
// their sound in the raw-sample stream. 16 handles.
#pragma once

#include "interfaces/basic_types.h"

struct refexport_t;

enum {
  MAX_VIDEO_HANDLES = 16,
  CIN_system = 1,  // full screen: the client enters CLS_CINEMATIC
  CIN_loop = 2,
  CIN_hold = 4,    // keep the last frame at the end, status idle
  CIN_silent = 8,  // audio chunks ignored
  CIN_shader = 16, // a wall texture: clock jumps over 100 ms are skipped
};

// Status of a handle.
enum cinStatus_t { FMV_IDLE = 0, FMV_PLAY = 1, FMV_EOF = 2, FMV_LOOPED = 5 };

namespace trFMV {
// Opens and starts a film; the handle, or -1.
int play(const char *name, int x, int y, int w, int h, int flags);
int stop(int handle);
}  // namespace trFMV

void CIN_StopAllCinematics(void);
int CIN_RunCinematic(int handle);
void CIN_SetExtents(int handle, int x, int y, int w, int h);
void CIN_DrawCinematic(int handle);
void CIN_UploadCinematic(int handle);
void CL_PlayCinematic_f(void);  // "cinematic" <name> [mode]
void CL_RunFullScreenCinematic(void);
void CL_DrawFullScreenCinematic(void);
void CL_StopFullScreenCinematic(void);
int CL_FullScreenCinematic(void);  // its handle, -1 when none

// What the player reads back of a handle (tests, the renderer's wall path).
struct cinFrameView_t {
  const byte *frame;  // null before the first frame
  int width, height;
  int drawWidth, drawHeight;
  int status;
  int framesDecoded;
  int dirty;
};
cinFrameView_t CIN_FrameView(int handle);

// ---- what the player needs of the rest of the client

int CL_ConnectionState(void);
void CL_SetConnectionState(int state);
int CL_ScaledMilliseconds(void);
void Con_Close(void);
int CL_UILoaded(void);
void CL_UISetActiveMenu(int menu);
void SCR_AdjustFrom640(float *x, float *y, float *w, float *h);
const refexport_t *CL_RefExports(void);  // null while no renderer runs
int CL_MaxTextureSize(void);             // the renderer's largest texture (0 unknown)
