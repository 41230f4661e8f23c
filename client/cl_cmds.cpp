// The client's console commands that belong to no other file, and the
// registration of all client commands.
#include "client/client.h"
#include "interfaces/snd_api.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"

#include <SDL2/SDL_endian.h>

#include <cstdlib>
#include <cstring>

// Holds small console commands and the table that ties command names to their functions, including
// functions defined elsewhere in the client. Registration walks that table once and hands each
// pair to the command system, which calls the function when the word is typed. Most handlers here
// print state or pass the call on; the remote console command does the real work, building a
// packet and sending it outside the normal message stream.
static void CL_Configstrings_f(void) {
  if (cls.state != CLS_ACTIVE) {
    Com_Print("Not connected to a server.\n");
    return;
  }
  // Offset 0 marks a string that was not set, so only the filled slots are listed.
  for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
    if (cl.gameState.stringOffsets[i]) Com_Print("%4i: %s\n", i, CL_ConfigString(i));
  }
}

static void CL_Clientinfo_f(void) {
  Com_Print("--------- Client Information ---------\n");
  Com_Print("state: %i\n", cls.state);
  Com_Print("Server: %s\n", cls.servername);
  Com_Print("User info settings:\n");
  Info_Print(Cvar_InfoString(CVF_USERINFO));
  Com_Print("--------------------------------------\n");
}

// With a value it sets the variable, with a name alone it prints it, and without arguments it does
// nothing. Words from the third on are joined by single blanks, so "setenv A b c" stores "b c".
static void CL_Setenv_f(void) {
  const int argc = Cmd_ArgCount();
  if (argc > 2) {
    char value[MAX_STRING_CHARS];
    Xs_strncpyz(value, Cmd_Arg(2), sizeof(value));
    for (int i = 3; i < argc; i++) {
      Xs_strcat(value, sizeof(value), " ");
      Xs_strcat(value, sizeof(value), Cmd_Arg(i));
    }
    setenv(Cmd_Arg(1), value, 1);
  } else if (argc == 2) {
    const char *env = getenv(Cmd_Arg(1));
    // A variable that is set but empty is not null and prints as "NAME=".
    if (env) {
      Com_Print("%s=%s\n", Cmd_Arg(1), env);
    } else {
      Com_Print("%s undefined\n", Cmd_Arg(1));
    }
  }
}

static void CL_ShowIP_f(void) { Sys_ShowIP(); }

static void CL_OpenedPK3List_f(void) { Com_Print("Opened PK3 Names: %s\n", FS_LoadedPakNames()); }

static void CL_ReferencedPK3List_f(void) {
  Com_Print("Referenced PK3 Names: %s\n", FS_ReferencedPakNames());
}

static void CL_SetRecommended_f(void) { Com_ApplyRecommendedPreset(); }

static void CL_Userinfo_f(void) {}  // takes the word so it is never forwarded

static void CL_UI_Restart_f(void) {
  // The old UI must be shut down before a new one is started.
  CL_ShutdownUI();
  CL_ClearAutoUpdateCheck();
  CL_InitUI();
}

static void CL_Snd_Reload_f(void) { S_Reload(); }

