// Server globals, the server cvars and start-up.
#include "server/server.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"

// Holds the server's shared state and the cvar pointers that the other server code reads, and
// fills those pointers in one start-up pass. SV_Init registers the commands first, then the cvars
// with their defaults and flags, then starts the bot library. A cvar pointer is null until SV_Init
// has reached it, so code that may run earlier has to check it. The small helpers test the current
// game type against the bit masks in com_gameInfo and read a client's entity flags.
serverGlobals_t svs;
server_t sv;
vm_t *gvm;
// SVC_GetInfo reports this as "serverload"; -1 is the start value, which SV_Init sets again.
int sv_serverLoad = -1;
int sv_commandsRegistered;

cvar_t *sv_dmflags;
cvar_t *sv_fraglimit;
cvar_t *sv_timelimit;
cvar_t *sv_keywords;
cvar_t *sv_protocol;
cvar_t *sv_mapname;
cvar_t *sv_privateClients;
cvar_t *sv_hostname;
cvar_t *sv_maxclients;
cvar_t *sv_maxRate;
cvar_t *sv_minPing;
cvar_t *sv_maxPing;
cvar_t *sv_floodProtect;
cvar_t *sv_allowAnonymous;
cvar_t *sv_friendlyFire;
cvar_t *sv_maxlives;
cvar_t *sv_needpass;
cvar_t *sv_cheats;
cvar_t *sv_serverid;
cvar_t *sv_pure;
cvar_t *sv_rconPassword;
cvar_t *sv_privatePassword;
cvar_t *sv_fps;
cvar_t *sv_timeout;
cvar_t *sv_zombietime;
cvar_t *sv_nextmap;
cvar_t *sv_allowDownload;
// Index i holds sv_master<i+1>. The length must match MAX_MASTER_SERVERS in sv_master.cpp, whose
// loops index this array.
cvar_t *sv_master[5];
cvar_t *sv_reconnectlimit;
cvar_t *sv_tempbanmessage;
cvar_t *sv_showloss;
cvar_t *sv_padPackets;
cvar_t *sv_killserver;
cvar_t *sv_mapChecksum;
cvar_t *sv_reloading;
cvar_t *sv_lanForceRate;
cvar_t *sv_onlyVisibleClients;
cvar_t *sv_showAverageBPS;
cvar_t *sv_gamestate;
cvar_t *sv_antilag;
cvar_t *sv_gametype;
cvar_t *sv_dl_maxRate;
cvar_t *sv_wwwDownload;
cvar_t *sv_wwwBaseURL;
cvar_t *sv_wwwDlDisconnected;
cvar_t *sv_wwwFallbackURL;
cvar_t *sv_packetloss;
cvar_t *sv_packetdelay;
cvar_t *sv_fullmsg;

// Maps any game type to a bit number 0..31, because shifting a 32-bit value by a negative amount
// or by 32 and more is undefined. Adding 32 lifts the negative remainder that C++ gives for
// negative values: -1 stays -1, then becomes 31, while 33 becomes 1. Before sv_gametype is
// registered the type counts as 0.
static int SV_GameTypeBit(void) {
  int type = sv_gametype ? sv_gametype->integer : 0;
  return ((type % 32) + 32) % 32;
}

// With spGameTypes 4, game type 2 gives 1 and type 3 gives 0. When this is 1, heartbeats, query
// replies and payload scrambling are skipped.
int SV_GameIsSinglePlayer(void) {
  return (com_gameInfo.spGameTypes >> SV_GameTypeBit()) & 1;
}

int SV_GameIsCoop(void) {
  return (com_gameInfo.coopGameTypes >> SV_GameTypeBit()) & 1;
}

// Gives 0 for a null client or a slot without a game entity, so callers need no check of their
// own.
int SV_ClientServerFlags(const client_t *client) {
  if (!client || !client->gentity) return 0;
  return client->gentity->r.serverFlags;
}

