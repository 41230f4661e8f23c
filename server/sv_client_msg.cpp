// Reading client packets: acknowledgements, reliable client commands with
// the engine's own command table, user commands and the binary tail.
#include "server/sv_net_local.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"
#include "core/vm.h"
#include "platform/sys_dll.h"

#include <cstdlib>
#include <cstring>

// Reads one client packet from header to tail. SV_ParseClientMessage checks the acknowledgements,
// then passes reliable commands to SV_ReadClientCommand and at most one block of moves to
// SV_ReadUserCommands. SV_DispatchClientCommand looks in the engine's table first and hands what
// is left to the game. Many of these steps can drop the client, so the callers test for CS_ZOMBIE
// before they read on. On a pure server the flags gotCP and pureAuthentic, set by the "cp"
// command, decide whether moves are run.
static void SV_Userinfo_f(client_t *cl) {
  Xs_strncpyz(cl->userinfo, Cmd_Arg(1), sizeof(cl->userinfo));
  SV_ApplyUserinfo(cl);
  if (gvm) VM_Call(gvm, GAME_CLIENT_USERINFO_CHANGED, SV_ClientNum(cl));
}

static void SV_Disconnect_f(client_t *cl) { SV_DropClient(cl, "disconnected"); }

// With both flags cleared, a client on a pure server has to send a new "cp" before
// SV_ReadUserCommands runs its moves again.
static void SV_Vdr_f(client_t *cl) {
  cl->pureAuthentic = 0;
  cl->gotCP = 0;
}

// Parses the server's list of loaded pure checksums (at most 1024 values).
static int SV_LoadedPureChecksums(int *values, int maxValues) {
  const char *p = FS_LoadedPakPureChecksums();
  int count = 0;
  while (p && *p && count < maxValues) {
    while (*p == ' ') p++;
    // Without this, trailing spaces would add a checksum of 0.
    if (!*p) break;
    values[count++] = atoi(p);
    while (*p && *p != ' ') p++;
  }
  return count;
}

static bool SV_PureChecksumsValid(void) {
  int cgameSum = 0, uiSum = 0;
  char name[MAX_QPATH];
  Xs_strncpyz(name, Sys_GetDllName("cgame"), sizeof(name));
  if (FS_FileIsInPAK(name, &cgameSum) != 1) return false;
  Xs_strncpyz(name, Sys_GetDllName("ui"), sizeof(name));
  if (FS_FileIsInPAK(name, &uiSum) != 1) return false;

  const int argc = Cmd_ArgCount();
  // The shortest form has six tokens: the command, a server id, the cgame sum, the ui sum, "@" and
  // the check value.
  if (argc < 6) return false;
  if (Cmd_Arg(2)[0] == '@' || atoi(Cmd_Arg(2)) != cgameSum) return false;
  if (Cmd_Arg(3)[0] == '@' || atoi(Cmd_Arg(3)) != uiSum) return false;
  if (Cmd_Arg(4)[0] != '@') return false;

  // tokens 5 .. argc-1: n pak checksums and the check value
  const int n = argc - 6;
  static int clientSums[MAX_CMD_ARGS];
  // With 9 tokens n is 3: the sums are tokens 5, 6 and 7, and the check value is token 8.
  for (int i = 0; i < n; i++) clientSums[i] = atoi(Cmd_Arg(5 + i));
  const int check = atoi(Cmd_Arg(argc - 1));

  for (int i = 0; i < n; i++) {
    // A sum given twice cancels itself out in the xor below, so the check value alone would not
    // show it.
    for (int j = i + 1; j < n; j++) {
      if (clientSums[i] == clientSums[j]) return false;
    }
  }

  static int serverSums[1024];
  const int numServer = SV_LoadedPureChecksums(serverSums, 1024);
  for (int i = 0; i < n; i++) {
    bool found = false;
    for (int j = 0; j < numServer && !found; j++) found = clientSums[i] == serverSums[j];
    if (!found) return false;
  }

  // With a feed of 100 and the sums 7 and 12, 100 ^ 7 is 99, 99 ^ 12 is 111, and 111 ^ 2 for the
  // count gives 109.
  int value = sv.checksumFeed;
  for (int i = 0; i < n; i++) value ^= clientSums[i];
  value ^= n;
  return value == check;
}

