// Connectionless packets: status and info replies, challenge and connect
// requests, and the remote console with its output redirect.
#include "server/sv_net_local.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/huffman.h"
#include "core/strings.h"

#include <cstring>

// Answers packets that arrive outside a client's channel. SV_OutOfBandPacket tokenizes the first
// line and picks a handler by its first word; the handlers then take their arguments from that
// shared tokenizer state, so nothing may tokenize another line before they have read them. Status
// and info queries are dropped without a reply in single-player games, on unacceptable challenge
// text or over the rate limit. Remote commands run with console output redirected to the sender,
// whose address is kept in svs.redirectAddress.
enum {
  REDIRECT_BYTES = 240,     // remote-console output collected per packet
  MAX_CHALLENGE_TEXT = 64,  // longest challenge text of a status query
};

// The text is echoed into an info string, where a backslash separates keys and values, so that and
// the other listed characters are refused. Reading it as signed char makes bytes from 128 up
// negative, and they fail the c < 32 test. Empty text and exactly 64 characters pass.
int SV_ChallengeTextValid(const char *text) {
  if (strlen(text) > MAX_CHALLENGE_TEXT) return 0;
  for (const char *p = text; *p; p++) {
    const int c = static_cast<signed char>(*p);
    if (c < 32 || c > 126) return 0;
    if (c == '"' || c == '%' || c == '/' || c == ';' || c == '\\') return 0;
  }
  return 1;
}

// The header is used as the format string, so it must be a fixed text with exactly two %s: first
// the server info, then the player lines.
static void SV_SendStatus(netadr_t to, const char *header) {
  static char status[MAX_MSGLEN];
  char infostring[MAX_INFO_STRING];

  Xs_strncpyz(infostring, Cvar_InfoString(CVF_SERVERINFO | CVF_SERVERINFO_QUIET), sizeof(infostring));
  Info_SetValueForKey(infostring, "challenge", Cmd_Arg(1));
  if (Cvar_IntegerValue("fs_restrict")) {
    char keywords[MAX_INFO_STRING];
    Com_sprintf(keywords, sizeof(keywords), "qztest %s", sv_keywords->string);
    Info_SetValueForKey(infostring, "sv_keywords", keywords);
  }

  status[0] = 0;
  int statusLength = 0;
  for (int i = 0; i < SV_ClientSlotCount(); i++) {
    const client_t *cl = &svs.clients[i];
    if (cl->state < CS_CONNECTED) continue;
    char player[MAX_STRING_CHARS];
    // Without running game clients the score is sent as 0. A finished line reads like 12 48
    // "Name": score, ping, name.
    const playerState_t *ps = sv.gameClients ? SV_GameClientNum(i) : nullptr;
    Com_sprintf(player, sizeof(player), "%i %i \"%s\"\n", ps ? ps->persistant[0] : 0, cl->ping, cl->name);
    const int playerLength = static_cast<int>(strlen(player));
    // Ends the list at the first line that does not fit, so no line is cut in half; the 1 leaves
    // room for the terminating NUL.
    if (statusLength + playerLength > MAX_MSGLEN - 1) break;
    std::memcpy(status + statusLength, player, playerLength + 1);
    statusLength += playerLength;
  }

  NET_OutOfBandPrint(NS_SERVER, to, header, infostring, status);
}

// The rate limit comes last, so a query refused for its text does not use up the sender's
// allowance.
void SVC_GetStatus(netadr_t from) {
  if (SV_GameIsSinglePlayer()) return;
  if (!SV_ChallengeTextValid(Cmd_Arg(1))) return;
  if (!SV_RequestAllowed(SV_RATE_QUERY, from)) return;
  SV_SendStatus(from, "statusResponse\n%s\n%s");
}

// Has no rate check, because SV_MasterGameCompleteStatus calls it with a configured master's
// address and not with the sender of a packet.
void SVC_GameCompleteStatus(netadr_t to) {
  if (SV_GameIsSinglePlayer()) return;
  if (!SV_ChallengeTextValid(Cmd_Arg(1))) return;
  SV_SendStatus(to, "gameCompleteStatus\n%s\n%s");
}

