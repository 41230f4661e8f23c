// The message of the day from the master and the auto-update contact: the
// update query, its answer, the fall-back update servers and the connection
// that fetches the update files.
#include "client/client.h"
#include "interfaces/snd_api.h"
#include "interfaces/ui_api.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"
#include "platform/sys.h"
#include "server/server_public.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_endian.h>

#include <cstdlib>
#include <cstring>

// Sends two out-of-band queries and stores their answers in cvars, with cls holding the state that
// sender and receiver share. CL_SetUpdateServerNames has to run first, since CL_CheckAutoUpdate
// resolves the first stored name, sends the update query and then asks for the message of the day.
// An answer counts only when it comes from the address that was asked. One that offers an update
// fills cl_updatefiles, and CL_GetAutoUpdate needs that cvar and the resolved address to start the
// connection.
enum { PORT_MOTD = 27951, PORT_UPDATE = 27960, MENU_UPDATE_AVAILABLE = 14 };

void CL_RequestMotd(void) {
  if (!Cvar_IntegerValue("cl_motd")) return;
  const char *master = Cvar_StringValue("cl_masterServer");
  Com_Print("Resolving %s\n", master);
  if (!NET_StringToAdr(master, &cls.motdServer)) {
    Com_Print("Couldn't resolve address\n");
    return;
  }
  // A netadr_t keeps its port in network order, hence the swap here and again for printing. On a
  // little-endian host 27951 (0x6D2F) is held as 0x2F6D.
  cls.motdServer.port = SDL_SwapBE16(PORT_MOTD);
  const netadr_t &a = cls.motdServer;
  Com_Print("%s resolved to %i.%i.%i.%i:%i\n", master, a.ip[0], a.ip[1], a.ip[2], a.ip[3],
            SDL_SwapBE16(a.port));

  // The random number ties the answer to this request: CL_MotdPacket drops a packet whose
  // challenge differs. CL_CheckAutoUpdate seeds std::rand before it calls here.
  Com_sprintf(cls.motdChallenge, sizeof(cls.motdChallenge), "%i", std::rand());
  char info[MAX_INFO_STRING];
  info[0] = 0;
  Info_SetValueForKey(info, "challenge", cls.motdChallenge);
  Info_SetValueForKey(info, "renderer", cls.glconfig.rendererString);
  Info_SetValueForKey(info, "version", Cvar_StringValue("version"));
  NET_OutOfBandPrint(NS_CLIENT, cls.motdServer, "getmotd \"%s\"\n", info);
}

void CL_MotdPacket(netadr_t from) {
  if (!NET_CompareAdr(from, cls.motdServer)) return;
  const char *info = Cmd_Arg(1);
  if (std::strcmp(Info_ValueForKey(info, "challenge"), cls.motdChallenge)) return;
  Xs_strncpyz(cls.motdInfo, info, sizeof(cls.motdInfo));
  Cvar_ForceSet("cl_motdString", Info_ValueForKey(info, "motd"));
}

static void CL_PrintUpdateAddress(const char *format, netadr_t a) {
  Com_DevPrint(format, a.ip[0], a.ip[1], a.ip[2], a.ip[3], SDL_SwapBE16(a.port));
}

void CL_CheckAutoUpdate(void) {
  if (!Cvar_IntegerValue("cl_autoupdate") || cls.autoupdateChecked) return;
  std::srand((unsigned)Sys_Milliseconds());
  if (CL_ResolveHost(cls.autoupdateServerNames[0], PORT_UPDATE, &cls.autoupdateServer)) {
    cls.autoupdateFirstServer = cls.autoupdateCurrentServer = 0;
    cls.autoupdateServerTried[0] = 1;
    CL_PrintUpdateAddress("autoupdate server at: %i.%i.%i.%i:%i\n", cls.autoupdateServer);
    NET_OutOfBandPrint(NS_CLIENT, cls.autoupdateServer, "getUpdateInfo \"%s\" \"%s\"\n",
                       ENGINE_VERSION, SDL_GetPlatform());
    CL_RequestMotd();
  } else {
    Com_DevPrint("Failed to resolve any Auto-update servers.\n");
    cls.autoupdateServerTried[0] = 1;
  }
  // Set after a failed resolve too, so later calls return at once until CL_ClearAutoUpdateCheck
  // resets the flag.
  cls.autoupdateChecked = 1;
}

