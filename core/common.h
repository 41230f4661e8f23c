// Common services: start-up and shutdown, frame and event loops, the event
// journal, print and error paths.
#pragma once

#include "core/net.h"
#include "interfaces/basic_types.h"

#include <exception>

// Error kinds of Com_RaiseError.
enum errorKind_t {
  ERRK_FATAL = 0,
  ERRK_FATAL_CRASH = 1,
  ERRK_DROP = 2,
  ERRK_SERVER_DISCONNECT = 3,
  ERRK_DISCONNECT = 4,
  ERRK_AUTOUPDATE = 6,
};

// Events: the one record through which input, console lines and packets
// enter the engine. 32 bytes; the same layout in memory and in the journal.
enum eventType_t {
  EVT_NONE = 0,
  EVT_KEY = 1,
  EVT_CHAR = 2,
  EVT_MOUSE = 3,
  EVT_JOYSTICK_AXIS = 4,
  EVT_CONSOLE = 5,
  EVT_PACKET = 6,
};

struct engineEvent_t {
  int32_t time;
  int32_t type;  // eventType_t
  int32_t value;
  int32_t value2;
  int32_t payloadLength;
  void *payload;  // zone block owned by whoever takes the event; Z_Free after dispatch
};
static_assert(sizeof(engineEvent_t) == 32, "engineEvent_t layout");
static_assert(offsetof(engineEvent_t, payload) == 24, "engineEvent_t layout");

struct cvar_t;
struct msg_t;
struct netadr_t;

#define ENGINE_VERSION "VUMA-QZ 0.99b (2.60d)"
#define ENGINE_BUILD_DATE "Jan  1 2021"

enum {
  MAX_CONSOLE_LINES = 32,     // command line split at '+', '\n', '\r'
  MAX_PUSHED_EVENTS = 256,    // the core's pushed-event queue
  MAX_EVENT_PACKET = 32768,   // datagram bytes a packet event may carry
  EVENT_ADDRESS_BYTES = 20,   // sender address in front of a packet payload
  JOURNAL_RECORD_BYTES = 32,  // one engineEvent_t in "journal.dat"
};

// True in dedserver, false in client: the program library chosen at link time.
extern const bool com_dedicatedBuild;

// ------------------------------------------------------------ print paths

// Formats (at most 4094 characters) and routes: the redirect buffer while one
// is active, else the client console, the system console and the log.
void Com_Print(const char *fmt, ...) PRINTF_LIKE(1, 2);
// As Com_Print, only when developer is exactly 1.
void Com_DevPrint(const char *fmt, ...) PRINTF_LIKE(1, 2);

// Collects printed text in the caller's buffer; flush is called with the text
// whenever the buffer would overflow and at the end. Ignored when any is 0.
void Com_RedirectBegin(char *buffer, int size, void (*flush)(const char *text));
void Com_RedirectEnd(void);
// Ends a redirect without calling its flush; what the buffer holds goes to
// the local consoles instead.
void Com_RedirectDrop(void);

// Handle of "qzconsole.log" (0 while closed); closes it when open.
fileHandle_t Com_LogFileHandle(void);
void Com_CloseLogFile(void);

// ------------------------------------------------------------ error path

// Raises an error of the given kind. Every kind but the fatal ones unwinds to
// the start of the frame (or of initialisation) by throwing comError_t.
[[noreturn]] void Com_RaiseError(errorKind_t kind, const char *fmt, ...) PRINTF_LIKE(2, 3);

// Thrown by Com_RaiseError for the kinds that unwind; caught only by the
// frame loop and by initialisation.
struct comError_t : std::exception {
  errorKind_t kind;
  explicit comError_t(errorKind_t k) : kind(k) {}
  const char *what() const noexcept override { return "engine error"; }
};

// True while Com_RaiseError runs (the quit command then skips its shutdowns).
bool Com_ErrorEntered(void);
// Called first by Sys_Error with its text. From then on the program only
// leaves: a redirect's flush (which may raise) is never called again, and an
// error raised on the way out ends the program at once, exit code 1, with
// both texts on standard error.
void Com_BeginFatalExit(const char *text);
// Text of the last error.
const char *Com_LastErrorMessage(void);
void Com_TestError_f(void);  // "error"

// ------------------------------------------------------- start-up, quit

// Contents of "gameinfo.dat"; all 0 until it is read.
struct gameInfo_t {
  int32_t spEnabled;
  int32_t spGameTypes;       // bit n: game type n
  int32_t defaultSPGameType;
  int32_t coopGameTypes;     // bit n: game type n
  int32_t defaultCoopGameType;
  int32_t defaultGameType;
  int32_t usesProfiles;
};
extern gameInfo_t com_gameInfo;

