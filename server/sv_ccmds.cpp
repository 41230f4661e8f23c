// Operator commands: starting and restarting maps, loading saved games,
// stopping the server, status and settings printouts, master messages.
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/mathlib.h"
#include "core/msg.h"
#include "core/strings.h"
#include "core/vm.h"
#include "server/server.h"
#include "server/sv_savegame.h"

#include <cstdlib>
#include <cstring>

namespace {

// Values of the gamestate cvar that SV_MapRestart_f compares and stores.
enum {
  GAMESTATE_WAITING_FOR_PLAYERS = 2,
  GAMESTATE_WARMUP = 3,
  GAMESTATE_WARMUP_COUNTDOWN = 4,
  GAMESTATE_INTERMISSION = 5,
};

// Together these move svs.time on by 600 msec before clients re-enter a restarted map.
constexpr int SETTLE_FRAMES = 6;
constexpr int SETTLE_FRAME_MSEC = 100;

// The cvar pointer is tested first, so the answer is false before the cvar is registered.
bool ServerRunning(void) { return com_sv_running && com_sv_running->integer; }

// A count of zero or less prints nothing, so text wider than its column just pushes the rest of
// the row to the right.
void PrintBlanks(int count) {
  for (int i = 0; i < count; i++) Com_Print(" ");
}

// A game frame of the settling kind: the game runs at svs.time, which then
// moves on by SETTLE_FRAME_MSEC.
void SettleFrame(void) {
  VM_Call(gvm, GAME_RUN_FRAME, svs.time);
  svs.time += SETTLE_FRAME_MSEC;
}

// Reads a save's header, saying so when the file is missing (a bad save
// prints its own reason); true when the save can be used.
bool ReadSaveOrReport(const char *path, char *saveMap, int *saveTime) {
  saveRead_t read = SV_ReadSaveHeader(path, saveMap, saveTime);
  if (read == SAVE_MISSING) Com_Print("Can't find savegame %s\n", path);
  return read == SAVE_OK;
}

// The user info with the values of password keys hidden, in its own order.
void MaskedUserinfo(const char *info, char *out, int size) {
  // The text is built by appending, so it must start out empty.
  out[0] = 0;
  const char *cursor = info;
  while (cursor && *cursor) {
    char key[MAX_INFO_KEY], value[MAX_INFO_VALUE];
    Info_NextPair(&cursor, key, sizeof(key), value, sizeof(value));
    if (!key[0]) break;
    Xs_strcat(out, size, "\\");
    Xs_strcat(out, size, key);
    Xs_strcat(out, size, "\\");
    // Only the value passes through Cvar_ShownValue; the key is copied as it is, so the printout
    // still shows that a password is set.
    Xs_strcat(out, size, Cvar_ShownValue(key, value));
  }
}

}  // namespace

void SV_Heartbeat_f(void) { SV_RequestHeartbeat(); }

static void SV_Status_f(void) {
  if (!ServerRunning()) {
    Com_Print("Server is not running.\n");
    return;
  }
  Com_Print("map: %s\n", sv_mapname->string);
  Com_Print("num score ping name            lastmsg address               qport rate\n");
  Com_Print("--- ----- ---- --------------- ------- --------------------- ----- -----\n");
  int slots = SV_ClientSlotCount();
  for (int i = 0; i < slots; i++) {
    const client_t *cl = &svs.clients[i];
    if (cl->state == CS_FREE) continue;
    Com_Print("%3i ", i);
    // Without the game's client array there is no player state to read, and the score prints as 0.
    const playerState_t *ps = sv.gameClients ? SV_GameClientNum(i) : nullptr;
    Com_Print("%5i ", ps ? ps->persistant[0] : 0);
    // The state words take the place of the ping and fill the same five columns.
    if (cl->state == CS_CONNECTED) {
      Com_Print("CNCT ");
    } else if (cl->state == CS_ZOMBIE) {
      Com_Print("ZMBI ");
    } else {
      Com_Print("%4i ", cl->ping < 9999 ? cl->ping : 9999);
    }
    Com_Print("%s", cl->name);
    // Colour codes take no room on screen, so the padding counts visible characters: "^1Bob"
    // counts as 3 and gets 13 blanks.
    PrintBlanks(16 - Xs_VisibleLength(cl->name));
    Com_Print("%7i ", svs.time - cl->lastPacketTime);
    const char *address = NET_AdrToString(cl->netchan.remoteAddress);
    Com_Print("%s", address);
    PrintBlanks(22 - (int)strlen(address));
    Com_Print("%5i", cl->netchan.qport);
    Com_Print(" %5i", cl->rate);
    Com_Print("\n");
  }
  Com_Print("\n");
}