static void CL_Rcon_f(void) {
  const char *password = Cvar_StringValue("rconPassword");
  const char *raw = Cmd_RawText();
  // Skips "rcon " in the raw line, which keeps the quotes and spacing that split arguments would
  // lose. A bare "rcon" has only 4 characters and gives an empty command.
  const char *command = std::strlen(raw) > 5 ? raw + 5 : "";

  netadr_t to;
  if (cls.state >= CLS_CONNECTED) {
    // While connected the command goes to the current server, and rconAddress is not consulted.
    to = clc.netchan.remoteAddress;
  } else {
    const char *address = Cvar_StringValue("rconAddress");
    if (!address[0]) {
      Com_Print("You must either be connected,\nor set the 'rconAddress' cvar\nto issue rcon "
                "commands\n");
      return;
    }
    NET_StringToAdr(address, &to);
    // Ports are kept in network byte order, hence the swap; a port given in the address is left as
    // it is.
    if (to.port == 0) to.port = SDL_SwapBE16(PORT_SERVER);
  }

  // The packet is built in 1024 characters; a longer command is refused
  // rather than sent cut.
  char message[MAX_STRING_CHARS];
  // Four 0xff bytes mark a connectionless packet, which the receiver handles apart from the
  // sequenced stream.
  message[0] = message[1] = message[2] = message[3] = (char)0xff;
  // Counts the marker, "rcon ", the password, a blank and the command, without the final null. An
  // 8-character password with "status" gives 4 + 5 + 8 + 1 + 6 = 24.
  const int len = 4 + (int)std::strlen("rcon ") + (int)std::strlen(password) + 1 +
                  (int)std::strlen(command);
  // Equality is refused too, since the null needs the last byte.
  if (len >= (int)sizeof(message)) {
    Com_Print("rcon command too long\n");
    return;
  }
  Com_sprintf(message + 4, sizeof(message) - 4, "rcon %s %s", password, command);
  // The extra byte sends the null along.
  NET_SendPacket(NS_CLIENT, len + 1, message, to);
}

// A new client command needs a row here to be reachable from the console.
static const struct {
  const char *name;
  xcommand_t fn;
} cl_commands[] = {
    {"cmd", CL_ForwardToServer_f},
    {"configstrings", CL_Configstrings_f},
    {"clientinfo", CL_Clientinfo_f},
    {"snd_reload", CL_Snd_Reload_f},
    {"snd_restart", CL_Snd_Restart_f},
    {"vid_restart", CL_Vid_Restart_f},
    {"ui_restart", CL_UI_Restart_f},
    {"disconnect", CL_Disconnect_f},
    {"record", CL_Record_f},
    {"demo", CL_PlayDemo_f},
    {"cinematic", CL_PlayCinematic_f},
    {"stoprecord", CL_StopRecord_f},
    {"connect", CL_Connect_f},
    {"reconnect", CL_Reconnect_f},
    {"localservers", CL_LocalServers_f},
    {"globalservers", CL_GlobalServers_f},
    {"rcon", CL_Rcon_f},
    {"setenv", CL_Setenv_f},
    {"ping", CL_Ping_f},
    {"serverstatus", CL_ServerStatus_f},
    {"showip", CL_ShowIP_f},
    {"fs_openedList", CL_OpenedPK3List_f},
    {"fs_referencedList", CL_ReferencedPK3List_f},
    {"cache_startgather", CL_Cache_StartGather_f},
    {"cache_usedfile", CL_Cache_UsedFile_f},
    {"cache_setindex", CL_Cache_SetIndex_f},
    {"cache_mapchange", CL_Cache_MapChange_f},
    {"cache_endgather", CL_Cache_EndGather_f},
    {"updatehunkusage", CL_UpdateHunkUsage},
    {"updatescreen", SCR_UpdateScreen},
    {"SaveTranslations", CL_SaveTranslations_f},
    {"SaveNewTranslations", CL_SaveNewTranslations_f},
    {"LoadTranslations", CL_LoadTranslations_f},
    {"setRecommended", CL_SetRecommended_f},
    {"userinfo", CL_Userinfo_f},
    {"wav_record", CL_WavRecord_f},
    {"wav_stoprecord", CL_WavStopRecord_f},
};

void CL_RegisterCommands(void) {
  for (const auto &c : cl_commands) Cmd_AddCommand(c.name, c.fn);
}

// Works from its own list of names, not from cl_commands, so a command added to the table is
// removed here only if its name is added to this list as well.
void CL_RemoveCommands(void) {
  static const char *const removed[] = {
      "cmd",          "configstrings", "userinfo",      "snd_reload",      "snd_restart",
      "vid_restart",  "disconnect",    "record",        "demo",            "cinematic",
      "stoprecord",   "connect",       "localservers",  "globalservers",   "rcon",
      "setenv",       "ping",          "serverstatus",  "showip",          "model",
      "cache_startgather", "cache_usedfile", "cache_setindex", "cache_mapchange",
      "cache_endgather", "updatehunkusage", "wav_record", "wav_stoprecord"};
  for (const char *name : removed) Cmd_RemoveCommand(name);
}
