// Common start-up and shutdown: the command line, the start-up scripts,
// profiles and their pid file, the game info file, the core cvars and
// commands, and the quit command.
#include "core/common.h"

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/fs_local.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/netchan.h"
#include "core/strings.h"
#include "core/vm.h"
#include "platform/sys.h"
#include "platform/syscon.h"
#include "server/server_public.h"

#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

// Takes the engine from a bare process to a state where frames can run, and back down on quit. The
// command line is cut into console lines; their "set" entries are applied before the file system
// starts and again after the start-up scripts, so they win over saved settings, and the non-empty
// lines are queued as commands near the end. In between, the game info decides whether profiles
// are used, and a pid file still in the profile's folder is taken as the sign of a crash. The cvar
// pointers filled here are shared with the frame and journal code.
gameInfo_t com_gameInfo;

cvar_t *com_dedicated;
cvar_t *com_developer;
cvar_t *com_logfile;
cvar_t *com_journal;
cvar_t *com_speeds;
cvar_t *com_timescale;
cvar_t *com_fixedtime;
cvar_t *com_maxfps;
cvar_t *com_timedemo;
cvar_t *com_viewlog;
cvar_t *com_dropsim;
cvar_t *com_showtrace;
cvar_t *com_watchdog;
cvar_t *com_watchdog_cmd;
cvar_t *com_buildScript;
cvar_t *com_sv_running;
cvar_t *com_cl_running;
cvar_t *com_cl_paused;
cvar_t *com_sv_paused;
cvar_t *com_crashed;
cvar_t *com_ignorecrash;
cvar_t *com_pid;
cvar_t *com_recommendedSet;

// Pointers into the caller's command line text, not copies, so that buffer must stay alive and
// writable.
static char *com_consoleLines[MAX_CONSOLE_LINES];
static int com_numConsoleLines;

// Stays set after start-up when safe mode was asked for; the saved profile configuration and the
// recommended preset are then skipped.
static bool com_safeMode;
static bool com_fullyInitialized;

// Game folder and pid file of the last profile tracked, set as a pair; both are empty until a
// profile has been written.
static char com_lastGameDir[MAX_OSPATH];
static char com_lastPidPath[MAX_OSPATH];

bool Com_IsInitialized(void) { return com_fullyInitialized; }

int Com_ConsoleLineCount(void) { return com_numConsoleLines; }

const char *Com_ConsoleLine(int i) {
  if (i < 0 || i >= com_numConsoleLines) return "";
  return com_consoleLines[i];
}

// ------------------------------------------------------------ command line

// Cuts the text in place at '+', '\n' and '\r'; the last line keeps the rest.
void Com_ParseCommandLine(char *text) {
  com_numConsoleLines = 1;
  com_consoleLines[0] = text;
  for (; *text; text++) {
    if (*text != '+' && *text != '\n' && *text != '\r') continue;
    // Leaves before the separator is overwritten, so the last line keeps its '+' signs.
    if (com_numConsoleLines == MAX_CONSOLE_LINES) break;
    *text = 0;
    com_consoleLines[com_numConsoleLines++] = text + 1;
  }
}

// Sets the cvars named in "set" lines, in command line order, so a later line for the same name
// wins.
void Com_ApplyCommandLineSets(const char *name) {
  for (int i = 0; i < com_numConsoleLines; i++) {
    Cmd_Tokenize(com_consoleLines[i]);
    if (strcmp(Cmd_Arg(0), "set")) continue;
    std::string var = Cmd_Arg(1);
    std::string value = Cmd_Arg(2);
    if (name && strcmp(name, var.c_str())) continue;
    Cvar_ForceSet(var.c_str(), value.c_str());
    cvar_t *v = Cvar_Get(var.c_str(), "", 0);
    v->flags |= CVF_USER_CREATED;
  }
}

int Com_SafeModeRequested(void) {
  for (int i = 0; i < com_numConsoleLines; i++) {
    Cmd_Tokenize(com_consoleLines[i]);
    if (!Xs_stricmp(Cmd_Arg(0), "safe") || !Xs_stricmp(Cmd_Arg(0), "cvar_restart")) {
      // Blanks the line so that Com_AddStartupCommands does not queue it later. A second call no
      // longer finds it.
      com_consoleLines[i][0] = 0;
      return 1;
    }
  }
  return 0;
}