static void SV_Serverinfo_f(void) {
  Com_Print("Server info settings:\n");
  Info_Print(Cvar_InfoString(CVF_SERVERINFO | CVF_SERVERINFO_QUIET));
}

static void SV_Systeminfo_f(void) {
  Com_Print("System info settings:\n");
  Info_Print(Cvar_InfoString_Big(CVF_SYSTEMINFO));
}

// Prints the user info of the first connected client whose name matches, ignoring case. The name
// may be typed with its colour codes or without them.
static void SV_DumpUser_f(void) {
  if (!ServerRunning()) {
    Com_Print("Server is not running.\n");
    return;
  }
  if (Cmd_ArgCount() != 2) {
    Com_Print("Usage: info <userid>\n");
    return;
  }
  const char *wanted = Cmd_Arg(1);
  int slots = SV_ClientSlotCount();
  for (int i = 0; i < slots; i++) {
    client_t *cl = &svs.clients[i];
    if (cl->state < CS_CONNECTED) continue;
    char plain[MAX_NAME_LENGTH];
    // Xs_StripColors edits its text in place, so it works on a copy.
    Xs_strncpyz(plain, cl->name, sizeof(plain));
    Xs_StripColors(plain);
    if (Xs_stricmp(cl->name, wanted) && Xs_stricmp(plain, wanted)) continue;

    // Passwords in the user info are never shown.
    char shown[MAX_INFO_STRING];
    MaskedUserinfo(cl->userinfo, shown, sizeof(shown));
    Com_Print("userinfo\n");
    Com_Print("--------\n");
    Info_Print(shown);
    return;
  }
  Com_Print("Player %s is not on the server\n", wanted);
}

static void SV_Say_f(void) {
  if (!ServerRunning()) {
    Com_Print("Server is not running.\n");
    return;
  }
  if (Cmd_ArgCount() < 2) return;
  char args[MAX_STRING_CHARS];
  Xs_strncpyz(args, Cmd_ArgsJoined(), sizeof(args));
  const char *p = args;
  if (*p == '"') {
    p++;
    size_t len = strlen(p);
    // Since p starts one past args, args[len] is the last character of p. For "hi" in quotes, len
    // is 3 and args[3] is the closing quote, which leaves hi.
    if (len) args[len] = 0;  // the last character of the whole text
  }
  char text[MAX_STRING_CHARS];
  Com_sprintf(text, sizeof(text), "console: %s", p);
  SV_SendServerCommand(nullptr, "chat \"%s\"", text);
}