// Local time as the game modules see it.
struct timeFields_t {
  int32_t tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
};

// The whole start-up; commandLine is cut in place into console lines.
void Com_Initialize(char *commandLine);
// True once Com_Initialize has completed.
bool Com_IsInitialized(void);

// Cuts the text in place at '+', '\n' and '\r' into at most 32 console
// lines (line 0 may be empty; the last one keeps the rest of the text).
void Com_ParseCommandLine(char *text);
int Com_ConsoleLineCount(void);
const char *Com_ConsoleLine(int i);

void Com_ApplyCommandLineSets(const char *name);  // null: every "set" line
int Com_SafeModeRequested(void);
int Com_CheckProfilePid(const char *path);
int Com_WriteProfile(const char *path);
void Com_TrackProfile(const char *path);
void Com_GetGameInfo(void);
void Com_ApplyRecommendedPreset(void);
// Profile names go into command text and paths: true for a name without
// control characters, ';', '"', '/', '\\', ':' or "..".
bool Com_IsPlainProfileName(const char *name);
int Com_LocalTime(timeFields_t *fields);

void Com_Shutdown(int leavePid);
[[noreturn]] void Com_Quit_f(void);  // "quit"

// Core cvars (null before Com_Initialize creates them).
extern cvar_t *com_dedicated;
extern cvar_t *com_developer;
extern cvar_t *com_logfile;
extern cvar_t *com_journal;
extern cvar_t *com_speeds;
extern cvar_t *com_timescale;
extern cvar_t *com_fixedtime;
extern cvar_t *com_maxfps;
extern cvar_t *com_timedemo;
extern cvar_t *com_viewlog;
extern cvar_t *com_dropsim;
extern cvar_t *com_showtrace;
extern cvar_t *com_watchdog;
extern cvar_t *com_watchdog_cmd;
extern cvar_t *com_buildScript;
extern cvar_t *com_sv_running;
extern cvar_t *com_cl_running;
extern cvar_t *com_cl_paused;
extern cvar_t *com_sv_paused;
extern cvar_t *com_crashed;
extern cvar_t *com_ignorecrash;
extern cvar_t *com_pid;
extern cvar_t *com_recommendedSet;

// --------------------------------------------------- frame and event loop

// Time of the current frame (the last event loop of the pacing spin).
extern int com_frameTime;
extern int com_frameNumber;
// Milliseconds of the frame spent in the server game, the renderer's front
// end and back end (written by the server and the client's screen update).
extern int com_timeGame;
extern int com_timeFrontEnd;
extern int com_timeBackEnd;

void Com_RunFrame(void);
// The frame's simulation time from the real elapsed time: fixedtime,
// timescale and the clamps (with the dedicated hitch warning).
int Com_ModifyMsec(int msec);
int Com_EventLoop(void);
int Com_ClockMs(void);
engineEvent_t Com_ReadEvent(void);
// Appends to the pushed-event queue; the oldest event is dropped when full.
void Com_PushEvent(const engineEvent_t *ev);
void Com_ClearPushedEvents(void);
void Com_Freeze_f(void);  // "freeze"

// Test seams. The event source replaces Sys_GetEvent under Com_ReadEvent;
// the packet sink takes the packets the event loop would hand to the server
// (NS_SERVER) or the client (NS_CLIENT). Null restores the default.
typedef engineEvent_t (*comEventSource_t)(void);
typedef void (*comPacketSink_t)(netsrc_t to, netadr_t from, msg_t *msg);
void Com_SetEventSource(comEventSource_t source);
void Com_SetPacketSink(comPacketSink_t sink);

// --------------------------------------------------------------- journal

// "journal.dat" (events) and "journaldata.dat" (whole-file reads of ".cfg"
// names); 0 when closed.
extern fileHandle_t com_journalFile;
extern fileHandle_t com_journalDataFile;
void Com_OpenJournal(void);
void Com_CloseJournal(void);

// ----------------------------------------------- calls into the client

void CL_InitKeyCommands(void);
void CL_Init(void);
void CL_Shutdown(void);
void CL_ShutdownCGame(void);
void CL_StartHunkUsers(void);
void CL_Disconnect(int showMainMenu);
void CL_FlushMemory(void);
void CL_Frame(int msec);
void CL_KeyEvent(int key, int down, unsigned time);
void CL_CharEvent(int key);
void CL_MouseEvent(int dx, int dy, int time);
void CL_JoystickEvent(int axis, int value, int time);
void CL_PacketEvent(netadr_t from, msg_t *msg);
void CL_ConsolePrint(const char *text);
int CL_ResolveAutoUpdateServer(void);
void CL_GetAutoUpdate(void);
// Set by the key handling when a console key toggled the console; the event
// loop then drops the next character event.
extern int key_consoleToggled;
