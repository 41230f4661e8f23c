// Client start-up and shutdown: cvars, the renderer hook-up, the hunk users
// around map changes and the restart commands.
#include "client/client.h"

#include "collision/cm_public.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "interfaces/snd_api.h"

#include <cstdio>
#include <cstring>

// Starts and stops the client and rebuilds the parts that live on the hunk. The started flags in
// cls tie the functions together: CL_StartHunkUsers starts what is not flagged, while
// CL_ShutdownAll and CL_Vid_Restart_f clear flags so that it starts those parts again.
// CL_FlushMemory and the restart share one order: stop the users, release the hunk, start them
// anew. A running local server limits that release to a rewind to the mark.
cvar_t *cl_timeout, *cl_avidemo, *cl_forceavidemo, *cl_shownet, *cl_shownuments, *cl_showSend,
    *cl_nodelta, *cl_maxpackets, *cl_packetdup, *cl_debugMove, *cl_run, *cl_yawspeed,
    *cl_pitchspeed, *cl_anglespeedkey, *cl_sensitivity, *cl_mouseAccel, *cl_freelook,
    *cl_showmouserate, *m_pitch, *m_yaw, *m_forward, *m_side, *m_filter, *cl_bypassMouseInput,
    *cl_doubletapdelay, *cg_recoilPitch, *cl_autorecord, *cl_timegraph, *cl_noprint;

// Set for the length of CL_Shutdown, so that a call made from inside one of its steps returns
// instead of tearing things down twice.
static bool cl_shutdownRunning;

// May be called repeatedly: a part whose flag is set is skipped. Each flag is set before the part
// starts, so a nested call would not start it a second time. Nothing happens while the client is
// not running.
void CL_StartHunkUsers(void) {
  if (!com_cl_running || !com_cl_running->integer) return;
  if (!cls.rendererStarted) {
    cls.rendererStarted = 1;
    re.BeginRegistration(&cls.glconfig);
    cls.charSetShader = re.RegisterShader("gfx/2d/consolechars");
    cls.whiteShader = re.RegisterShader("white");
    cls.consoleShader = re.RegisterShader("console-16bit");
    cls.consoleShader2 = re.RegisterShader("console2-16bit");
    // The width was filled in by BeginRegistration above: 640 pixels give 640 / 8 - 2 = 78
    // characters.
    Con_SetInputWidth(cls.glconfig.vidWidth / 8 - 2);
  }
  // CL_ShutdownAll leaves this flag set and clears only soundRegistered, so a map change registers
  // sounds again without a new S_Init.
  if (!cls.soundStarted) {
    cls.soundStarted = 1;
    S_Init();
  }
  if (!cls.soundRegistered) {
    cls.soundRegistered = 1;
    S_BeginRegistration();
  }
  if (!cls.uiStarted) {
    cls.uiStarted = 1;
    CL_InitUI();
  }
}

// Stops everything that may hold hunk memory but releases none of it; the caller does that
// afterwards.
void CL_ShutdownAll(void) {
  S_DisableSounds();
  // Ends a transfer still in progress and deletes its partial file.
  DL_Shutdown();
  CL_ShutdownCGame();
  CL_ShutdownUI();
  if (CL_RendererLoaded()) re.Shutdown(0);  // the window stays
  if (cls.purgeRendererCache) {
    // The request is used up even when the conditions below prevent the purge. This block must
    // stay above the clearing of rendererStarted, which it tests.
    cls.purgeRendererCache = 0;
    if (com_cl_running && com_cl_running->integer && cls.rendererStarted && re.PurgeCache) {
      re.PurgeCache();
    }
  }
  cls.uiStarted = 0;
  cls.rendererStarted = 0;
  cls.soundRegistered = 0;
  if (clc.demorecording) CL_StopRecord_f();
  // A demo's own capture runs on through its map load and ends with the demo.
  if (!clc.demoplaying) CL_StopWaveRecording();
}

// The order matters: hunk data may go only after its users have stopped, and they may start only
// on the released hunk.
void CL_FlushMemory(void) {
  CL_ShutdownAll();
  if (com_sv_running && com_sv_running->integer) {
    Hunk_RewindToMark();  // the local server's data stays
  } else {
    Hunk_Clear();
    CM_ClearMap();
  }
  CL_StartHunkUsers();
}