// Restarts the current map in place; connected clients stay in the game.
void SV_MapRestart_f(void) {
  if (sv.serverId == com_frameTime) return;  // spawned or restarted this frame
  if (!ServerRunning()) {
    Com_Print("Server is not running.\n");
    return;
  }

  if (Cmd_ArgCount() > 1) {
    // A nonzero delay only schedules the restart and announces its time: at svs.time 50000, a
    // delay of 10 gives 60000. Zero or text that is not a number goes on to restart at once.
    int delay = atoi(Cmd_Arg(1));
    if (delay) {
      // The delay is typed by an operator: keep the restart time in range.
      sv.restartTime = Math_ClampToInt((int64_t)svs.time + (int64_t)delay * 1000);
      SV_SetConfigstring(CFG_RESTART_TIME, va("%i", sv.restartTime));
      return;
    }
  }

  int singleOrCoop = SV_GameIsSinglePlayer() || SV_GameIsCoop();
  int current = Cvar_IntegerValue("gamestate");
  // The third token may ask for a game state; single-player and cooperative games ignore it and
  // use 0.
  int requested = (singleOrCoop || Cmd_ArgCount() < 3) ? 0 : atoi(Cmd_Arg(2));
  // Decides whether the state change is allowed. Warmup with no state asked for goes back to
  // waiting for players (3 becomes 2). Otherwise a repeat of the current nonzero state is refused,
  // both warmup states accept only 2, and intermission accepts only 2 or 4. So a plain restart
  // during the countdown (4, asking 0) does nothing.
  if (!singleOrCoop && current == GAMESTATE_WARMUP && requested == 0) {
    requested = GAMESTATE_WAITING_FOR_PLAYERS;
  } else if ((requested == current && requested != 0) ||
             ((current == GAMESTATE_WARMUP || current == GAMESTATE_WARMUP_COUNTDOWN) &&
              requested != GAMESTATE_WAITING_FOR_PLAYERS) ||
             (current == GAMESTATE_INTERMISSION && requested != GAMESTATE_WAITING_FOR_PLAYERS &&
              requested != GAMESTATE_WARMUP_COUNTDOWN)) {
    return;
  }
  // Intermission is not a state to restart into, so a request for 5 is stored as 2.
  Cvar_ForceSet("gamestate", va("%i", requested == GAMESTATE_INTERMISSION
                                          ? GAMESTATE_WAITING_FOR_PLAYERS
                                          : requested));

  // A new client limit needs a full spawn rather than a restart in place. The map name is copied
  // first, because the cvar's own string may be replaced during the spawn.
  if (sv_maxclients->modified) {
    Com_Print("sv_maxclients variable change -- restarting.\n");
    char mapName[MAX_QPATH];
    Xs_strncpyz(mapName, sv_mapname->string, sizeof(mapName));
    SV_SpawnServer(mapName, 0);
    return;
  }

  // The clock is set back to the save's time before the game module restarts, so the settling
  // frames count on from there. A time still at -1 leaves svs.time alone. An unusable save ends
  // the restart before the server id changes.
  if (Cvar_IntegerValue("savegame_loading")) {
    char current[MAX_QPATH], saveMap[SAVE_MAPNAME_BYTES];
    SV_CurrentSavePath(current, sizeof(current));
    int saveTime = -1;
    if (!ReadSaveOrReport(current, saveMap, &saveTime)) return;
    if (saveTime >= 0) svs.time = saveTime;
  }

  // The bit is flipped rather than set, so that each restart differs from the one before it.
  svs.snapFlagServerBit ^= SNAPF_MAP_TOGGLE;
  // The frame time serves as the server id, which is why a second restart in the same frame is
  // turned away at the top.
  sv.serverId = com_frameTime;
  Cvar_ForceSet("sv_serverid", va("%i", sv.serverId));
  sv.state = SS_LOADING;
  sv.restarting = 1;
  Cvar_ForceSet("sv_serverRestarting", "1");

  SV_RestartGameModule();
  // The game runs these frames before any client is put back into it.
  for (int i = 0; i < SETTLE_FRAMES; i++) SettleFrame();

  sv.state = SS_GAME;
  sv.restarting = 0;

  int singlePlayer = SV_GameIsSinglePlayer();
  int slots = SV_ClientSlotCount();
  for (int i = 0; i < slots; i++) {
    client_t *cl = &svs.clients[i];
    // The order of the client states matters here: those below CS_CONNECTED are left out.
    if (cl->state < CS_CONNECTED) continue;
    int isBot = cl->netchan.remoteAddress.type == NA_BOT;
    if (isBot && singleOrCoop) continue;

    // The command goes out before the game is asked, so a client that is then refused has been
    // sent it too.
    SV_SendServerCommand(cl, "map_restart\n");
    if (SV_GameRefusesReconnect(cl, isBot)) {
      if (!(isBot && singlePlayer))
        Com_Print("SV_MapRestart_f(%d): dropped client %i - denied!\n", 0, i);
      continue;
    }
    cl->state = CS_ACTIVE;
    // The last command the client sent stands in for a new one.
    SV_ClientBecomeActive(cl, &cl->lastUsercmd);
  }

  // One more frame runs with the clients back in. The cvar stays at 1 until it is over, although
  // sv.restarting was cleared before the clients were handled.
  SettleFrame();
  Cvar_ForceSet("sv_serverRestarting", "0");
}

