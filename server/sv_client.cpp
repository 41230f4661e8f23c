// Client connections: the challenge table, connect requests and their
// rejections, slot choice, dropping, user-info rules and entering the game.
#include "server/sv_net_local.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/siphash.h"
#include "core/strings.h"
#include "core/vm.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <random>

// Takes an address from its first challenge request to a player in the game and out again. A
// challenge request stores a value in svs.challenges, and a connect from anywhere but loopback has
// to return it before a slot is looked for. SV_ConnectSetUpSlot then zeroes the slot, the game is
// asked, and only after its consent does the state become CS_CONNECTED. SV_ClientBecomeActive
// starts play with the first user command, and SV_DropClient leaves the slot as CS_ZOMBIE. Because
// set-up zeroes the whole client_t, whatever a slot owns has to be released before that point.
enum {
  MAX_PENDING_PER_ADDRESS = 3,  // slots of one address connected but not yet in the game
};

// The hashed input is a running count followed by the address, so two requests from one address
// still hash different data.
int SV_ChallengeValue(netadr_t from) {
  // The key is drawn once; each challenge then hashes its own count.
  static const struct challengeKey_t {
    uint8_t bytes[16];
    challengeKey_t() {
      std::random_device source;
      for (int i = 0; i < 16; i += 4) {
        const uint32_t r = static_cast<uint32_t>(source());
        std::memcpy(bytes + i, &r, 4);
      }
    }
  } key;
  static uint64_t count;

  uint8_t input[8 + sizeof(netadr_t)];
  const uint64_t n = count++;
  std::memcpy(input, &n, 8);
  std::memcpy(input + 8, &from, sizeof(from));
  // Clearing the top bit keeps the value in 0..2147483647, so it survives being printed with %i
  // and read back with atoi.
  return static_cast<int>(Com_SipHash24(key.bytes, input, sizeof(input)) & 0x7fffffffu);
}

// Relies on the order of the state values: the comparison also takes in CS_PRIMED and CS_ACTIVE,
// which come after CS_CONNECTED.
int SV_CountConnectedClients(void) {
  int count = 0;
  for (int i = 0; i < SV_ClientSlotCount(); i++) {
    if (svs.clients[i].state >= CS_CONNECTED) count++;
  }
  return count;
}

// A temporarily banned address is told so and goes no further.
static bool SV_RefuseBanned(netadr_t from) {
  if (!SV_TempBanCheck(from)) return false;
  NET_OutOfBandPrint(NS_SERVER, from, "print\n%s\n", sv_tempbanmessage->string);
  return true;
}

// An IPv4 address's type and four bytes as one word, for quick equality.
static inline uint64_t SV_IpKey(const netadr_t &a) {
  // The copy below takes the first eight bytes as they lie, so a changed layout has to stop the
  // build instead of quietly comparing other fields.
  static_assert(offsetof(netadr_t, type) == 0 && offsetof(netadr_t, ip) == 4, "netadr_t layout");
  uint64_t k;
  std::memcpy(&k, &a, sizeof(k));
  return k;
}