void CL_UpdateInfoPacket(netadr_t from) {
  if (cls.autoupdateServer.type == NA_BAD) {
    Com_DevPrint("CL_UpdateInfoPacket:  Auto-Updater has bad address\n");
    return;
  }
  CL_PrintUpdateAddress("Auto-Updater resolved to %i.%i.%i.%i:%i\n", cls.autoupdateServer);
  if (!cls.autoupdateChecked || !NET_CompareAdr(from, cls.autoupdateServer)) {
    CL_PrintUpdateAddress("CL_UpdateInfoPacket:  Received packet from %i.%i.%i.%i:%i\n", from);
    return;
  }
  Cvar_ForceSet("cl_updateavailable", Cmd_Arg(1));
  if (!std::strcmp(Cmd_Arg(1), "1")) {
    Cvar_ForceSet("cl_updatefiles", Cmd_Arg(2));
    CL_UISetActiveMenu(MENU_UPDATE_AVAILABLE);
  }
}

// Returns 1 with cls.autoupdateServer resolved, or 0 when no server is left or cl_autoupdate is
// off. The search walks the ring from the current slot and ends on reaching the first one: with
// first 0 and slots 0 and 1 tried it takes slot 2, and after slot 4 it wraps to 0 and gives up.
int CL_ResolveAutoUpdateServer(void) {
  while (Cvar_IntegerValue("cl_autoupdate")) {
    while (cls.autoupdateServerTried[cls.autoupdateCurrentServer]) {
      cls.autoupdateCurrentServer = (cls.autoupdateCurrentServer + 1) % MAX_UPDATE_SERVERS;
      if (cls.autoupdateCurrentServer == cls.autoupdateFirstServer) return 0;
    }
    const int n = cls.autoupdateCurrentServer;
    Com_DevPrint("Resolving AutoUpdate Server... ");
    // Marked before resolving, so the next pass of the outer loop moves past a name that fails
    // instead of retrying it endlessly.
    cls.autoupdateServerTried[n] = 1;
    if (!CL_ResolveHost(cls.autoupdateServerNames[n], PORT_UPDATE, &cls.autoupdateServer)) {
      Com_DevPrint("Couldn't resolve address, trying next one...");
      continue;
    }
    CL_PrintUpdateAddress("%i.%i.%i.%i:%i\n", cls.autoupdateServer);
    return 1;
  }
  return 0;
}

void CL_GetAutoUpdate(void) {
  if (!cls.autoupdateChecked || std::strlen(Cvar_StringValue("cl_updatefiles")) <= 4) return;
  Com_DevPrint("Connecting to auto-update server...\n");
  S_StopAllSounds();
  // The user's download settings stay as they are: the update connection
  // fetches its files whatever they say.
  Cvar_ForceSet("r_uiFullScreen", "0");
  clc.serverMessage[0] = 0;
  if (com_sv_running && com_sv_running->integer) SV_Shutdown("Server quit\n");
  Cvar_ForceSet("sv_killserver", "1");
  SV_Frame(0);
  // Disconnecting clears clc, so the server address and the connect fields must be filled in after
  // it.
  CL_Disconnect(1);
  Con_Close();
  Xs_strncpyz(cls.servername, "Auto-Updater", sizeof(cls.servername));

  if (cls.autoupdateServer.type == NA_BAD) {
    Com_Print("Bad server address\n");
    cls.state = CLS_DISCONNECTED;
    Cvar_ForceSet("ui_connecting", "0");
    return;
  }
  clc.serverAddress = cls.autoupdateServer;
  Com_DevPrint("%s resolved to %s\n", cls.servername, NET_AdrToString(clc.serverAddress));
  cls.state = CLS_CONNECTING;
  cls.keyCatchers = 0;
  clc.connectPacketCount = 0;
  // For a clock that starts at 0 this lies more than RESEND_TIME in the past.
  clc.connectTime = -99999;
  Cvar_ForceSet("cl_currentServerAddress", "Auto-Updater");
}

void CL_OpenURL(const char *url) {
  if (!url || !url[0]) Com_Print("%s", CL_TranslateStringBuf("invalid/empty URL\n"));
  // No browser is opened.
}

int CL_IsUpdateServerAddress(netadr_t adr) {
  return cls.autoupdateChecked && NET_CompareAdr(adr, cls.autoupdateServer);
}

void CL_NoteAutoUpdateConnection(void) { cls.autoupdateConnection = 1; }

void CL_SetUpdateServerNames(void) {
  const char *name = Cvar_StringValue("cl_updateServer");
  // slot is a plain pointer, so sizeof would give the pointer's size; 64 is the length of a name
  // in cls. Every slot receives the same name.
  for (char *slot : cls.autoupdateServerNames) Xs_strncpyz(slot, name, 64);
  std::memset(cls.autoupdateServerTried, 0, sizeof(cls.autoupdateServerTried));
  cls.autoupdateServer.type = NA_BAD;
}

// Until the next check runs, update answers are refused as well, because CL_UpdateInfoPacket tests
// the same flag.
void CL_ClearAutoUpdateCheck(void) { cls.autoupdateChecked = 0; }

void CL_ClearUpdateInfoString(void) { cls.updateInfoString[0] = 0; }

const char *CL_UpdateInfoString(void) { return cls.updateInfoString; }