// map, devmap, spmap, spdevmap: token 1 is a map or, in single-player game
// types, a saved game.
static void SV_Map_f(void) {
  char command[MAX_QPATH], name[MAX_QPATH];
  Xs_strncpyz(command, Cmd_Arg(0), sizeof(command));
  Xs_strncpyz(name, Cmd_Arg(1), sizeof(name));
  int singlePlayerCommand = !Xs_stricmp(command, "spmap") || !Xs_stricmp(command, "spdevmap");
  int cheats = !Xs_stricmp(command, "devmap") || !Xs_stricmp(command, "spdevmap");

  if (singlePlayerCommand && !com_gameInfo.spEnabled) {
    Com_Print("Single Player is not enabled.\n");
    return;
  }

  char mapName[MAX_QPATH];
  Xs_strncpyz(mapName, name, sizeof(mapName));
  // Outside single player a save cannot be loaded by this command, so any load left over in these
  // cvars is cancelled.
  if (!SV_GameIsSinglePlayer()) {
    Cvar_ForceSet("savegame_loading", "0");
    Cvar_ForceSet("savegame_filename", "");
  } else {
    if (!Cvar_IntegerValue("com_buildScript")) {
      // Unless com_buildScript is set, only the g_reloading values 0 and 2 let the command go on.
      int reloading = Cvar_IntegerValue("g_reloading");
      if (reloading != 0 && reloading != 2) return;
    }
    if (strstr(name, ".sav")) {
      char folder[MAX_QPATH], path[MAX_QPATH];
      SV_SaveFolder(folder, sizeof(folder));
      // SV_LoadGame_f queues this command with the folder already in the path, while an operator
      // may type the bare name; the folder is put in front only when it is absent.
      if (!strncmp(name, folder, strlen(folder))) {
        Xs_strncpyz(path, name, sizeof(path));
      } else {
        Com_sprintf(path, sizeof(path), "%s%s", folder, name);
      }
      char saveMap[SAVE_MAPNAME_BYTES];
      int saveTime = -1;
      if (!ReadSaveOrReport(path, saveMap, &saveTime)) return;
      SV_CopyToCurrentSave(path);
      Cvar_ForceSet("savegame_loading", "1");
      Cvar_ForceSet("savegame_filename", path);
      // The map to start comes from the save's header, not from the file name.
      Xs_strncpyz(mapName, saveMap, sizeof(mapName));
      if (saveTime >= 0) svs.time = saveTime;
    } else {
      Cvar_ForceSet("savegame_loading", "0");
      Cvar_ForceSet("savegame_filename", "");
    }
  }

  // No handle is asked for: this only tests that the map exists, and it comes before the spawn so
  // that a mistyped name leaves the running map up.
  if (!FS_FOpenFileRead(va("maps/%s.bsp", mapName), nullptr, 0)) {
    Com_Print("Can't find map %s\n", mapName);
    return;
  }

  // Round state from the previous map must not carry over into the new one.
  Cvar_ForceSet("gamestate", "-1");
  Cvar_ForceSet("g_currentRound", "0");
  Cvar_ForceSet("g_nextTimeLimit", "0");

  // These are set before the spawn, so the new map starts with the single-player game type and
  // with bots enabled.
  if (singlePlayerCommand) {
    const char *type = va("%i", com_gameInfo.defaultSPGameType);
    Cvar_ForceSet("g_gametype", type);
    Cvar_Get("g_gametype", type, CVF_SERVERINFO | CVF_USERINFO | CVF_LATCH);
    Cvar_ForceSet("bot_enable", "1");
  }

  SV_SpawnServer(mapName, cheats);
  // SV_LoadGame_f reads this cvar to choose between spmap and spdevmap.
  Cvar_ForceSet("sv_cheats", cheats ? "1" : "0");
}

