// The connection state machine: connect, reconnect and disconnect, map
// loading of a local server, connection requests and their resends, the
// connection time-out and the client frame.
#include "client/client.h"
#include "interfaces/snd_api.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"
#include "server/server_public.h"

#include <SDL2/SDL_endian.h>

#include <cstring>

// Drives the client from disconnected to connected and back. CL_Connect_f ends the old session,
// resolves the address and sets cls.state; the request packets then come from CL_CheckForResend,
// which CL_Frame calls until the state moves on. CL_MapLoading takes the same route for a local
// server but sends its first request at once. CL_Disconnect zeroes clc and cl, so whatever a new
// connection needs in them must be set after it.
clientStatic_t cls;
clientConnection_t clc;
clientActive_t cl;
int cl_connectedToPureServer;

void CL_ClearState(void) { std::memset(&cl, 0, sizeof(cl)); }

void CL_Connect_f(void) {
  if (Cmd_ArgCount() != 2) {
    Com_Print("usage: connect [server]\n");
    return;
  }
  char server[MAX_OSPATH];
  Xs_strncpyz(server, Cmd_Arg(1), sizeof(server));

  S_StopAllSounds();
  Cvar_ForceSet("r_uiFullScreen", "0");
  Cvar_ForceSet("ui_connecting", "1");
  CL_RequestMotd();
  clc.serverMessage[0] = 0;

  if (com_sv_running && com_sv_running->integer && !std::strcmp(server, "localhost")) {
    SV_Shutdown("Server quit\n");
  }
  // The server gets one frame of zero length with this flag set before the client drops its own
  // connection.
  Cvar_ForceSet("sv_killserver", "1");
  SV_Frame(0);

  CL_Disconnect(1);
  Con_Close();
  Xs_strncpyz(cls.servername, server, sizeof(cls.servername));

  // The address is stored in clc, so this has to come after CL_Disconnect has zeroed it.
  if (!NET_StringToAdr(cls.servername, &clc.serverAddress)) {
    Com_Print("Bad server address\n");
    cls.state = CLS_DISCONNECTED;
    Cvar_ForceSet("ui_connecting", "0");
    return;
  }
  // Port 0 means that the name gave none. The port is held in network byte order, hence the swap.
  if (clc.serverAddress.port == 0) clc.serverAddress.port = SDL_SwapBE16(PORT_SERVER);
  char address[64];
  Xs_strncpyz(address, NET_AdrToString(clc.serverAddress), sizeof(address));
  Com_Print("%s resolved to %s\n", cls.servername, address);

  // The state picks the packet that CL_CheckForResend sends: a local address skips "getchallenge"
  // and goes straight to "connect".
  cls.state = NET_IsLocalAddress(clc.serverAddress) ? CLS_CHALLENGING : CLS_CONNECTING;

  Cvar_ForceSet("cl_avidemo", "0");
  Cvar_ForceSet("com_errorDiagnoseIP", address);
  Cvar_ForceSet("com_errorMessage", "");
  cls.keyCatchers = 0;
  // A time far in the past, so that the first request need not wait for RESEND_TIME to go by.
  clc.connectTime = -99999;
  clc.connectPacketCount = 0;
  Cvar_ForceSet("cl_currentServerAddress", server);
  Cvar_ForceSet("cl_currentServerIP", address);
  static const char *const cleared[] = {"mp_playerType", "mp_currentPlayerType", "mp_weapon",
                                        "mp_team", "mp_currentTeam", "ui_limboOptions",
                                        "ui_limboPrevOptions", "ui_limboObjective"};
  for (const char *name : cleared) Cvar_ForceSet(name, "0");
}

void CL_Reconnect_f(void) {
  if (!cls.servername[0] || !std::strcmp(cls.servername, "localhost")) {
    Com_Print("Can't reconnect to localhost.\n");
    return;
  }
  // Quoted, so that a name holding ';' or a line end stays one argument.
  // The name came from a "connect" argument: it holds no '"'.
  char name[MAX_OSPATH];
  int n = 0;
  for (const char *s = cls.servername; *s && n < (int)sizeof(name) - 1; s++) {
    if (*s == '"' || *s == '\n' || *s == '\r') continue;
    name[n++] = *s;
  }
  name[n] = 0;
  Cbuf_AddText(va("connect \"%s\"\n", name));
}

void CL_Disconnect_f(void) {
  CL_StopFullScreenCinematic();
  Cvar_ForceSet("savegame_loading", "0");
  Cvar_ForceSet("g_reloading", "0");
  // A live connection is left by raising a disconnect error, not by calling CL_Disconnect from
  // here.
  if (cls.state != CLS_DISCONNECTED && cls.state != CLS_CINEMATIC) {
    Com_RaiseError(ERRK_DISCONNECT, "Disconnected from server");
  }
}