static void SV_PureCheck_f(client_t *cl) {
  if (!sv_pure->integer) return;
  // An answer meant for an earlier feed leaves both flags as they are, so it neither passes nor
  // fails the client.
  if (atoi(Cmd_Arg(1)) < sv.checksumFeedServerId) {
    Com_DevPrint("ignoring outdated cp command from client %s\n", cl->name);
    return;
  }
  const bool good = SV_PureChecksumsValid();
  cl->gotCP = 1;
  if (good) {
    cl->pureAuthentic = 1;
    return;
  }
  cl->pureAuthentic = 0;
  cl->nextSnapshotTime = -1;
  cl->state = CS_ACTIVE;
  // Has to go out before the drop, which changes the state to CS_ZOMBIE.
  SV_SendClientSnapshot(cl);
  SV_DropClient(cl, "Unpure client detected. Invalid .PK3 files referenced!");
}

struct svClientCommand_t {
  const char *name;
  void (*handler)(client_t *cl);
  int beforeMapChange;  // also run for packets from before the current map
};

// Only "disconnect" is marked to run for packets from before the map change, so a client can leave
// at that point but not start a download.
static const svClientCommand_t sv_clientCommands[] = {
    {"userinfo", SV_Userinfo_f, 0}, {"disconnect", SV_Disconnect_f, 1},
    {"cp", SV_PureCheck_f, 0},      {"vdr", SV_Vdr_f, 0},
    {"download", SV_Download_f, 0}, {"nextdl", SV_NextDl_f, 0},
    {"stopdl", SV_StopDl_f, 0},     {"donedl", SV_DoneDl_f, 0},
    {"wwwdl", SV_WWWDownload, 0},
};

// clientOK holds back only what would go to the game; commands in the table run even during flood
// protection. A table command that beforeMapChange keeps from running is passed on like an unknown
// one.
void SV_DispatchClientCommand(client_t *cl, const char *text, int clientOK, int beforeMapChange) {
  Cmd_Tokenize(text);
  bool ran = false;
  for (const svClientCommand_t &u : sv_clientCommands) {
    if (strcmp(Cmd_Arg(0), u.name) != 0) continue;
    if (!beforeMapChange || u.beforeMapChange) {
      u.handler(cl);
      ran = true;
    }
    break;
  }
  if (ran) return;
  if (clientOK) {
    if (sv.state == SS_GAME && gvm) VM_Call(gvm, GAME_CLIENT_COMMAND, SV_ClientNum(cl));
  } else {
    Com_DevPrint("client text ignored for %s: %s\n", cl->name, Cmd_Arg(0));
  }
}

static bool SV_CommandIsFloodable(const char *s) {
  // These compare only the start of the text, so "team" covers "team red" as well. "forcetapout"
  // below has to be the whole text, in any case.
  if (!strncmp(s, "team", 4) || !strncmp(s, "setspawnpt", 10) || !strncmp(s, "score", 5)) {
    return false;
  }
  return Xs_stricmp(s, "forcetapout") != 0;
}

