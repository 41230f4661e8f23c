// The OpenGL window: one SDL window with a GL context in the renderer's video
// mode. Prints, errors and cvars go through the renderer's import table; the
// results land in the renderer's glConfig and glExtConfig.
#pragma once

#include <cstdint>

// Opens window and context, resolves the GL entry points and probes the
// extensions; every failure is fatal. Returns the SDL window identifier.
unsigned GLWin_Init(void);
void GLWin_InitExtensions(void);
// Applies a changed r_swapInterval and swaps (not with r_drawBuffer GL_FRONT).
void GLWin_EndFrame(void);
void GLWin_SetGamma(const unsigned char red[256], const unsigned char green[256],
                    const unsigned char blue[256]);
void GLWin_Shutdown(void);
// True while a window is open.
bool GLWin_IsOpen(void);

// Helpers with no SDL state, for the functions above.
// 16-bit ramp of an 8-bit table, made non-decreasing.
void GLW_BuildGammaRamp(const unsigned char table[256], uint16_t ramp[256]);
// Window position for a vid_xpos / vid_ypos value on a desktop of that size:
// -1 means centred (values of 0 or below), else clamped to 0 .. size - 1.
int GLW_WindowPosition(int requested, int desktopSize);
