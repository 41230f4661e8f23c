// System console window: the log of every printed line, a command line and
// the fatal-error box. Without a display (SDL video cannot start, or its
// driver is dummy or offscreen) there is no window and the calls below are
// no-ops except printing into the log. dedserver also reads console lines
// from standard input, with or without the window.
#pragma once

#include <cstdint>

union SDL_Event;

// Creates the window (hidden). On failure the reason is reported and the
// program goes on without it; returns whether the window exists.
bool Sys_CreateConsole(void);
void Sys_DestroyConsole(void);

// level 0 hides, 1 shows, 2 minimises; quitOnlyCloses makes Quit close the
// window instead of quitting (used while a fatal error is shown).
void Sys_ShowConsole(int level, bool quitOnlyCloses);

// Adds text to the log (colour escapes removed, at most 4096 lines).
void Sys_ConsolePrint(const char *text);

// The error text shown in red; null or empty stores "Generic failure.".
void Sys_SetErrorText(const char *text);

// Pending command text (lines each ending in '\n') or null; valid until the
// next call. In dedserver one line of standard input follows the window's.
const char *Sys_ConsoleInput(void);

// "clearviewlog": empties the log.
void Sys_ClearViewlog_f(void);

// Whether the window exists.
bool SysCon_IsCreated(void);

// Hooks of the SDL event pump.
void SysCon_HandleEvent(const SDL_Event *ev);
void SysCon_Update(void);

// Modal loop of the fatal-error path: runs until the window is closed or Quit
// is pressed. Returns at once when there is no window.
void SysCon_RunUntilClosed(void);

// Standard input as a console (dedserver): one complete line (ending in
// '\n') per call, or null. Never blocks.
const char *SysCon_StdinInput(void);

// Inspection, for tests.
unsigned SysCon_WindowId(void);
int SysCon_LogLineCount(void);
const char *SysCon_LogLine(int i);  // null out of range
const char *SysCon_ErrorText(void);
const uint32_t *SysCon_Framebuffer(int *width, int *height);  // last drawn frame, null when none