// One pass looks for an idle entry with this exact address and port, the oldest entry of all and
// the oldest of the sender. An exact match comes back unchanged, so a repeated request gets the
// same challenge; otherwise an existing entry is overwritten, and the result is never null.
challenge_t *SV_ChallengeEntry(netadr_t from) {
  challenge_t *oldest = nullptr;
  challenge_t *oldestOfSender = nullptr;
  int held = 0;  // entries of the sender's address, any port
  if (from.type == NA_IP) {
    // The common case, with the address comparisons inline.
    const uint64_t key = SV_IpKey(from);
    challenge_t *table = svs.challenges;
    // Ages are compared with a strict less-than, so the lowest index wins a tie: times 500, 200,
    // 200 pick entry 1.
    int oldestIndex = 0, oldestTime = table[0].time;
    int senderIndex = -1, senderTime = 0;
    for (int i = 0; i < MAX_CHALLENGES; i++) {
      const challenge_t &c = table[i];
      const bool sameBase = SV_IpKey(c.adr) == key;
      if (sameBase) {
        // An entry already used by a connect is not handed out again, but it still counts towards
        // what the address holds.
        if (!c.connected && c.adr.port == from.port) return &table[i];
        held++;
        if (senderIndex < 0 || c.time < senderTime) {
          senderIndex = i;
          senderTime = c.time;
        }
      }
      if (c.time < oldestTime) {
        oldestIndex = i;
        oldestTime = c.time;
      }
    }
    oldest = &table[oldestIndex];
    if (senderIndex >= 0) oldestOfSender = &table[senderIndex];
  } else {
    for (int i = 0; i < MAX_CHALLENGES; i++) {
      challenge_t *c = &svs.challenges[i];
      if (!c->connected && NET_CompareAdr(from, c->adr)) return c;
      if (!oldest || c->time < oldest->time) oldest = c;
      // The type has to match too, just as it is part of the key in the IPv4 branch.
      if (c->adr.type == from.type && NET_CompareBaseAdr(from, c->adr)) {
        held++;
        if (!oldestOfSender || c->time < oldestOfSender->time) oldestOfSender = c;
      }
    }
  }

  // An address asking from ever new ports recycles its own entries.
  challenge_t *entry = held >= MAX_CHALLENGES_PER_ADDRESS ? oldestOfSender : oldest;
  // The entry may have belonged to another address, so its old values are replaced here. pingTime
  // is the exception: SVC_GetChallenge sets it.
  entry->challenge = SV_ChallengeValue(from);
  entry->adr = from;
  entry->firstTime = svs.time;
  entry->time = svs.time;
  entry->challengePing = 0;
  entry->connected = 0;
  return entry;
}

void SVC_GetChallenge(netadr_t from) {
  if (SV_GameIsSinglePlayer()) return;
  // The rate limit comes before the ban check, so the ban message is rate limited as well.
  if (!SV_RequestAllowed(SV_RATE_CHALLENGE, from)) return;
  if (SV_RefuseBanned(from)) return;

  challenge_t *entry = SV_ChallengeEntry(from);
  // Restarted even when an old entry is reused, because SV_ConnectChallengeAccepted measures the
  // ping from here: answered at 10000 and connecting at 10080 gives 80.
  entry->pingTime = svs.time;
  if (sv_onlyVisibleClients->integer) {
    NET_OutOfBandPrint(NS_SERVER, from, "challengeResponse %i %i", entry->challenge,
                       sv_onlyVisibleClients->integer);
  } else {
    NET_OutOfBandPrint(NS_SERVER, from, "challengeResponse %i", entry->challenge);
  }
}

// A connect from this address and port value reaches the slot again.
static bool SV_SameConnection(const client_t *cl, netadr_t from, int qport) {
  // The address has to match, and then either number is enough: a changed port is covered by the
  // qport, and a changed qport by the port.
  return NET_CompareBaseAdr(from, cl->netchan.remoteAddress) &&
         (cl->netchan.qport == qport || from.port == cl->netchan.remoteAddress.port);
}

// The game still counts a live slot that is taken over: run what a drop
// would, without telling anyone.
static void SV_CleanUpReusedSlot(client_t *cl) {
  // Must come before SV_ConnectSetUpSlot zeroes the slot, or the open file, the download blocks
  // and the queue would be lost.
  SV_ReleaseClientResources(cl);
  // A zombie is left out because SV_DropClient has already told the game about it.
  if (cl->state >= CS_CONNECTED && gvm) {
    VM_Call(gvm, GAME_CLIENT_DISCONNECT, SV_ClientNum(cl));
  }
}

static bool SV_ConnectProtocolMatches(netadr_t from, const char *userinfo) {
  const int version = atoi(Info_ValueForKey(userinfo, "protocol"));
  if (version == PROTOCOL_VERSION) return true;
  NET_OutOfBandPrint(NS_SERVER, from,
                     "print\n[err_prot]ERROR: Protocol Mismatch Between Client and Server.The "
                     "server you are attempting to join is running an incompatible version of "
                     "the game.");
  Com_DevPrint("    rejected connect from version %i\n", version);
  return false;
}