// Queues every non-empty console line as a command.
static void Com_AddStartupCommands(void) {
  for (int i = 0; i < com_numConsoleLines; i++) {
    if (!com_consoleLines[i][0]) continue;
    Cbuf_AddText(com_consoleLines[i]);
    // The line break ends the command, or two console lines would run together in the buffer.
    Cbuf_AddText("\n");
  }
}

// ---------------------------------------------------------------- profiles

// Profile names go into command text and paths: only plain names are used.
bool Com_IsPlainProfileName(const char *name) {
  if (!name[0] || strstr(name, "..")) return false;
  for (const char *p = name; *p; p++) {
    // Without the cast, bytes above 127 would be negative where char is signed and be refused as
    // control characters.
    unsigned char c = (unsigned char)*p;
    if (c < 32 || c == 127 || c == ';' || c == '"' || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

// The profile in use, or "" when profiles are off or the name is not plain.
static std::string Com_ProfileName(void) {
  if (!com_gameInfo.usesProfiles) return "";
  const char *name = Cvar_StringValue("cl_profile");
  if (!Com_IsPlainProfileName(name)) return "";
  return name;
}

// Outcome of reading a pid file. Com_CheckProfilePid accepts a missing file and our own pid; the
// other two count as a crash.
enum pidCheck_t { PID_MISSING, PID_OWN, PID_OTHER, PID_UNREADABLE };

static pidCheck_t Com_ReadProfilePid(const char *path) {
  fileHandle_t f;
  FS_FOpenFileRead(path, &f, 0);
  if (!f) return PID_MISSING;
  char buf[32];
  // At most 31 bytes are read, which leaves room for the terminator.
  int n = FS_Read(buf, (int)sizeof(buf) - 1, f);
  if (n < 0) {
    FS_FCloseFile(f);
    // A file that cannot be read is removed, so it does not trip the check again in the next run.
    FS_Delete(path);
    return PID_UNREADABLE;
  }
  buf[n] = 0;
  FS_FCloseFile(f);
  return atoi(buf) == com_pid->integer ? PID_OWN : PID_OTHER;
}

int Com_CheckProfilePid(const char *path) {
  // The null test allows a call before the cvar exists; a nonzero com_ignorecrash accepts whatever
  // the file holds.
  if (com_ignorecrash && com_ignorecrash->integer) return 1;
  pidCheck_t r = Com_ReadProfilePid(path);
  return r == PID_MISSING || r == PID_OWN;
}

// When the game folder has changed, removes the pid file left in the old one, then remembers the
// new folder and path.
void Com_TrackProfile(const char *path) {
  if (!strcmp(com_lastGameDir, fs_gamedir)) return;
  if (com_lastGameDir[0] && com_lastPidPath[0]) {
    // The pid file of the game folder we left.
    char current[MAX_OSPATH];
    Xs_strncpyz(current, fs_gamedir, sizeof(current));
    // Points fs_gamedir at the old folder for the exists and delete calls. It must be put back
    // afterwards, or later file access would go to the folder we left.
    Xs_strncpyz(fs_gamedir, com_lastGameDir, sizeof(fs_gamedir));
    if (FS_FileExists(com_lastPidPath)) {
      Com_Print("Com_TrackProfile: Deleting old pid file [%s] [%s]\n", fs_gamedir, com_lastPidPath);
      FS_Delete(com_lastPidPath);
    }
    Xs_strncpyz(fs_gamedir, current, sizeof(fs_gamedir));
  }
  Xs_strncpyz(com_lastGameDir, fs_gamedir, sizeof(com_lastGameDir));
  Xs_strncpyz(com_lastPidPath, path, sizeof(com_lastPidPath));
}

int Com_WriteProfile(const char *path) {
  if (FS_FileExists(path)) FS_Delete(path);
  fileHandle_t f = FS_FOpenFileWrite(path);
  if (!f) {
    Com_Print("Com_WriteProfile: Can't write %s.\n", path);
    return 0;
  }
  FS_Printf(f, "%d", com_pid->integer);
  FS_FCloseFile(f);
  // Reached only after the file was opened for writing, so a failed attempt does not replace the
  // tracked path.
  Com_TrackProfile(path);
  return 1;
}

// Start-up step: the profile's crash check and saved configuration.
static void Com_ExecProfile(void) {
  std::string name = Cvar_StringValue("cl_profile");
  if (!com_gameInfo.usesProfiles) {
    Cbuf_AddText(va("exec %s\n", "qzconfig.cfg"));
    return;
  }
  // With no profile chosen, the first word of the default profile file becomes both the default
  // and the current profile. If the file has no word, whatever cl_defaultProfile already holds is
  // used.
  if (name.empty()) {
    char *data = nullptr;
    if (FS_ReadFile("profiles/defaultprofile.dat", (void **)&data) >= 0 && data) {
      const char *cursor = data;
      const char *token = Com_NextToken(&cursor);
      if (token && token[0]) {
        std::string first = token;
        Cvar_ForceSet("cl_defaultProfile", first.c_str());
        Cvar_ForceSet("cl_profile", first.c_str());
      }
      FS_FreeFile(data);
      name = Cvar_StringValue("cl_defaultProfile");
    }
  }
  if (name.empty()) return;
  if (!Com_IsPlainProfileName(name.c_str())) {
    Com_Print("^3WARNING: profile name is not a plain name - no saved configuration used\n");
    return;
  }

  std::string pidPath = va("profiles/%s/profile.pid", name.c_str());
  // The check must come before Com_WriteProfile, which replaces the old pid with ours and would
  // hide the crash.
  if (!Com_CheckProfilePid(pidPath.c_str())) {
    Com_Print("^3WARNING: profile.pid found for profile '%s' - system settings will revert to defaults\n",
              name.c_str());
    // Queued ahead of the profile's configuration, so com_crashed is already 1 while that script
    // runs.
    Cbuf_AddText("set com_crashed 1\n");
  }
  if (!Com_WriteProfile(pidPath.c_str())) {
    Com_Print("^3WARNING: couldn't write profiles/%s/profile.pid\n", name.c_str());
  }
  Cbuf_AddText(va("exec profiles/%s/%s\n", name.c_str(), "qzconfig.cfg"));
}

// --------------------------------------------------------------- game info

// Integer value of a game info token; a value that is not a plain integer
// is reported and read as far as it goes.
static int Com_GameInfoValue(const char *key, const char *token) {
  // strtol sets errno on a range error but does not clear it on success, so an old ERANGE would be
  // mistaken for a new one.
  errno = 0;
  char *end = nullptr;
  long v = strtol(token, &end, 10);
  // "12abc" warns and gives 12, "abc" warns and gives 0, and 3000000000 warns and is held to
  // 2147483647.
  if (end == token || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    Com_Print("^3WARNING: Com_GetGameInfo: bad value '%s' for %s\n", token, key);
  }
  if (end == token) return 0;
  if (v < INT_MIN) return INT_MIN;
  if (v > INT_MAX) return INT_MAX;
  return (int)v;
}

void Com_GetGameInfo(void) {
  // Starts from zeros, so a missing or empty file leaves profiles off and no game types set.
  memset(&com_gameInfo, 0, sizeof(com_gameInfo));
  char *data = nullptr;
  int len = FS_ReadFile("gameinfo.dat", (void **)&data);
  if (len <= 0 || !data) {
    if (data) FS_FreeFile(data);
    return;
  }

  const char *cursor = data;
  for (;;) {
    const char *t = Com_NextToken(&cursor);
    if (!t || !t[0]) break;
    std::string key = t;
    const char *k = key.c_str();
    if (!Xs_stricmp(k, "spEnabled")) {
      // This key stands alone: its presence switches the field on and no value is read.
      com_gameInfo.spEnabled = 1;
    } else if (!Xs_stricmp(k, "spGameTypes") || !Xs_stricmp(k, "coopGameTypes")) {
      int32_t &mask = !Xs_stricmp(k, "spGameTypes") ? com_gameInfo.spGameTypes : com_gameInfo.coopGameTypes;
      for (;;) {
        t = Com_GetToken(&cursor, 0);
        if (!t || !t[0]) break;
        int n = Com_GameInfoValue(k, t);
        // The values of one key add up: "2 5" gives 4 + 32 = 36. Masking with 31 keeps the shift
        // within the word, so 35 lands on bit 3, and the unsigned 1 makes bit 31 a valid shift.
        mask |= (int32_t)(1u << (n & 31));
      }
    } else {
      int32_t *field = nullptr;
      if (!Xs_stricmp(k, "defaultSPGameType")) field = &com_gameInfo.defaultSPGameType;
      else if (!Xs_stricmp(k, "defaultCoopGameType")) field = &com_gameInfo.defaultCoopGameType;
      else if (!Xs_stricmp(k, "defaultGameType")) field = &com_gameInfo.defaultGameType;
      else if (!Xs_stricmp(k, "usesProfiles")) field = &com_gameInfo.usesProfiles;
      // An unknown key has no field and ends in the same syntax error as a known key without a
      // value.
      t = field ? Com_GetToken(&cursor, 0) : nullptr;
      if (!t || !t[0]) {
        // Freed first, because Com_RaiseError does not return.
        FS_FreeFile(data);
        Com_RaiseError(ERRK_FATAL, "Com_GetGameInfo: bad syntax.");
      }
      *field = Com_GameInfoValue(k, t);
    }
  }
  FS_FreeFile(data);
}

// ------------------------------------------------------------------ misc

void Com_ApplyRecommendedPreset(void) {
  Cvar_Get("r_highQualityVideo", "1", CVF_ARCHIVE);
  Cvar_Get("com_recommended", "-1", CVF_ARCHIVE);
  // Only queued: the script runs when the command buffer is next executed, after com_recommended
  // has been set to 0 below.
  Cbuf_AddText("exec preset_high.cfg\n");
  Cvar_ForceSet("com_recommended", "0");
}

// Returns the time in seconds and, when fields is not null, fills in the local calendar time.
// Months count from 0 and years from 1900, as in the C library.
int Com_LocalTime(timeFields_t *fields) {
  time_t now = time(nullptr);
  if (fields) {
    struct tm t;
    localtime_r(&now, &t);
    fields->tm_sec = t.tm_sec;
    fields->tm_min = t.tm_min;
    fields->tm_hour = t.tm_hour;
    fields->tm_mday = t.tm_mday;
    fields->tm_mon = t.tm_mon;
    fields->tm_year = t.tm_year;
    fields->tm_wday = t.tm_wday;
    fields->tm_yday = t.tm_yday;
    fields->tm_isdst = t.tm_isdst;
  }
  return (int)now;
}

static void Com_Crash_f(void) { abort(); }

static void Com_CpuSpeed_f(void) { Com_Print("^3Command %s deprecated.\n", "cpuspeed"); }

// ---------------------------------------------------------------- start-up

// The clock counts from the program's start, so a quick start reads nearly
// the same value in every run, and two clients on one machine would send the
// server the same channel port and be taken for one client reconnecting. A
// random part keeps each run's value its own.
static int Com_RunSalt(void) {
  // The constructor and the read can both throw when the system has no random source; the clock's
  // low 16 bits then serve instead.
  try {
    std::random_device source;
    return (int)(source() & 0xffff);
  } catch (const std::exception &) {
    return (int)(std::chrono::steady_clock::now().time_since_epoch().count() & 0xffff);
  }
}

// The frame code uses these pointers without a null test, so this must run before the first frame.
// Cvars that earlier steps need, such as com_dedicated and com_journal, are created in
// Com_InitializeSteps.
static void Com_CreateCoreCvars(void) {
  com_maxfps = Cvar_Get("com_maxfps", "85", CVF_ARCHIVE);
  com_developer = Cvar_Get("developer", "0", CVF_TEMP);
  com_logfile = Cvar_Get("logfile", "0", CVF_TEMP);
  com_timescale = Cvar_Get("timescale", "1", CVF_CHEAT | CVF_SYSTEMINFO);
  com_fixedtime = Cvar_Get("fixedtime", "0", CVF_CHEAT);
  com_showtrace = Cvar_Get("com_showtrace", "0", CVF_CHEAT);
  com_dropsim = Cvar_Get("com_dropsim", "0", CVF_CHEAT);
  com_viewlog = Cvar_Get("viewlog", "0", CVF_CHEAT);
  com_speeds = Cvar_Get("com_speeds", "0", 0);
  com_timedemo = Cvar_Get("timedemo", "0", CVF_CHEAT);
  Cvar_Get("com_cameraMode", "0", CVF_CHEAT);
  com_watchdog = Cvar_Get("com_watchdog", "60", CVF_ARCHIVE);
  com_watchdog_cmd = Cvar_Get("com_watchdog_cmd", "", CVF_ARCHIVE);
  com_cl_paused = Cvar_Get("cl_paused", "0", CVF_READONLY);
  com_sv_paused = Cvar_Get("sv_paused", "0", CVF_READONLY);
  com_sv_running = Cvar_Get("sv_running", "0", CVF_READONLY);
  com_cl_running = Cvar_Get("cl_running", "0", CVF_READONLY);
  com_buildScript = Cvar_Get("com_buildScript", "0", 0);
  Cvar_Get("con_drawnotify", "0", CVF_CHEAT);
  Cvar_Get("com_introplayed", "0", CVF_ARCHIVE);
  Cvar_Get("com_logosPlaying", "0", CVF_READONLY);
  com_recommendedSet = Cvar_Get("com_recommendedSet", "0", CVF_ARCHIVE);
  Cvar_Get("savegame_loading", "0", CVF_READONLY);
  Cvar_Get("com_hunkused", "0", 0);
}

// Needs com_dedicated, which picks the lower limit. With com_hunkMegs at 20, a dedicated server
// gets 20 megs and a client 42; the cvar itself keeps its value.
static void Com_AllocateHunk(void) {
  cvar_t *hunkMegs = Cvar_Get("com_hunkMegs", "56", CVF_ARCHIVE | CVF_LATCH);
  int minimum = com_dedicated->integer ? 1 : 42;
  int megs = hunkMegs->integer;
  if (megs < minimum) {
    megs = minimum;
    if (com_dedicated->integer) {
      Com_Print("Minimum com_hunkMegs for a dedicated server is %i, allocating %i megs.\n", minimum, minimum);
    } else {
      Com_Print("Minimum com_hunkMegs is %i, allocating %i megs.\n", minimum, minimum);
    }
  }
  Hunk_InitMemory(megs);
  Hunk_Clear();
}

static void Com_InitializeSteps(char *commandLine) {
  Com_ClearPushedEvents();

  // The small zone comes first, since the main zone's size is itself read from a cvar.
  Z_InitSmallZone();
  Cvar_Init();
  Com_ParseCommandLine(commandLine);
  Cbuf_Init();

  cvar_t *zoneMegs = Cvar_Get("com_zoneMegs", "24", CVF_ARCHIVE | CVF_LATCH);
  Z_InitMainZone(zoneMegs->integer < 16 ? 16 : zoneMegs->integer);

  Cmd_Init();

  // First pass, so that the file system and the steps after it start with the command line's
  // values.
  Com_ApplyCommandLineSets(nullptr);
  Com_ApplyCommandLineSets("developer");
  Com_ApplyCommandLineSets("com_ignorecrash");

  // Com_ExecProfile depends on these: the pid check reads com_ignorecrash and com_pid.
  com_ignorecrash = Cvar_Get("com_ignorecrash", "0", 0);
  com_crashed = Cvar_Get("com_crashed", "0", CVF_TEMP);
  com_pid = Cvar_Get("com_pid", "0", CVF_READONLY);

  CL_InitKeyCommands();

  FS_InitFilesystem();

  Com_ApplyCommandLineSets("journal");
  com_journal = Cvar_Get("journal", "0", CVF_INIT);
  // Opened before the start-up scripts are read, because the journal also covers reads of ".cfg"
  // files.
  Com_OpenJournal();

  // Must precede Com_ExecProfile, which looks at usesProfiles.
  Com_GetGameInfo();

  // Nothing queued here runs until Cbuf_ExecutePending below. The order matters: the profile's
  // configuration can override the defaults, and autoexec.cfg can override both.
  Cbuf_AddText("exec default.cfg\n");
  Cbuf_AddText("exec language.cfg\n");

  com_safeMode = true;
  if (!Com_SafeModeRequested()) {
    com_safeMode = false;
    Com_ExecProfile();
  }

  Cbuf_AddText("exec autoexec.cfg\n");
  // Last in the queue, so a com_crashed of 1 lasts through the profile's configuration and
  // autoexec.cfg and no longer.
  Cbuf_AddText("set com_crashed 0\n");
  Cbuf_ExecutePending();

  // Second pass: the scripts may have changed the same cvars, and the command line has the final
  // word.
  Com_ApplyCommandLineSets(nullptr);

  if (com_dedicatedBuild) {
    com_dedicated = Cvar_Get("dedicated", "2", CVF_READONLY);
  } else {
    com_dedicated = Cvar_Get("dedicated", "0", CVF_LATCH);
  }

  if (FS_LoadStack() != 0) {
    Com_RaiseError(ERRK_FATAL, "Hunk initialization failed. File system load stack not zero");
  }
  Com_AllocateHunk();

  Cmd_AddCommand("meminfo", Com_MemInfo_f);
  // Forgets the archive changes made while loading; they alone should not make the first frame
  // write the configuration back.
  cvar_modifiedFlags &= ~CVF_ARCHIVE;

  Com_CreateCoreCvars();

  // dedserver keeps viewlog at 0: its console window stays hidden unless asked for.
  if (!com_dedicatedBuild && com_dedicated->integer && !com_viewlog->integer) Cvar_ForceSet("viewlog", "1");

  // Decided once, here: turning developer on later does not add these commands.
  if (com_developer->integer) {
    Cmd_AddCommand("error", Com_TestError_f);
    Cmd_AddCommand("crash", Com_Crash_f);
    Cmd_AddCommand("freeze", Com_Freeze_f);
    Cmd_AddCommand("cpuspeed", Com_CpuSpeed_f);
  }
  Cmd_AddCommand("quit", Com_Quit_f);
  Cmd_AddCommand("changeVectors", MSG_ReportChangeVectors_f);
  Cmd_AddCommand("writeconfig", Com_WriteConfig_f);

  Cvar_Get("version", va("%s %s %s", ENGINE_VERSION, SDL_GetPlatform(), ENGINE_BUILD_DATE),
           CVF_READONLY | CVF_SERVERINFO);

  Sys_Init();
  // Keeps the sum in 16 bits: a clock of 300 and a salt of 65500 make 65800, which becomes 264.
  Netchan_Init((Com_ClockMs() + Com_RunSalt()) & 0xffff);
  VM_Init();
  SV_Init();

  // The frame takes a modified com_dedicated as a request to switch modes and would start the
  // client a second time.
  com_dedicated->modified = 0;
  if (!com_dedicated->integer) {
    CL_Init();
    Sys_ShowConsole(com_viewlog->integer, false);
  }

  com_frameTime = Com_ClockMs();

  // Queued after the server and client are up, so the commands can rely on both.
  Com_AddStartupCommands();

  Cvar_ForceSet("r_uiFullScreen", "1");
  CL_StartHunkUsers();
  if (!com_dedicated->integer) Sys_ShowConsole(com_viewlog->integer, false);

  // Runs once per saved configuration, since com_recommendedSet is archived. The video restart is
  // appended behind the preset script so that it picks up the new settings.
  if (!com_recommendedSet->integer && !com_safeMode) {
    Com_ApplyRecommendedPreset();
    Cbuf_ExecuteText(EXEC_APPEND, "vid_restart\n");
  }
  Cvar_ForceSet("com_recommendedSet", "1");

  if (!com_dedicated->integer) Cbuf_AddText("cinematic qzintro.roq\n");

  // Until this is set, the frame does not write the configuration, so a half-finished start-up
  // cannot overwrite the saved one.
  com_fullyInitialized = true;
  Com_Print("--- Common Initialization Complete ---\n");
}

void Com_Initialize(char *commandLine) {
  // A writable array rather than a literal, because the console lines are edited in place; static,
  // because they keep pointing to it.
  static char empty[1];
  Com_Print("%s %s %s\n", ENGINE_VERSION, SDL_GetPlatform(), ENGINE_BUILD_DATE);
  try {
    Com_InitializeSteps(commandLine ? commandLine : empty);
  } catch (const comError_t &) {
    // There is no running frame to fall back to yet, so even errors that normally unwind end the
    // program here.
    Sys_Error("Error during initialization");
  }
}

// --------------------------------------------------------------- shutdown

void Com_Shutdown(int leavePid) {
  if (!FS_Initialized()) return;
  std::string profile = Com_ProfileName();
  // Removing the pid file marks a normal exit; with leavePid set it stays for the next run's check
  // to find.
  if (!profile.empty() && !leavePid) {
    std::string pidPath = va("profiles/%s/profile.pid", profile.c_str());
    if (FS_FileExists(pidPath.c_str())) FS_Delete(pidPath.c_str());
  }
  Com_CloseLogFile();
  Com_CloseJournal();
}

void Com_Quit_f(void) {
  // When an error is already being handled, the shutdown steps are skipped and the process just
  // ends.
  if (!Com_ErrorEntered()) {
    SV_Shutdown("Server quit\n");
    if (!com_dedicatedBuild) {
      CL_ShutdownCGame();
      CL_Shutdown();
    }
    // Comes before FS_Shutdown, since deleting the pid file and closing the log and journal need
    // the file system.
    Com_Shutdown(0);
    if (FS_Initialized()) FS_Shutdown(1);
  }
  Sys_Quit();
}