void CL_Disconnect(int showMainMenu) {
  if (!com_cl_running || !com_cl_running->integer) return;

  Cvar_ForceSet("r_uiFullScreen", "1");
  if (clc.demorecording) CL_StopRecord_f();

  if (!cls.wwwDlDisconnected) CL_StopDownloads();
  // Closed while the handle is still known: the clearing of clc below would lose it.
  if (clc.demofile) {
    FS_FCloseFile(clc.demofile);
    clc.demofile = 0;
  }
  if (CL_UILoaded() && showMainMenu) CL_UISetActiveMenu(0);

  CL_StopFullScreenCinematic();
  S_ClearSoundBuffer(1);

  // Comes before clc is cleared and the state changes, since the farewell command needs the
  // sequence numbers of the old connection.
  if (cls.state >= CLS_CONNECTED) {
    // Three at once, so that the server sees the command even if two are lost.
    // (A full ring has no room left: the error path must not raise again.)
    if (clc.reliableSequence - clc.reliableAcknowledge < MAX_RELIABLE_COMMANDS) {
      CL_AddReliableCommand("disconnect");
    }
    CL_WriteCmdPacket();
    CL_WriteCmdPacket();
    CL_WriteCmdPacket();
  }

  CL_ClearState();
  // A sound capture outlives the connection: its file stays open and is
  // finished by "wav_stoprecord" or a memory flush.
  const int waverecording = clc.waverecording, wavetime = clc.wavetime;
  const fileHandle_t wavefile = clc.wavefile;
  std::memset(&clc, 0, sizeof(clc));
  clc.waverecording = waverecording;
  clc.wavefile = wavefile;
  clc.wavetime = wavetime;

  // With wwwDlDisconnected set, the download outlives the connection and CL_Frame keeps stepping
  // it, so its names must stay.
  if (!cls.wwwDlDisconnected) {
    cls.downloadRestart = 0;
    cls.downloadName[0] = 0;
    cls.downloadTempName[0] = 0;
    cls.originalDownloadName[0] = 0;
  }

  Cvar_ForceSet("sv_cheats", "1");
  cl_connectedToPureServer = 0;

  // Taken before the state is overwritten: the UI is restarted only when there was a connection or
  // an attempt at one to leave.
  const bool wasConnected = cls.state > CLS_DISCONNECTED;
  cls.state = CLS_DISCONNECTED;
  if (CL_UILoaded() && wasConnected) {
    CL_ShutdownUI();
    CL_InitUI();
  }
}

void CL_MapLoading(void) {
  if (!com_cl_running || !com_cl_running->integer) return;
  Con_Close();
  cls.keyCatchers = 0;

  if (cls.state >= CLS_CONNECTED && !Xs_stricmp(cls.servername, "localhost")) {
    // The same local server: keep the connection, a new game state follows.
    cls.state = CLS_CONNECTED;
    CL_ClearUpdateInfoString();
    clc.serverMessage[0] = 0;
    std::memset(&cl.gameState, 0, sizeof(cl.gameState));
    clc.lastPacketSentTime = -9999;
    SCR_UpdateScreen();
    return;
  }

  Cvar_ForceSet("nextmap", "");
  CL_Disconnect(1);
  Xs_strncpyz(cls.servername, "localhost", sizeof(cls.servername));
  cls.state = CLS_CHALLENGING;
  cls.keyCatchers = 0;
  SCR_UpdateScreen();
  // Makes the wait in CL_CheckForResend count as over even at realtime 0, as 0 - (-RESEND_TIME)
  // equals RESEND_TIME. With the 0 left by CL_Disconnect, the call below could return without
  // sending.
  clc.connectTime = -RESEND_TIME;
  NET_StringToAdr(cls.servername, &clc.serverAddress);
  CL_CheckForResend();  // a local server needs no challenge
}