// The same connection again within sv_reconnectlimit seconds is ignored.
static bool SV_ConnectTooSoon(netadr_t from, int qport) {
  // Slots are compared whatever their state, so a player who was just dropped has to wait too. The
  // first matching slot decides.
  for (int i = 0; i < SV_ClientSlotCount(); i++) {
    const client_t *cl = &svs.clients[i];
    if (!SV_SameConnection(cl, from, qport)) continue;
    // With a limit of 3 and a last connect at 20000, a try at 22500 is ignored and one at 23000
    // passes.
    if (svs.time - cl->lastConnectTime < sv_reconnectlimit->integer * 1000) {
      Com_DevPrint("%s:reconnect rejected : too soon\n", NET_AdrToString(from));
      return true;
    }
    return false;
  }
  return false;
}

// Loopback needs no challenge. Anyone else must return the one it was given
// and pass the ping limits; *entry is the challenge used (null for loopback).
static bool SV_ConnectChallengeAccepted(netadr_t from, int challenge, char *userinfo,
                                        challenge_t **entry) {
  *entry = nullptr;
  if (NET_IsLocalAddress(from)) {
    Info_SetValueForKey(userinfo, "ip", "localhost");
    return true;
  }

  int i = 0;
  for (; i < MAX_CHALLENGES; i++) {
    // The search goes on past an entry whose address fits but whose value differs, since one
    // address and port can have both a used entry and a newer one.
    if (NET_CompareAdr(from, svs.challenges[i].adr) && challenge == svs.challenges[i].challenge) {
      break;
    }
  }
  if (i == MAX_CHALLENGES) {
    NET_OutOfBandPrint(NS_SERVER, from, "print\n[err_dialog]No or bad challenge for address.\n");
    return false;
  }
  challenge_t *c = &svs.challenges[i];
  *entry = c;
  // Overwrites any "ip" the client put into its own user info.
  Info_SetValueForKey(userinfo, "ip", NET_AdrToString(from));

  // Zero means not measured yet. A repeated connect keeps the first figure, or each retry would
  // look like a slower line: 60 ms at the first try is still 60 three seconds later.
  // SV_ConnectAccept sets it back to zero.
  if (c->challengePing == 0) c->challengePing = svs.time - c->pingTime;
  const int ping = c->challengePing;
  // The number printed here is the index in the challenge table, not a client slot.
  Com_Print("Client %i connecting with %i challenge ping\n", i, ping);
  // Set before the ping limits, so a connect refused by them marks the entry as well, and
  // SV_ChallengeEntry no longer returns it as an exact match.
  c->connected = 1;

  if (Sys_IsLANAddress(from)) return true;
  // A limit of zero is off, and the limit itself still passes: with a minimum of 50, a ping of 50
  // is accepted and 49 refused.
  if (sv_minPing->integer && ping < sv_minPing->integer) {
    NET_OutOfBandPrint(NS_SERVER, from, "print\n[err_dialog]Server is for high pings only\n");
    Com_DevPrint("Client %i rejected on a too low ping\n", i);
    return false;
  }
  if (sv_maxPing->integer && ping > sv_maxPing->integer) {
    NET_OutOfBandPrint(NS_SERVER, from, "print\n[err_dialog]Server is for low pings only\n");
    Com_DevPrint("Client %i rejected on a too high ping: %i\n", i, ping);
    return false;
  }
  return true;
}

// A reconnect takes its old slot back.
static client_t *SV_ConnectReconnectSlot(netadr_t from, int qport) {
  for (int i = 0; i < SV_ClientSlotCount(); i++) {
    client_t *cl = &svs.clients[i];
    // A free slot may still hold an old address, which must not pass for a reconnect. A zombie
    // does match, so a dropped player can get the same slot back.
    if (cl->state == CS_FREE) continue;
    if (SV_SameConnection(cl, from, qport)) {
      Com_Print("%s:reconnect\n", NET_AdrToString(from));
      SV_CleanUpReusedSlot(cl);
      return cl;
    }
  }
  return nullptr;
}

