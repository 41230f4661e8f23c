// Operating-system services of the platform: clock, fatal error, exit,
// print, directories, clipboard, num-lock and vector snapping.
#pragma once

#include "interfaces/basic_types.h"

#include <cstdio>
#include <string>

// Milliseconds since the first call (the first call returns 0).
int Sys_Milliseconds(void);

// Registers the platform commands and system-information cvars.
void Sys_Init(void);

// Writes the text to standard error, shows it in the console window (waiting
// until that is closed, when there is one) and ends the program through the
// quit command with exit code 1.
[[noreturn]] void Sys_Error(const char *fmt, ...) PRINTF_LIKE(1, 2);
// Input shutdown, console window destroyed, exit (0 unless after Sys_Error).
[[noreturn]] void Sys_Quit(void);

// Appends to the console window's log and writes to standard output as
// Sys_TerminalText shows it.
void Sys_Print(const char *text);

// Printed text as a terminal gets it: colour escapes dropped (with ansi:
// ANSI colours, reset at each line end), line ends, tabs and a carriage
// return that begins the text kept, every other control byte replaced by '?'.
std::string Sys_TerminalText(const char *text, bool ansi);
// A terminal that takes ANSI colours (not TERM=dumb).
bool Sys_StreamIsTerminal(FILE *f);

const char *Sys_Cwd(void);  // static text, overwritten by the next call
const char *Sys_DefaultInstallPath(void);
const char *Sys_DefaultCDPath(void);
void Sys_Mkdir(const char *path);  // one folder; an existing one is fine

char *Sys_GetClipboardData(void);  // null when the clipboard holds no text
void Sys_FreeClipboardData(char *text);
bool Sys_IsNumLockDown(void);
void Sys_SnapVector(float *v);  // each component truncated toward zero

// The engine command line: arguments from the second on, joined by blanks.
std::string Sys_JoinArguments(int argc, char **argv);

// Program start shared by both entries: closed standard streams opened on
// /dev/null, SDL, command line, console window, clock zero, common
// initialisation, networking, then startInput (may be null), the
// working-directory line and the console window's visibility.
// False when SDL cannot start (the program then returns 1).
bool Sys_StartProgram(int argc, char **argv, void (*startInput)(void));

// SIGINT and SIGTERM only set a flag; the main loop runs quit when it is set.
// SIGPIPE is ignored: a closed standard output does not end the program.
void Sys_InstallQuitSignals(void);
bool Sys_QuitSignalled(void);

// Test seam: replaces the steady clock (null restores it).
typedef int (*sysClock_t)(void);
void Sys_SetClock(sysClock_t clock);