// Unloads the renderer, user interface and client game, restarts the file system, then loads them
// again. Unlike CL_ShutdownAll it passes 1 to the renderer's shutdown and leaves downloads alone.
void CL_Vid_Restart_f(void) {
  com_expectedhunkusage = -1;  // the last map's figure no longer applies
  S_StopAllSounds();
  CL_ShutdownUI();
  CL_ShutdownCGame();
  CL_ShutdownRef(1);
  if (cls.state >= CLS_CONNECTED) CL_AddReliableCommand("vdr");
  FS_ClearPakReferences(6);  // the user-interface and client-game marks
  // Done while the modules are down, so that they load from the refreshed file system below.
  FS_ConditionalRestart(clc.checksumFeed);
  S_BeginRegistration();
  // Without these resets CL_StartHunkUsers below would take the parts for running and skip them.
  cls.rendererStarted = 0;
  cls.uiStarted = 0;
  cls.soundRegistered = 0;
  CL_ClearAutoUpdateCheck();
  Cvar_ForceSet("cl_paused", "0");
  if (com_sv_running && com_sv_running->integer) {
    Hunk_RewindToMark();
  } else {
    Hunk_Clear();
  }
  // The renderer must be back first, because CL_StartHunkUsers registers its shaders through re.
  CL_InitRef();
  CL_StartHunkUsers();
  Cbuf_ExecuteText(EXEC_NOW, "in_restart\n");
  // At exactly CLS_CONNECTED the server was sent "vdr" above, but there is no client game to bring
  // back yet.
  if (cls.state > CLS_CONNECTED && cls.state != CLS_CINEMATIC) {
    cls.cgameStarted = 1;
    CL_InitCGame();
    // Follows the client game's load, because the pak marks were cleared above and loading sets
    // them again.
    CL_SendPureChecksums();
  }
}

// Goes on to the full restart so that the user interface and client game start again against the
// new sound system.
void CL_Snd_Restart_f(void) {
  S_Shutdown();
  S_Init();
  CL_Vid_Restart_f();
}

// Creates the client's cvars with defaults and flags. A pointer is kept for those read through a
// global; the others are looked up by name, like cl_currentServerIP in the download code.
// cl_nodelta and cl_debugMove are declared above but set in CL_InitInput.
static void CL_RegisterCvars(void) {
  // connection
  cl_noprint = Cvar_Get("cl_noprint", "0", 0);
  Cvar_Get("cl_motd", "1", 0);
  cl_timeout = Cvar_Get("cl_timeout", "200", 0);
  Cvar_Get("cl_wwwDownload", "1", CVF_USERINFO | CVF_ARCHIVE);
  cl_timegraph = Cvar_Get("timegraph", "0", CVF_CHEAT);
  Cvar_Get("cl_showServerCommands", "0", 0);
  Cvar_Get("timedemo", "0", 0);
  Cvar_Get("nextdemo", "", 0);
  cl_avidemo = Cvar_Get("cl_avidemo", "0", 0);
  cl_forceavidemo = Cvar_Get("cl_forceavidemo", "0", 0);
  Cvar_Get("rconAddress", "", 0);
  Cvar_Get("cl_autoupdate", "1", CVF_ARCHIVE);
  Cvar_Get("cl_wavefilerecord", "0", CVF_TEMP);
  Cvar_Get("cl_timeNudge", "0", CVF_TEMP);
  cl_shownet = Cvar_Get("cl_shownet", "0", CVF_TEMP);
  cl_shownuments = Cvar_Get("cl_shownuments", "0", CVF_TEMP);
  Cvar_Get("cl_visibleClients", "0", CVF_TEMP);
  cl_showSend = Cvar_Get("cl_showSend", "0", CVF_TEMP);
  Cvar_Get("cl_showTimeDelta", "0", CVF_TEMP);
  Cvar_Get("cl_freezeDemo", "0", CVF_TEMP);
  Cvar_Get("rconPassword", "", CVF_TEMP);
  Cvar_Get("activeAction", "", CVF_TEMP);
  cl_autorecord = Cvar_Get("cl_autorecord", "0", CVF_TEMP);
  Cvar_Get("cl_packetloss", "0", CVF_CHEAT);
  Cvar_Get("cl_packetdelay", "0", CVF_CHEAT);
  // input
  cl_yawspeed = Cvar_Get("cl_yawspeed", "140", CVF_ARCHIVE);
  cl_pitchspeed = Cvar_Get("cl_pitchspeed", "140", CVF_ARCHIVE);
  cl_anglespeedkey = Cvar_Get("cl_anglespeedkey", "1.5", 0);
  cl_maxpackets = Cvar_Get("cl_maxpackets", "30", CVF_ARCHIVE);
  cl_packetdup = Cvar_Get("cl_packetdup", "1", CVF_ARCHIVE);
  cl_run = Cvar_Get("cl_run", "1", CVF_ARCHIVE);
  cl_sensitivity = Cvar_Get("sensitivity", "5", CVF_ARCHIVE);
  cl_mouseAccel = Cvar_Get("cl_mouseAccel", "0", CVF_ARCHIVE);
  cl_freelook = Cvar_Get("cl_freelook", "1", CVF_ARCHIVE);
  cl_showmouserate = Cvar_Get("cl_showmouserate", "0", 0);
  Cvar_Get("cl_conXOffset", "0", 0);
  Cvar_Get("cl_serverStatusResendTime", "750", 0);
  cl_bypassMouseInput = Cvar_Get("cl_bypassMouseInput", "0", 0);
  cl_doubletapdelay = Cvar_Get("cl_doubletapdelay", "350", CVF_ARCHIVE);
  m_pitch = Cvar_Get("m_pitch", "0.022", CVF_ARCHIVE);
  m_yaw = Cvar_Get("m_yaw", "0.022", CVF_ARCHIVE);
  m_forward = Cvar_Get("m_forward", "0.25", CVF_ARCHIVE);
  m_side = Cvar_Get("m_side", "0.25", CVF_ARCHIVE);
  m_filter = Cvar_Get("m_filter", "0", CVF_ARCHIVE);
  // downloads
  Cvar_Get("cl_allowDownload", "1", CVF_ARCHIVE);
  Cvar_Get("cl_maxPing", "800", CVF_ARCHIVE);
  // profiles
  Cvar_Get("cl_profile", "", CVF_READONLY);
  Cvar_Get("cl_defaultProfile", "", CVF_READONLY);
  // client game
  Cvar_Get("cg_autoswitch", "0", CVF_ARCHIVE);
  Cvar_Get("cg_grakparticles", "1", CVF_ARCHIVE);
  Cvar_Get("r_inGameVideo", "1", CVF_ARCHIVE);
  cg_recoilPitch = Cvar_Get("cg_recoilPitch", "0", CVF_READONLY);
  Cvar_Get("cl_motdString", "", CVF_READONLY);
  // Pairs of name and default; the loop after the table gives them all CVF_ARCHIVE, so a new
  // setting of this kind needs only another pair.
  static const char *const cgameArchived[][2] = {
      {"cg_drawCompass", "1"},      {"cg_drawNotifyText", "1"},  {"cg_quickMessageAlt", "1"},
      {"cg_popupLimboMenu", "1"},   {"cg_descriptiveText", "1"}, {"cg_drawTeamOverlay", "2"},
      {"cg_drawGun", "1"},          {"cg_cursorHints", "1"},     {"cg_voiceSpriteTime", "6000"},
      {"cg_crosshairSize", "48"},   {"cg_drawCrosshair", "1"},   {"cg_zoomDefaultSniper", "20"},
      {"cg_zoomstepsniper", "2"},   {"cg_predictItems", "1"},    {"cg_autoactivate", "1"},
      {"cg_viewsize", "100"},       {"cg_autoReload", "1"}};
  for (const auto &c : cgameArchived) Cvar_Get(c[0], c[1], CVF_ARCHIVE);
  static const char *const readOnly[][2] = {
      {"cl_demorecording", "0"}, {"cl_demofilename", ""},  {"cl_demooffset", "0"},
      {"cl_waverecording", "0"}, {"cl_wavefilename", ""},  {"cl_waveoffset", "0"},
      {"g_missionStats", "0"},   {"cl_waitForFire", "0"}};
  for (const auto &c : readOnly) Cvar_Get(c[0], c[1], CVF_READONLY);
  // user info
  Cvar_Get("name", "QZPlayer", CVF_USERINFO | CVF_ARCHIVE);
  Cvar_Get("rate", "5000", CVF_USERINFO | CVF_ARCHIVE);
  Cvar_Get("snaps", "20", CVF_USERINFO | CVF_ARCHIVE);
  Cvar_Get("cl_anonymous", "0", CVF_USERINFO | CVF_ARCHIVE);
  // Carries no CVF_ARCHIVE, unlike the user info above, so the password is not stored with the
  // saved settings.
  Cvar_Get("password", "", CVF_USERINFO);
  // translation and update
  Cvar_Get("cl_language", "0", CVF_ARCHIVE);
  Cvar_Get("cl_debugTranslation", "0", 0);
  Cvar_Get("cl_updateavailable", "0", CVF_READONLY);
  Cvar_Get("cl_updatefiles", "", CVF_READONLY);
  // where the browser, the message of the day and the update check go; a
  // name without a port takes the service's own
  Cvar_Get("cl_masterServer", "127.0.0.1", CVF_ARCHIVE);
  Cvar_Get("cl_updateServer", "127.0.0.1", CVF_ARCHIVE);
}