void SV_Init(void) {
  SV_RegisterCommands();

  sv_dmflags = Cvar_Get("dmflags", "0", 0);
  sv_fraglimit = Cvar_Get("fraglimit", "0", 0);
  // CVF_SERVERINFO puts a cvar into the info string that SV_SendStatus sends to whoever asks, so a
  // value that must stay private cannot carry it.
  sv_timelimit = Cvar_Get("timelimit", "0", CVF_SERVERINFO);
  sv_keywords = Cvar_Get("sv_keywords", "", CVF_SERVERINFO);
  // SVC_GetInfo sends its own literal "84" instead of reading this cvar, so a protocol change has
  // to be made in both places.
  sv_protocol = Cvar_Get("protocol", "84", CVF_SERVERINFO | CVF_READONLY);
  sv_mapname = Cvar_Get("mapname", "nomap", CVF_SERVERINFO | CVF_READONLY);
  sv_privateClients = Cvar_Get("sv_privateClients", "0", CVF_SERVERINFO);
  sv_hostname = Cvar_Get("sv_hostname", "QZHost", CVF_ARCHIVE | CVF_SERVERINFO);
  sv_maxclients = Cvar_Get("sv_maxclients", "20", CVF_SERVERINFO | CVF_LATCH);
  sv_maxRate = Cvar_Get("sv_maxRate", "0", CVF_ARCHIVE | CVF_SERVERINFO);
  sv_minPing = Cvar_Get("sv_minPing", "0", CVF_ARCHIVE | CVF_SERVERINFO);
  sv_maxPing = Cvar_Get("sv_maxPing", "0", CVF_ARCHIVE | CVF_SERVERINFO);
  sv_floodProtect = Cvar_Get("sv_floodProtect", "1", CVF_ARCHIVE | CVF_SERVERINFO);
  sv_allowAnonymous = Cvar_Get("sv_allowAnonymous", "0", CVF_SERVERINFO);
  sv_friendlyFire = Cvar_Get("g_friendlyFire", "1", CVF_ARCHIVE | CVF_SERVERINFO);
  sv_maxlives = Cvar_Get("g_maxlives", "0", CVF_ARCHIVE | CVF_SERVERINFO | CVF_LATCH);
  sv_needpass = Cvar_Get("g_needpass", "0", CVF_SERVERINFO | CVF_READONLY);

  sv_cheats = Cvar_Get("sv_cheats", "1", CVF_SYSTEMINFO | CVF_READONLY);
  sv_serverid = Cvar_Get("sv_serverid", "0", CVF_SYSTEMINFO | CVF_READONLY);
  sv_pure = Cvar_Get("sv_pure", "1", CVF_SYSTEMINFO);
  Cvar_Get("sv_paks", "", CVF_SYSTEMINFO | CVF_READONLY);
  Cvar_Get("sv_pakNames", "", CVF_SYSTEMINFO | CVF_READONLY);
  Cvar_Get("sv_referencedPaks", "", CVF_SYSTEMINFO | CVF_READONLY);
  Cvar_Get("sv_referencedPakNames", "", CVF_SYSTEMINFO | CVF_READONLY);

  // While this is empty, SVC_RemoteCommand refuses every command.
  sv_rconPassword = Cvar_Get("rconPassword", "", CVF_TEMP);
  sv_privatePassword = Cvar_Get("sv_privatePassword", "", CVF_TEMP);
  sv_fps = Cvar_Get("sv_fps", "20", CVF_TEMP);
  sv_timeout = Cvar_Get("sv_timeout", "240", CVF_TEMP);
  sv_zombietime = Cvar_Get("sv_zombietime", "2", CVF_TEMP);
  sv_nextmap = Cvar_Get("nextmap", "", CVF_TEMP);
  sv_allowDownload = Cvar_Get("sv_allowDownload", "1", CVF_ARCHIVE);

  // No master is contacted until the operator names one.
  sv_master[0] = Cvar_Get("sv_master1", "", 0);
  // i + 1 yields the names sv_master2 to sv_master5.
  for (int i = 1; i < 5; i++) {
    sv_master[i] = Cvar_Get(va("sv_master%i", i + 1), "", CVF_ARCHIVE);
  }

  sv_reconnectlimit = Cvar_Get("sv_reconnectlimit", "3", 0);
  sv_tempbanmessage = Cvar_Get(
      "sv_tempbanmessage",
      "You have been kicked and are temporarily banned from joining this server.", 0);
  sv_showloss = Cvar_Get("sv_showloss", "0", 0);
  sv_padPackets = Cvar_Get("sv_padPackets", "0", 0);
  sv_killserver = Cvar_Get("sv_killserver", "0", 0);
  sv_mapChecksum = Cvar_Get("sv_mapChecksum", "", CVF_READONLY);
  sv_reloading = Cvar_Get("g_reloading", "0", CVF_READONLY);
  sv_lanForceRate = Cvar_Get("sv_lanForceRate", "1", CVF_ARCHIVE);
  sv_onlyVisibleClients = Cvar_Get("sv_onlyVisibleClients", "0", 0);
  sv_showAverageBPS = Cvar_Get("sv_showAverageBPS", "0", 0);

  Cvar_Get("g_userTimeLimit", "0", 0);
  Cvar_Get("g_userAlliedRespawnTime", "0", 0);
  Cvar_Get("g_userAxisRespawnTime", "0", 0);
  Cvar_Get("g_maxlives", "0", 0);
  Cvar_Get("g_needpass", "0", CVF_SERVERINFO);
  Cvar_Get("g_altStopwatchMode", "0", CVF_ARCHIVE);
  Cvar_Get("g_minGameClients", "8", CVF_SERVERINFO);
  Cvar_Get("g_complaintlimit", "6", CVF_ARCHIVE);
  sv_gamestate = Cvar_Get("gamestate", "-1", CVF_MATCHINFO | CVF_READONLY);
  Cvar_Get("g_currentRound", "0", CVF_MATCHINFO);
  Cvar_Get("g_nextTimeLimit", "0", CVF_MATCHINFO);
  Cvar_Get("g_axismaxlives", "0", 0);
  Cvar_Get("g_alliedmaxlives", "0", 0);
  Cvar_Get("g_fastres", "0", CVF_ARCHIVE);
  Cvar_Get("g_fastResMsec", "1000", CVF_ARCHIVE);
  Cvar_Get("g_voteFlags", "0", CVF_SERVERINFO | CVF_READONLY);
  sv_antilag = Cvar_Get("g_antilag", "1", CVF_ARCHIVE | CVF_SERVERINFO);
  // com_gameInfo must be filled in before SV_Init runs, since its default game type becomes this
  // cvar's default text: 2 gives "2".
  sv_gametype = Cvar_Get("g_gametype", va("%i", com_gameInfo.defaultGameType),
                         CVF_SERVERINFO | CVF_LATCH);

  sv_dl_maxRate = Cvar_Get("sv_dl_maxRate", "42000", CVF_ARCHIVE);
  sv_wwwDownload = Cvar_Get("sv_wwwDownload", "0", CVF_ARCHIVE);
  sv_wwwBaseURL = Cvar_Get("sv_wwwBaseURL", "", CVF_ARCHIVE);
  sv_wwwDlDisconnected = Cvar_Get("sv_wwwDlDisconnected", "0", CVF_ARCHIVE);
  sv_wwwFallbackURL = Cvar_Get("sv_wwwFallbackURL", "", CVF_ARCHIVE);
  sv_packetloss = Cvar_Get("sv_packetloss", "0", CVF_CHEAT);
  sv_packetdelay = Cvar_Get("sv_packetdelay", "0", CVF_CHEAT);
  sv_fullmsg = Cvar_Get("sv_fullmsg", "Server is full.", CVF_ARCHIVE);

  SV_BotRegisterCvars();
  SV_BotInitBotLib();

  sv_serverLoad = -1;
}