// One address may hold only a few slots that have not entered the game, so
// that connects alone cannot fill the server. Players in the game behind one
// address are not counted.
static bool SV_ConnectTooManyPending(netadr_t from) {
  if (NET_IsLocalAddress(from)) return false;
  int pending = 0;
  for (int i = 0; i < SV_ClientSlotCount(); i++) {
    const client_t *cl = &svs.clients[i];
    if (cl->state != CS_CONNECTED && cl->state != CS_PRIMED) continue;
    if (cl->netchan.remoteAddress.type == from.type && NET_CompareBaseAdr(from, cl->netchan.remoteAddress)) {
      pending++;
    }
  }
  // With a maximum of 3, an address with two slots pending may take a third, and the next connect
  // is refused.
  if (pending < MAX_PENDING_PER_ADDRESS) return false;
  NET_OutOfBandPrint(NS_SERVER, from,
                     "print\n[err_dialog]Too many connections from your address are still joining the "
                     "game. Try again later.\n");
  Com_DevPrint("Rejected a connection from %s: %i still joining.\n", NET_AdrToString(from), pending);
  return true;
}

// The first free slot the password allows. A full server refuses; a local
// player on a server full of bots takes the last slot from a bot.
static client_t *SV_ConnectFreeSlot(netadr_t from, const char *userinfo) {
  const int maxclients = SV_ClientSlotCount();
  // Reserved slots open only to the private password, and only when one is set.
  int startIndex = sv_privateClients->integer;
  if (SV_SecretEquals(Info_ValueForKey(userinfo, "password"), sv_privatePassword->string)) {
    startIndex = 0;
  }
  if (startIndex < 0) startIndex = 0;
  // Both clamps keep the search inside the array. A setting above the slot count leaves nothing to
  // search, so the server counts as full.
  if (startIndex > maxclients) startIndex = maxclients;

  // With 4 private slots of 20 the search starts at slot 4, or at slot 0 when the password
  // matches.
  for (int i = startIndex; i < maxclients; i++) {
    if (svs.clients[i].state == CS_FREE) return &svs.clients[i];
  }

  if (!NET_IsLocalAddress(from)) {
    NET_OutOfBandPrint(NS_SERVER, from, "print\n%s\n", sv_fullmsg->string);
    Com_DevPrint("Rejected a connection.\n");
    return nullptr;
  }
  int bots = 0;
  for (int i = startIndex; i < maxclients; i++) {
    if (svs.clients[i].netchan.remoteAddress.type == NA_BOT) bots++;
  }
  // Every slot searched must belong to a bot. The test for zero slots guards the index maxclients
  // - 1 below.
  if (maxclients == 0 || bots != maxclients - startIndex) {
    Com_RaiseError(ERRK_FATAL, "server is full on local connect\n");
  }
  client_t *cl = &svs.clients[maxclients - 1];
  SV_DropClient(cl, "only bots on server");
  // SV_DropClient skips this release for bots, and the caller is about to zero the slot.
  SV_ReleaseClientResources(cl);
  return cl;
}

static void SV_ConnectSetUpSlot(client_t *cl, netadr_t from, int qport, int challenge,
                                const char *userinfo) {
  const int clientNum = SV_ClientNum(cl);
  // Also puts the state back to CS_FREE, which is why a refusal by the game needs no clean-up of
  // its own.
  std::memset(cl, 0, sizeof(*cl));
  cl->gentity = SV_GentityNum(clientNum);
  cl->challenge = challenge;
  Netchan_Setup(NS_SERVER, &cl->netchan, from, qport);
  // An empty queue has its end pointing at its own start field, so this has to follow the zeroing,
  // and a client_t cannot simply be copied elsewhere.
  cl->netchan_end_queue = &cl->netchan_start_queue;
  Xs_strncpyz(cl->userinfo, userinfo, sizeof(cl->userinfo));
}

// The game's answer; a refusal is passed on and leaves the slot free.
static bool SV_GameAcceptsConnect(client_t *cl, netadr_t from) {
  // The 1 marks a first connect, where SV_GameRefusesReconnect passes 0. The result is zero for
  // yes, or the game's address of a reason text.
  const intptr_t denied = VM_CallWord(gvm, GAME_CLIENT_CONNECT, SV_ClientNum(cl), 1, 0);
  if (!denied) return true;
  const char *reason = static_cast<const char *>(VM_ExplicitArgToPointer(gvm, denied));
  if (!reason) reason = "";
  NET_OutOfBandPrint(NS_SERVER, from, "print\n[err_dialog]%s\n", reason);
  Com_DevPrint("Game rejected a connection: %s.\n", reason);
  return false;
}

