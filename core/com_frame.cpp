// One engine frame: configuration write, pacing, command buffer, frame time,
// server and client frames, the idle watchdog and the timing lines.
#include "core/common.h"

#include "collision/cm_public.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "core/strings.h"
#include "platform/sys.h"
#include "platform/syscon.h"
#include "server/server_public.h"

int com_frameTime;
int com_frameNumber;
int com_timeGame;
int com_timeFrontEnd;
int com_timeBackEnd;

static int com_lastFrameTime;
static int com_watchdogStart;
static bool com_watchdogWarned;

// The configuration file of the profile in use, else "qzconfig.cfg".
static void Com_WriteConfiguration(void) {
  const char *profile = Cvar_StringValue("cl_profile");
  if (com_gameInfo.usesProfiles && Com_IsPlainProfileName(profile)) {
    Com_WriteConfigFile(va("profiles/%s/%s", profile, "qzconfig.cfg"));
  } else {
    Com_WriteConfigFile("qzconfig.cfg");
  }
}

static int Com_MinimumFrameMsec(void) {
  if (com_dedicated->integer || com_maxfps->integer <= 0 || com_timedemo->integer) return 1;
  return 1000 / com_maxfps->integer;
}

int Com_ModifyMsec(int msec) {
  if (com_fixedtime->integer) {
    msec = com_fixedtime->integer;
  } else if (com_timescale->value) {
    // Saturating: a huge or NaN timescale (it can come from a server's
    // system info) must not turn into an undefined conversion.
    msec = Math_FloatToInt(msec * com_timescale->value);
  }
  if (msec < 1 && com_timescale->value) msec = 1;

  if (com_dedicated->integer) {
    if (msec > 500 && msec < 500000) Com_Print("Hitch warning: %i msec frame time\n", msec);
    if (msec > 5000) msec = 5000;
  } else {
    int clamp = com_sv_running->integer ? 200 : 5000;
    if (msec > clamp) msec = clamp;
  }
  return msec;
}

static void Com_Watchdog(void) {
  // A map that runs ends the idle time counted so far.
  if (com_sv_running->integer) {
    com_watchdogStart = 0;
    com_watchdogWarned = false;
    return;
  }
  if (!com_dedicated->integer || !com_watchdog->integer) return;
  int now = Sys_Milliseconds();
  if (!com_watchdogStart) {
    com_watchdogStart = now;
    return;
  }
  // The limit in 64 bits: a large com_watchdog (a way to make it never fire)
  // must not overflow into one that fires at once. The idle time wraps with
  // the clock.
  int64_t idle = (int32_t)((uint32_t)now - (uint32_t)com_watchdogStart);
  int64_t limit = (int64_t)com_watchdog->integer * 1000;
  if (!com_watchdogWarned && idle > limit - 4000) {
    Com_Print("WARNING: watchdog will trigger in 4 seconds\n");
    com_watchdogWarned = true;
  } else if (idle > limit) {
    Com_Print("Idle Server with no map - triggering watchdog\n");
    com_watchdogStart = 0;
    com_watchdogWarned = false;
    if (!com_watchdog_cmd->string[0]) {
      Cbuf_AddText("quit\n");
    } else {
      Cbuf_AddText(va("%s\n", com_watchdog_cmd->string));
    }
  }
}

static void Com_RunFrameSteps(void) {
  if (Com_IsInitialized() && (cvar_modifiedFlags & CVF_ARCHIVE)) {
    cvar_modifiedFlags &= ~CVF_ARCHIVE;
    Com_WriteConfiguration();
  }

  if (com_viewlog->modified) {
    if (com_dedicatedBuild || !com_dedicated->integer) Sys_ShowConsole(com_viewlog->integer, false);
    com_viewlog->modified = 0;
  }

  int timeBeforeFirstEvents = com_speeds->integer ? Sys_Milliseconds() : 0;

  int minMsec = Com_MinimumFrameMsec();
  int msec;
  do {
    com_frameTime = Com_EventLoop();
    if (com_lastFrameTime > com_frameTime) com_lastFrameTime = com_frameTime;
    msec = com_frameTime - com_lastFrameTime;
  } while (msec < minMsec);

  Cbuf_ExecutePending();
  com_lastFrameTime = com_frameTime;

  msec = Com_ModifyMsec(msec);

  int timeBeforeServer = com_speeds->integer ? Sys_Milliseconds() : 0;

  SV_Frame(msec);

  if (com_dedicated->modified) {
    com_dedicated = Cvar_Get("dedicated", "0", 0);
    com_dedicated->modified = 0;
    if (!com_dedicated->integer) {
      CL_Init();
      Sys_ShowConsole(com_viewlog->integer, false);
    } else {
      CL_Shutdown();
      Sys_ShowConsole(1, true);
    }
  }

  int timeBeforeEvents = 0, timeBeforeClient = 0, timeAfter = 0;
  if (!com_dedicated->integer) {
    if (com_speeds->integer) timeBeforeEvents = Sys_Milliseconds();
    Com_EventLoop();
    Cbuf_ExecutePending();
    if (com_speeds->integer) timeBeforeClient = Sys_Milliseconds();
    CL_Frame(msec);
    if (com_speeds->integer) timeAfter = Sys_Milliseconds();
  } else {
    timeAfter = Sys_Milliseconds();
  }

  Com_Watchdog();

  if (com_speeds->integer) {
    int all = timeAfter - timeBeforeServer;
    int sv = timeBeforeEvents - timeBeforeServer - com_timeGame;
    int sev = timeBeforeServer - timeBeforeFirstEvents;
    int cev = timeBeforeClient - timeBeforeEvents;
    int cl = timeAfter - timeBeforeClient - com_timeFrontEnd - com_timeBackEnd;
    Com_Print("frame:%i all:%3i sv:%3i sev:%3i cev:%3i cl:%3i gm:%3i rf:%3i bk:%3i\n", com_frameNumber, all, sv,
              sev, cev, cl, com_timeGame, com_timeFrontEnd, com_timeBackEnd);
  }

  if (com_showtrace->integer) {
    Com_Print("%4i traces  (%ib %ip) %4i points\n", c_traces, c_brush_traces, c_patch_traces, c_pointcontents);
    c_traces = 0;
    c_brush_traces = 0;
    c_patch_traces = 0;
    c_pointcontents = 0;
  }

  com_frameNumber++;
}

void Com_RunFrame(void) {
  try {
    Com_RunFrameSteps();
  } catch (const comError_t &) {
    // The error path has already put the subsystems back in order.
  }
}