void CL_CheckForResend(void) {
  if (clc.demoplaying) return;
  if (cls.state != CLS_CONNECTING && cls.state != CLS_CHALLENGING) return;
  // At most one request goes out per RESEND_TIME. CL_Frame may call this each frame, and a lost
  // packet is made good by the next one.
  if (cls.realtime - clc.connectTime < RESEND_TIME) return;

  clc.connectTime = cls.realtime;
  clc.connectPacketCount++;

  if (cls.state == CLS_CONNECTING) {
    NET_OutOfBandPrint(NS_CLIENT, clc.serverAddress, "getchallenge");
    return;
  }

  char info[MAX_INFO_STRING];
  Cvar_InfoStringToBuffer(CVF_USERINFO, info, sizeof(info));
  Info_SetValueForKey(info, "protocol", va("%i", PROTOCOL_VERSION));
  Info_SetValueForKey(info, "qport", va("%i", Cvar_IntegerValue("net_qport")));
  Info_SetValueForKey(info, "challenge", va("%i", clc.challenge));

  // "connect" + quote + at most 1023 characters + quote
  char data[MAX_INFO_STRING + 16];
  // With the longest info string this takes 9 + 1023 + 1 characters and the closing zero, 1034
  // bytes, which fits the 1040 of the buffer.
  int len = Com_sprintf(data, sizeof(data), "connect \"%s\"", info);
  NET_OutOfBandData(NS_CLIENT, clc.serverAddress, (const byte *)data, len);
  cvar_modifiedFlags &= ~CVF_USERINFO;  // the server has the current user info now
}

void CL_ForwardCommandToServer(const char *text) {
  const char *cmd = Cmd_Arg(0);
  if (cmd[0] == '-') return;  // the release of a button command no one knows
  if (clc.demoplaying || cls.state < CLS_CONNECTED || cmd[0] == '+') {
    Com_Print("Unknown command \"%s\"\n", cmd);
    return;
  }
  CL_AddReliableCommand(Cmd_ArgCount() > 1 ? text : cmd);
}

void CL_ForwardToServer_f(void) {
  if (cls.state != CLS_ACTIVE || clc.demoplaying) {
    Com_Print("Not connected to a server.\n");
    return;
  }
  if (Cmd_ArgCount() > 1) CL_AddReliableCommand(Cmd_ArgsJoined());
}

void CL_CheckTimeout(void) {
  const bool paused = com_cl_paused && com_cl_paused->integer && com_sv_paused &&
                      com_sv_paused->integer;
  if (!paused && cls.state >= CLS_CONNECTED && cls.state != CLS_CINEMATIC &&
      cls.realtime - clc.lastPacketTime > cl_timeout->value * 1000) {
    // The connection is dropped on the sixth late frame in a row, and one frame in time resets the
    // count. A single long stall therefore does not end it before waiting packets can be read.
    if (++cl.timeoutcount > 5) {
      Cvar_ForceSet("com_errorMessage", "Server connection timed out.");
      CL_Disconnect(1);
    }
  } else {
    cl.timeoutcount = 0;
  }
}

void CL_Frame(int msec) {
  if (!com_cl_running || !com_cl_running->integer) return;

  if (cls.state == CLS_DISCONNECTED && !(cls.keyCatchers & KEYCATCH_UI) &&
      !(com_sv_running && com_sv_running->integer)) {
    S_StopAllSounds();
    CL_UISetActiveMenu(1);
  }

  if (cl_avidemo->integer && msec) {
    if (cls.state == CLS_ACTIVE || cl_forceavidemo->integer) {
      Cbuf_ExecuteText(EXEC_NOW, "screenshot silent\n");
    }
    // Each captured frame advances the game by a fixed step, however long the screenshot takes: at
    // 30 and a time scale of 1, the integer division gives 33 ms. Rates above 1000 would give 0
    // and are raised to 1 ms.
    msec = (int)((1000 / cl_avidemo->integer) * com_timescale->value);
    if (msec == 0) msec = 1;
  }

  // Moved on before the time-out and resend checks below, which both measure against it.
  cls.realtime += msec;
  cls.frametime = msec;
  cls.realFrametime = msec;
  if (cl_timegraph->integer) SCR_DebugGraph(msec * 0.25f, 0);

  // While the client is paused the flag stays set, so a change of user info is sent once the pause
  // ends.
  if (cls.state >= CLS_CHALLENGING && !(com_cl_paused && com_cl_paused->integer) &&
      (cvar_modifiedFlags & CVF_USERINFO)) {
    cvar_modifiedFlags &= ~CVF_USERINFO;
    CL_AddReliableCommand(va("userinfo \"%s\"", Cvar_InfoString(CVF_USERINFO)));
  }

  // Runs ahead of the sending steps, so that after a time-out they already find the client
  // disconnected.
  CL_CheckTimeout();

  if ((cls.state == CLS_CONNECTED && clc.wwwDownloading) || cls.wwwDlDisconnected) {
    CL_DownloadStep();
  }

  CL_SendUserCmds();
  CL_CheckForResend();
  CL_SetCGameTime();
  SCR_UpdateScreen();
  S_Update();
  CL_RunFullScreenCinematic();
  Con_RunConsole();
  cls.framecount++;
}