// Cvars come before the commands and the renderer, which may read them through the globals. Queued
// commands run once the renderer and screen are set up, and cl_running is raised after that.
void CL_Init(void) {
  Com_Print("----- Client Initialization -----\n");
  Con_Init();
  CL_ClearState();
  cls.state = CLS_DISCONNECTED;
  cls.realtime = 0;
  CL_InitInput();
  CL_RegisterCvars();
  CL_SetUpdateServerNames();
  CL_RegisterCommands();

  CL_InitRef();
  SCR_Init();
  Cbuf_ExecutePending();
  Cvar_ForceSet("cl_running", "1");

  CL_LoadTranslations_f();
  Com_Print("----- Client Initialization Complete -----\n");
}

void CL_Shutdown(void) {
  Com_Print("----- CL_Shutdown -----\n");
  if (cl_shutdownRunning) {
    std::printf("recursive shutdown\n");
    return;
  }
  cl_shutdownRunning = true;

  // Recording and connection end while the sound system and renderer are still up.
  CL_StopWaveRecording();
  CL_Disconnect(1);
  S_Shutdown();
  DL_Shutdown();
  CL_ShutdownRef(1);
  CL_ShutdownUI();
  CL_RemoveCommands();

  Cvar_ForceSet("cl_running", "0");
  cl_shutdownRunning = false;
  // Also clears the started flags, soundStarted included, so that a later start sets up each part
  // from nothing.
  std::memset(&cls, 0, sizeof(cls));
  Com_Print("-----------------------\n");
}