void SVC_GetInfo(netadr_t from) {
  if (SV_GameIsSinglePlayer()) return;
  if (!SV_ChallengeTextValid(Cmd_Arg(1))) return;
  if (!SV_RequestAllowed(SV_RATE_QUERY, from)) return;

  const int maxclients = SV_ClientSlotCount();
  const int privateClients = sv_privateClients->integer;
  int count = 0;
  // Private slots come first and are left out of both numbers: with 20 slots and 4 private ones,
  // slots 4 to 19 are counted and sv_maxclients is sent as 16. A null client array gives a count
  // of 0.
  for (int i = privateClients < 0 ? 0 : privateClients; svs.clients && i < maxclients; i++) {
    if (svs.clients[i].state >= CS_CONNECTED) count++;
  }

  char info[MAX_INFO_STRING];
  info[0] = 0;
  Info_SetValueForKey(info, "challenge", Cmd_Arg(1));
  Info_SetValueForKey(info, "protocol", "84");
  Info_SetValueForKey(info, "hostname", sv_hostname->string);
  Info_SetValueForKey(info, "serverload", va("%i", sv_serverLoad));
  Info_SetValueForKey(info, "mapname", sv_mapname->string);
  Info_SetValueForKey(info, "clients", va("%i", count));
  Info_SetValueForKey(info, "sv_maxclients", va("%i", maxclients - privateClients));
  Info_SetValueForKey(info, "gametype", sv_gametype->string);
  Info_SetValueForKey(info, "pure", va("%i", sv_pure->integer));
  if (sv_minPing->integer) Info_SetValueForKey(info, "minPing", va("%i", sv_minPing->integer));
  if (sv_maxPing->integer) Info_SetValueForKey(info, "maxPing", va("%i", sv_maxPing->integer));
  const char *game = Cvar_StringValue("fs_game");
  if (game[0]) Info_SetValueForKey(info, "game", game);
  Info_SetValueForKey(info, "sv_allowAnonymous", va("%i", sv_allowAnonymous->integer));
  Info_SetValueForKey(info, "friendlyFire", va("%i", sv_friendlyFire->integer));
  Info_SetValueForKey(info, "maxlives", sv_maxlives->integer ? "1" : "0");
  Info_SetValueForKey(info, "needpass", sv_needpass->integer ? "1" : "0");
  Info_SetValueForKey(info, "gamename", "qz");
  Info_SetValueForKey(info, "g_antilag", sv_antilag->string);
  Info_SetValueForKey(info, "weaprestrict", Cvar_StringValue("g_heavyWeaponRestriction"));
  Info_SetValueForKey(info, "balancedteams", Cvar_StringValue("g_balancedteams"));

  NET_OutOfBandPrint(NS_SERVER, from, "infoResponse\n%s", info);
}

// Relies on SVC_RemoteCommand having set svs.redirectAddress before the redirect begins.
void SV_SendRedirectedOutput(const char *text) {
  NET_OutOfBandPrint(NS_SERVER, svs.redirectAddress, "print\n%s", text);
}

// "rcon <password> <command>": the command runs with its output sent back.
static void SVC_RemoteCommand(netadr_t from) {
  // One sender cannot use up another's turn.
  if (SV_RateLimitAddress(SV_RATE_RCON, from, sv_rconLimit, Com_ClockMs())) return;

  // An empty password makes this 0 whatever was sent, so remote commands stay off until one is
  // set.
  const int valid = sv_rconPassword->string[0] && SV_SecretEquals(Cmd_Arg(1), sv_rconPassword->string);
  if (valid) {
    // Logged before the redirect begins, so this line is not part of the reply.
    Com_Print("Rcon from %s:\n%s\n", NET_AdrToString(from), Cmd_Arg(2));
  } else {
    Com_Print("Bad rcon from %s:\n%s\n", NET_AdrToString(from), Cmd_Arg(2));
  }

  // Cut the command out of the raw line so that its quoting survives.
  char remaining[MAX_STRING_CHARS];
  remaining[0] = 0;
  const char *cmd = Cmd_RawText();
  // Skips "rcon", then the loops skip the password and the spaces around it: rcon pw say "a  b"
  // leaves say "a  b".
  if (strlen(cmd) >= 4) cmd += 4;
  while (*cmd == ' ') cmd++;
  while (*cmd && *cmd != ' ') cmd++;
  while (*cmd == ' ') cmd++;
  Xs_strcat(remaining, sizeof(remaining), cmd);

  static char redirectBuffer[REDIRECT_BYTES];
  svs.redirectAddress = from;
  Com_RedirectBegin(redirectBuffer, sizeof(redirectBuffer), SV_SendRedirectedOutput);

  // The refusals are printed inside the redirect so that the sender gets to see them.
  if (!sv_rconPassword->string[0]) {
    Com_Print("No rconpassword set on the server.\n");
  } else if (!valid) {
    Com_Print("Bad rconpassword.\n");
  } else {
    Cmd_ExecuteString(remaining);
  }

  // Every path above must reach this, or later console output would still be captured for this
  // sender.
  Com_RedirectEnd();
}

void SV_OutOfBandPacket(netadr_t from, msg_t *msg) {
  MSG_BeginReadingOOB(msg);
  MSG_ReadLong(msg);  // the 0xFFFFFFFF marker

  // The text of a connect packet is compressed from byte 12 on: 4 marker bytes, 7 for "connect"
  // and 1 separator. It has to be expanded before the line is read. The size test covers the 4 + 7
  // bytes being compared.
  if (msg->cursize >= 11 && !strncmp("connect", reinterpret_cast<const char *>(msg->data + 4), 7)) {
    Huff_Decompress(msg, 12);
  }

  const char *s = MSG_ReadStringLine(msg);
  char line[MAX_STRING_CHARS];
  Xs_strncpyz(line, s, sizeof(line));
  Cmd_Tokenize(line);

  const char *c = Cmd_Arg(0);
  Com_DevPrint("SV packet %s : %s\n", NET_AdrToString(from), c);

  if (!Xs_stricmp(c, "getstatus")) {
    SVC_GetStatus(from);
  } else if (!Xs_stricmp(c, "getinfo")) {
    SVC_GetInfo(from);
  } else if (!Xs_stricmp(c, "getchallenge")) {
    SVC_GetChallenge(from);
  } else if (!Xs_stricmp(c, "connect")) {
    SVC_DirectConnect(from);
  } else if (!Xs_stricmp(c, "rcon")) {
    SVC_RemoteCommand(from);
  } else if (!Xs_stricmp(c, "disconnect")) {
    // a client that lost its slot; nothing to answer
  } else {
    Com_DevPrint("bad connectionless packet from %s:\n%s\n", NET_AdrToString(from), line);
  }
}