// Loads a save in one of two ways: a save of the map now running restarts that map in place, while
// another map is started through a queued map command. Nothing happens while a load or reload is
// already under way.
static void SV_LoadGame_f(void) {
  if (Cvar_IntegerValue("savegame_loading") || Cvar_IntegerValue("g_reloading")) return;
  const char *name = Cmd_Arg(1);
  if (!name[0]) {
    Com_Print("You must specify a savegame to load\n");
    return;
  }

  char folder[MAX_QPATH], path[MAX_QPATH];
  SV_SaveFolder(folder, sizeof(folder));
  Com_sprintf(path, sizeof(path), "%s%s", folder, name);
  // The extension test looks at the name, not at dots in a profile folder.
  const char *dot = strchr(name, '.');
  // Adds the extension when it is absent: "quick" becomes "quick.sav", while "quick.sav" stays as
  // it is.
  if (!dot || strncmp(dot + 1, "sav", 3)) Xs_strcat(path, sizeof(path), ".sav");
  for (char *p = path; *p; p++)
    if (*p == '\\') *p = '/';

  char saveMap[SAVE_MAPNAME_BYTES];
  int saveTime = -1;
  if (!ReadSaveOrReport(path, saveMap, &saveTime)) return;

  // A server spawned or restarted in this frame takes the other branch, because SV_MapRestart_f
  // would return without doing anything.
  if (ServerRunning() && sv.serverId != com_frameTime &&
      !Xs_stricmp(saveMap, sv_mapname->string)) {
    SV_CopyToCurrentSave(path);
    Cvar_ForceSet("savegame_loading", "2");
    Cvar_ForceSet("savegame_filename", path);
    // The restart reads its own arguments: give it a plain immediate one.
    Cmd_Tokenize("map_restart 0");
    SV_MapRestart_f();
  } else {
    // The command is queued, not run here; SV_Map_f then reads the header again and makes the
    // current copy itself. The cheat setting decides the command, so it survives the load.
    Cbuf_AddText(va("%s %s\n", Cvar_IntegerValue("sv_cheats") ? "spdevmap" : "spmap", path));
  }
}

static void SV_FieldInfo_f(void) {
  MSG_PrioritiseEntitystateFields();
  MSG_PrioritisePlayerStateFields();
}

static void SV_GameCompleteStatus_f(void) { SV_MasterGameCompleteStatus(); }

static void SV_KillServer_f(void) { SV_Shutdown("killserver"); }

void SV_RegisterCommands(void) {
  // Later calls return at once, so the commands are added a single time.
  if (sv_commandsRegistered) return;
  sv_commandsRegistered = 1;

  Cmd_AddCommand("heartbeat", SV_Heartbeat_f);
  Cmd_AddCommand("status", SV_Status_f);
  Cmd_AddCommand("serverinfo", SV_Serverinfo_f);
  Cmd_AddCommand("systeminfo", SV_Systeminfo_f);
  Cmd_AddCommand("dumpuser", SV_DumpUser_f);
  Cmd_AddCommand("map_restart", SV_MapRestart_f);
  Cmd_AddCommand("fieldinfo", SV_FieldInfo_f);
  Cmd_AddCommand("sectorlist", SV_SectorList_f);
  // The four map commands share one handler, which tells them apart by token 0.
  Cmd_AddCommand("map", SV_Map_f);
  Cmd_AddCommand("devmap", SV_Map_f);
  Cmd_AddCommand("spmap", SV_Map_f);
  Cmd_AddCommand("spdevmap", SV_Map_f);
  Cmd_AddCommand("gameCompleteStatus", SV_GameCompleteStatus_f);
  Cmd_AddCommand("loadgame", SV_LoadGame_f);
  Cmd_AddCommand("killserver", SV_KillServer_f);
  // The dedicated cvar is read just once, at registration; changing it later neither adds nor
  // removes the command.
  if (Cvar_IntegerValue("dedicated")) Cmd_AddCommand("say", SV_Say_f);
}