// Returns 1 when the caller may read on and 0 when the client was dropped for a gap in the
// sequence.
int SV_ReadClientCommand(client_t *cl, msg_t *msg, int beforeMapChange) {
  const int seq = MSG_ReadLong(msg);
  char text[MAX_STRING_CHARS];
  // Read before the sequence test, because even a repeated command has to be taken out of the
  // message to reach the next one.
  Xs_strncpyz(text, MSG_ReadString(msg), sizeof(text));

  if (seq <= cl->lastClientCommand) return 1;  // already executed

  Com_DevPrint("clientCommand: %s : %i : %s\n", cl->name, seq, text);

  if (seq > cl->lastClientCommand + 1) {
    // unsigned: a sequence near the top of the range must not overflow the count
    Com_Print("Client %s lost %u clientCommands\n", cl->name,
              static_cast<unsigned>(seq) - static_cast<unsigned>(cl->lastClientCommand) + 1u);
    SV_DropClient(cl, "Lost reliable commands");
    return 0;
  }

  const bool floodable = SV_CommandIsFloodable(text);
  const int clientOK = (com_cl_running && com_cl_running->integer) || cl->state < CS_ACTIVE ||
                       !sv_floodProtect->integer || !floodable || svs.time >= cl->nextReliableTime;
  // Only an accepted command moves the time on. One at 1000 blocks until 1800; another at 1500 is
  // ignored without lengthening the wait.
  if (floodable && svs.time >= cl->nextReliableTime) cl->nextReliableTime = svs.time + 800;

  SV_DispatchClientCommand(cl, text, clientOK, beforeMapChange);

  // Recorded even when flood protection ignored the text, so the same command sent again is not
  // tried later.
  cl->lastClientCommand = seq;
  Xs_strncpyz(cl->lastClientCommandString, text, sizeof(cl->lastClientCommandString));
  return 1;
}

void SV_ReadUserCommands(client_t *cl, msg_t *msg, int delta) {
  // Without a delta base the client gets snapshots that build on nothing earlier.
  cl->deltaMessage = delta ? cl->messageAcknowledge : -1;

  // The count comes from the packet and has to be checked before it is used to fill the fixed
  // array below.
  const int count = MSG_ReadByte(msg);
  if (count < 1) {
    SV_ClientWarning(cl, "cmdCount < 1\n");
    return;
  }
  if (count > MAX_PACKET_USERCMDS) {
    SV_ClientWarning(cl, "cmdCount > MAX_PACKET_USERCMDS\n");
    return;
  }

  // The client has to derive the same key to be understood: it mixes the feed, the acknowledged
  // message and the last server command the client acknowledged.
  const int key = sv.checksumFeed ^ cl->messageAcknowledge ^
                  static_cast<int>(Com_StringHash(
                      cl->reliableCommands[cl->reliableAcknowledge & (MAX_RELIABLE_COMMANDS - 1)], 32));

  usercmd_t cmds[MAX_PACKET_USERCMDS];
  usercmd_t nullcmd;
  std::memset(&nullcmd, 0, sizeof(nullcmd));
  // The first command is a delta from all zeros and each later one from its predecessor, so they
  // have to be read in order.
  const usercmd_t *oldcmd = &nullcmd;
  for (int i = 0; i < count; i++) {
    MSG_ReadDeltaUsercmdKey(msg, key, oldcmd, &cmds[i]);
    oldcmd = &cmds[i];
  }

  cl->frames[cl->messageAcknowledge & PACKET_MASK].messageAcked = svs.time;

  // No "cp" has arrived, so the moves are thrown away. A primed client just waits, while an active
  // one gets the gamestate again.
  if (sv_pure->integer && !cl->pureAuthentic && !cl->gotCP) {
    if (cl->state == CS_ACTIVE) {
      Com_DevPrint("%s: didn't get cp command, resending gamestate\n", cl->name);
      SV_SendClientGameState(cl);
    }
    return;
  }

  if (cl->state == CS_PRIMED) SV_ClientBecomeActive(cl, &cmds[0]);

  // Reached only once a "cp" was received, so a missing pureAuthentic means that its checksums
  // failed.
  if (sv_pure->integer && !cl->pureAuthentic) {
    SV_DropClient(cl, "Cannot validate pure client!");
    return;
  }
  if (cl->state != CS_ACTIVE) {
    cl->deltaMessage = -1;
    return;
  }

  const bool singlePlayer = SV_GameIsSinglePlayer() != 0;
  for (int i = 0; i < count; i++) {
    if (cmds[i].serverTime > cmds[count - 1].serverTime) continue;
    // Packets may repeat older moves. With times 100, 150 and 200 and a last move at 150, only 200
    // is run.
    if (!singlePlayer && cmds[i].serverTime <= cl->lastUsercmd.serverTime) continue;
    cl->lastUsercmd = cmds[i];
    // The state is tested on each pass because the game may drop the client during a move.
    if (cl->state == CS_ACTIVE && gvm) VM_Call(gvm, GAME_CLIENT_MOVE, SV_ClientNum(cl));
  }
}

