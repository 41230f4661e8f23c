// Platform services: clock, fatal error and exit, print, directories,
// clipboard, num-lock, vector snapping and the platform's own commands.
#include "platform/sys.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/net.h"
#include "core/strings.h"
#include "platform/input.h"
#include "platform/syscon.h"

#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

static sysClock_t sys_clock;
static int sys_exitCode;
static volatile sig_atomic_t sys_quitSignal;

int Sys_Milliseconds(void) {
  if (sys_clock) return sys_clock();
  using namespace std::chrono;
  static bool started;
  static steady_clock::time_point zero;
  steady_clock::time_point now = steady_clock::now();
  if (!started) {
    started = true;
    zero = now;
    return 0;
  }
  return (int)(duration_cast<nanoseconds>(now - zero).count() / 1000000);
}

void Sys_SetClock(sysClock_t clock) { sys_clock = clock; }

static void Sys_WriteTerminal(FILE *f, const char *text) {
  const std::string shown = Sys_TerminalText(text, Sys_StreamIsTerminal(f));
  fwrite(shown.data(), 1, shown.size(), f);
  fflush(f);
}

static void Sys_In_Restart_f(void) {
  IN_Shutdown();
  IN_Init();
}

void Sys_Init(void) {
  Cmd_AddCommand("in_restart", Sys_In_Restart_f);
  Cmd_AddCommand("net_restart", NET_Restart);
  Cmd_AddCommand("clearviewlog", Sys_ClearViewlog_f);

  Cvar_ForceSet("arch", SDL_GetPlatform());
  Cvar_ForceSetNumber("sys_cpuid", 0);
  cvar_t *cpu = Cvar_Get("sys_cpustring", "detect", 0);
  if (!Xs_stricmp(cpu->string, "detect")) Cvar_ForceSet("sys_cpustring", "generic");
  Cvar_ForceSet("username", "player");

  Sys_InstallQuitSignals();
}

void Sys_Error(const char *fmt, ...) {
  char text[MAX_PRINT_MSG];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  Com_BeginFatalExit(text);

  // A fatal error must not look like success to whatever started us.
  sys_exitCode = 1;

  // The terminal is a console too; without a window it is the only one.
  fflush(stdout);
  Sys_WriteTerminal(stderr, text);
  Sys_WriteTerminal(stderr, "\n");
  Sys_ConsolePrint(text);
  Sys_ConsolePrint("\n");
  Sys_SetErrorText(text);
  Sys_ShowConsole(1, true);
  if (!com_dedicatedBuild) IN_Shutdown();
  SysCon_RunUntilClosed();
  // An error raised while shutting down ends the program at once.
  Com_Quit_f();
  Sys_Quit();
}

void Sys_Quit(void) {
  if (!com_dedicatedBuild) IN_Shutdown();
  Sys_DestroyConsole();
  fflush(stdout);
  exit(sys_exitCode);
}

void Sys_Print(const char *text) {
  Sys_ConsolePrint(text);
  Sys_WriteTerminal(stdout, text);
}

const char *Sys_Cwd(void) {
  static std::string cwd;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::current_path(ec);
  cwd = ec ? std::string() : p.string();
  return cwd.c_str();
}

const char *Sys_DefaultInstallPath(void) { return Sys_Cwd(); }

const char *Sys_DefaultCDPath(void) { return ""; }

void Sys_Mkdir(const char *path) {
  // The file system reports a later failure to open a file in it.
  if (mkdir(path, 0777) != 0 && errno != EEXIST) {
    Com_DevPrint("Sys_Mkdir: %s: %s\n", path, strerror(errno));
  }
}

char *Sys_GetClipboardData(void) {
  if (!SDL_HasClipboardText()) return nullptr;
  char *text = SDL_GetClipboardText();
  if (text && !text[0]) {
    SDL_free(text);
    return nullptr;
  }
  return text;
}

void Sys_FreeClipboardData(char *text) { SDL_free(text); }

bool Sys_IsNumLockDown(void) { return (SDL_GetModState() & KMOD_NUM) != 0; }

// Truncation without an int conversion: module values out of int range (or
// NaN) stay defined.
void Sys_SnapVector(float *v) {
  v[0] = std::trunc(v[0]);
  v[1] = std::trunc(v[1]);
  v[2] = std::trunc(v[2]);
}

std::string Sys_JoinArguments(int argc, char **argv) {
  std::string line;
  line.reserve(1024);
  for (int i = 1; i < argc; i++) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

static void Sys_QuitSignal(int) { sys_quitSignal = 1; }

void Sys_InstallQuitSignals(void) {
  struct sigaction sa = {};
  sa.sa_handler = Sys_QuitSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Standard output is always written: a reader that went away (a closed
  // pipe) must not end the program.
  signal(SIGPIPE, SIG_IGN);
}

bool Sys_QuitSignalled(void) { return sys_quitSignal != 0; }