static void SV_ConnectAccept(client_t *cl, netadr_t from, challenge_t *entry) {
  SV_ApplyUserinfo(cl);
  if (entry) entry->challengePing = 0;

  NET_OutOfBandPrint(NS_SERVER, from, "connectResponse");
  Com_DevPrint("Going from CS_FREE to CS_CONNECTED for %s\n", cl->name);
  cl->state = CS_CONNECTED;
  cl->nextSnapshotTime = svs.time;
  cl->lastPacketTime = svs.time;
  cl->lastConnectTime = svs.time;
  // Lower than any acknowledgement SV_ParseClientMessage lets through, so the first packet
  // carrying another server id makes it send the gamestate.
  cl->gamestateMessageNum = -1;

  // The state was set above, so this client is counted: 1 means the first to arrive, and the slot
  // count means the server has just filled up.
  const int count = SV_CountConnectedClients();
  if (count == 1 || count == SV_ClientSlotCount()) SV_RequestHeartbeat();
}

// The checks run in a fixed order: protocol, ban, reconnect limit, challenge, slot, game. No slot
// is changed before the challenge has been accepted.
void SVC_DirectConnect(netadr_t from) {
  if (!SV_RequestAllowed(SV_RATE_CONNECT, from)) return;
  char userinfo[MAX_INFO_STRING];
  Com_DevPrint("SVC_DirectConnect ()\n");
  // A local copy, because SV_ConnectChallengeAccepted writes the "ip" key into it.
  Xs_strncpyz(userinfo, Cmd_Arg(1), sizeof(userinfo));

  if (!SV_ConnectProtocolMatches(from, userinfo)) return;

  const int challenge = atoi(Info_ValueForKey(userinfo, "challenge"));
  const int qport = atoi(Info_ValueForKey(userinfo, "qport"));
  if (SV_RefuseBanned(from)) return;
  if (SV_ConnectTooSoon(from, qport)) return;

  challenge_t *entry;
  if (!SV_ConnectChallengeAccepted(from, challenge, userinfo, &entry)) return;

  // The old slot is tried first, so a returning player needs no free slot and is not held up by
  // the pending limit or the private slots.
  client_t *cl = SV_ConnectReconnectSlot(from, qport);
  if (!cl) {
    if (SV_ConnectTooManyPending(from)) return;
    cl = SV_ConnectFreeSlot(from, userinfo);
  }
  if (!cl) return;

  SV_ConnectSetUpSlot(cl, from, qport, challenge, userinfo);
  if (!SV_GameAcceptsConnect(cl, from)) return;
  SV_ConnectAccept(cl, from, entry);
}

void SV_ReleaseClientResources(client_t *cl) {
  SV_EndDownload(cl);
  SV_Netchan_FreeQueue(cl);
}

void SV_DropClient(client_t *drop, const char *reason) {
  // A second drop does nothing, so the game does not hear of the same disconnect twice.
  if (drop->state == CS_ZOMBIE) return;
  const bool isBot = (SV_ClientServerFlags(drop) & SVF_BOT) || drop->netchan.remoteAddress.type == NA_BOT;

  if (!isBot) {
    for (int i = 0; i < MAX_CHALLENGES; i++) {
      // Lets SV_ChallengeEntry return this entry again when the same address and port ask anew.
      if (NET_CompareAdr(drop->netchan.remoteAddress, svs.challenges[i].adr)) {
        svs.challenges[i].connected = 0;
        break;
      }
    }
    SV_ReleaseClientResources(drop);
  }

  if (!(SV_GameIsSinglePlayer() && isBot)) {
    SV_SendServerCommand(nullptr, "cpm \"%s^7 %s\n\"", drop->name, reason);
  }

  Com_DevPrint("Going to CS_ZOMBIE for %s\n", drop->name);
  // Set before the game is called, so a drop of the same client from inside that call returns at
  // once.
  drop->state = CS_ZOMBIE;
  // Matters for bots, which skipped the release above; for others the handle is already 0.
  if (drop->download) {
    FS_FCloseFile(drop->download);
    drop->download = 0;
  }

  if (gvm) VM_Call(gvm, GAME_CLIENT_DISCONNECT, SV_ClientNum(drop));

  SV_SendServerCommand(drop, "disconnect \"%s\"\n", reason);

  if (drop->netchan.remoteAddress.type == NA_BOT) SV_BotFreeClient(SV_ClientNum(drop));

  // Clears the name too, so it has to follow the messages that print it and the game's disconnect
  // call, which may still ask for the user info.
  SV_SetUserinfo(SV_ClientNum(drop), "");

  if (SV_CountConnectedClients() == 0) SV_RequestHeartbeat();
}