void SV_ParseClientMessage(client_t *cl, msg_t *msg) {
  MSG_Bitstream(msg);
  // Bit reading starts after the bytes already read: a readcount of 4 becomes bit 32.
  msg->bit = msg->readcount << 3;

  const int serverId = MSG_ReadLong(msg);
  const int messageAcknowledge = MSG_ReadLong(msg);
  if (messageAcknowledge < 0) return;
  // Nothing with that sequence was sent yet: a delta base from it would be stale.
  if (messageAcknowledge >= cl->netchan.outgoingSequence) return;

  const int reliableAcknowledge = MSG_ReadLong(msg);
  // Commands that old have been overwritten in the ring. With room for 64 and a sequence of 100,
  // 36 is accepted and 35 is not; the client then counts as caught up and the packet is skipped.
  if (reliableAcknowledge < cl->reliableSequence - MAX_RELIABLE_COMMANDS) {
    cl->reliableAcknowledge = cl->reliableSequence;
    return;
  }
  // Acknowledging commands never queued would let the ring be overrun.
  if (reliableAcknowledge > cl->reliableSequence) return;

  cl->messageAcknowledge = messageAcknowledge;
  cl->reliableAcknowledge = reliableAcknowledge;

  if (serverId != sv.serverId && !cl->downloadName[0] &&
      !strstr(cl->lastClientCommandString, "nextdl")) {
    if (serverId >= sv.restartedServerId && serverId < sv.serverId) {
      Com_DevPrint("%s : ignoring pre map_restart / outdated client message\n", cl->name);
      return;
    }
    // The client has acknowledged something later than the gamestate yet still names another
    // server id, so the gamestate was lost.
    if (cl->gamestateMessageNum < cl->messageAcknowledge) {
      Com_DevPrint("%s : dropped gamestate, resending\n", cl->name);
      SV_SendClientGameState(cl);
    }
    // Moves are not read here, as they belong to another map.
    while (MSG_ReadByte(msg) == clc_clientCommand) {
      if (!SV_ReadClientCommand(cl, msg, 1)) return;
      if (cl->state == CS_ZOMBIE) return;
    }
    return;
  }

  int c;
  for (;;) {
    c = MSG_ReadByte(msg);
    if (c != clc_clientCommand) break;
    if (!SV_ReadClientCommand(cl, msg, 0)) return;
    if (cl->state == CS_ZOMBIE) return;
  }

  if (c == clc_move || c == clc_moveNoDelta) {
    SV_ReadUserCommands(cl, msg, c == clc_move);
    if (cl->state == CS_ZOMBIE) return;
    c = MSG_ReadByte(msg);
  }
  if (c != clc_EOF) SV_ClientWarning(cl, "WARNING: bad command byte for client %i\n", SV_ClientNum(cl));

  MSG_BeginReadingUncompressed(msg);
  const int remaining = msg->cursize - msg->readcount;
  // Bytes left after the bit stream are a binary message for the game; a tail that is too long is
  // ignored without a warning.
  if (remaining >= 1 && remaining <= MAX_BINARY_MESSAGE) {
    SV_GameBinaryMessageReceived(SV_ClientNum(cl), reinterpret_cast<const char *>(msg->data + msg->readcount),
                                 remaining, cl->lastUsercmd.serverTime);
  }
}