bool SV_GameRefusesReconnect(client_t *cl, int isBot) {
  intptr_t denied = VM_CallWord(gvm, GAME_CLIENT_CONNECT, SV_ClientNum(cl), 0, isBot);
  if (!denied) return false;
  // The reason lies in the game's memory, and SV_DropClient calls the game again, so the text is
  // copied first.
  char reason[MAX_STRING_CHARS];
  const char *text = (const char *)VM_ExplicitArgToPointer(gvm, denied);
  Xs_strncpyz(reason, text ? text : "", sizeof(reason));
  SV_DropClient(cl, reason);
  return true;
}

// Runs at connect and again for each "userinfo" command, which replaces the whole string; values
// forced here have to be forced every time.
void SV_ApplyUserinfo(client_t *cl) {
  Xs_strncpyz(cl->name, Info_ValueForKey(cl->userinfo, "name"), sizeof(cl->name));

  if (Sys_IsLANAddress(cl->netchan.remoteAddress) && com_dedicated->integer != 2 &&
      sv_lanForceRate->integer == 1) {
    cl->rate = 99999;
  } else {
    const char *val = Info_ValueForKey(cl->userinfo, "rate");
    if (val[0]) {
      // A rate of 500 becomes 1000, 250000 becomes 90000, and text that is no number reads as 0
      // and so becomes 1000.
      int rate = atoi(val);
      if (rate < 1000) rate = 1000;
      if (rate > 90000) rate = 90000;
      cl->rate = rate;
    } else {
      cl->rate = 5000;
    }
  }

  const char *handicap = Info_ValueForKey(cl->userinfo, "handicap");
  if (handicap[0]) {
    int value = atoi(handicap);
    // The length test also refuses padded numbers: "00050" has a value in range but five
    // characters, and is replaced by "0".
    if (value < -99 || value > 100 || strlen(handicap) > 4) {
      Info_SetValueForKey(cl->userinfo, "handicap", "0");
    }
  }

  const char *snaps = Info_ValueForKey(cl->userinfo, "snaps");
  if (!snaps[0]) {
    cl->snapshotMsec = 50;
  } else {
    // 20 snapshots a second give 50 ms. A request for 60 is cut to 30 and gives 33 ms, and zero, a
    // negative number or plain text gives one a second.
    int value = atoi(snaps);
    if (value <= 0) {
      cl->snapshotMsec = 1000;
    } else {
      if (value > 30) value = 30;
      cl->snapshotMsec = 1000 / value;
    }
  }

  if (NET_IsLocalAddress(cl->netchan.remoteAddress)) {
    Info_SetValueForKey(cl->userinfo, "ip", "localhost");
  } else {
    Info_SetValueForKey(cl->userinfo, "ip", NET_AdrToString(cl->netchan.remoteAddress));
  }

  const char *www = Info_ValueForKey(cl->userinfo, "cl_wwwDownload");
  cl->wantsWwwDownload = (www[0] && atoi(www)) ? 1 : 0;
}

void SV_ClientBecomeActive(client_t *client, const usercmd_t *cmd) {
  Com_DevPrint("Going from CS_PRIMED to CS_ACTIVE for %s\n", client->name);
  client->state = CS_ACTIVE;
  const int clientNum = SV_ClientNum(client);
  sharedEntity_t *ent = SV_GentityNum(clientNum);
  ent->s.number = clientNum;
  client->gentity = ent;
  // No delta base yet, so the first snapshot does not build on an earlier one.
  client->deltaMessage = -1;
  client->nextSnapshotTime = svs.time;
  // SV_ReadUserCommands compares against this time next, so outside single player the command that
  // started play is not run a second time as a move.
  client->lastUsercmd = *cmd;
  if (gvm) VM_Call(gvm, GAME_CLIENT_BEGIN, clientNum);
}
