// Received packets: the dispatch of every datagram and the connectionless
// packets the client answers. Replies that steer the connection are taken
// only from the server the client is talking to.
#include "client/client.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"

#include <cstring>

// Splits received datagrams into connectionless packets, which start with -1 and carry a command
// word, and sequenced packets of the open channel. CL_PacketEvent makes the split;
// CL_ConnectionlessPacket tokenizes the first line and picks a handler, which can read its
// arguments with Cmd_Arg. Connecting runs through cls.state: a challengeResponse moves
// CLS_CONNECTING to CLS_CHALLENGING, a connectResponse then sets up the channel and moves on to
// CLS_CONNECTED, and sequenced packets are parsed only from there on. Both steps check state and
// sender, so repeated replies are ignored.
static char cl_protocolMismatchText[] =
    "ERROR: Protocol Mismatch Between Client and Server.\\n\\nThe server you attempted to join "
    "is running an incompatible version of the game.\\nYou or the server may be running older "
    "versions of the game. Press the auto-update button if it appears on the Main Menu screen.";

// True when the packet comes from the server of the current connection attempt.
static bool CL_FromServer(netadr_t from) {
  return cls.state >= CLS_CONNECTING && NET_CompareAdr(from, clc.serverAddress);
}

// True when the packet comes from the address rcon commands go to.
static bool CL_FromRconAddress(netadr_t from) {
  const char *text = Cvar_StringValue("rconAddress");
  netadr_t rcon;
  return text[0] && NET_StringToAdr(text, &rcon) && NET_CompareAdr(from, rcon);
}

// Each two-character "\n" of the text becomes a line feed.
static void CL_ExpandLineFeeds(char *text) {
  // Works in place: each pair shrinks to one character, so out never overtakes s. The three
  // characters a, backslash, n become two, and a lone backslash at the end is kept, since s[1] is
  // then the terminator.
  char *out = text;
  for (const char *s = text; *s; s++) {
    if (s[0] == '\\' && s[1] == 'n') {
      *out++ = '\n';
      s++;
    } else {
      *out++ = *s;
    }
  }
  *out = 0;
}

static void CL_PrintPacket(netadr_t from, msg_t *msg) {
  const bool server = CL_FromServer(from);
  if (!server && !CL_FromRconAddress(from)) {
    Com_DevPrint("print packet from %s ignored\n", NET_AdrToString(from));
    return;
  }
  char text[MAX_STRING_CHARS];
  Xs_strncpyz(text, MSG_ReadString(msg), sizeof(text));

  // Errors end the connection: only the server's own count.
  if (server) {
    if (!Xs_strnicmp(text, "[err_dialog]", 12)) {
      Xs_strncpyz(clc.serverMessage, text + 12, sizeof(clc.serverMessage));
      Com_RaiseError(ERRK_DROP, "%s", clc.serverMessage);
    }
    if (!Xs_strnicmp(text, "[err_prot]", 10)) {
      Xs_strncpyz(clc.serverMessage, text + 10, sizeof(clc.serverMessage));
      char message[MAX_STRING_CHARS];
      // The text is translated while it still holds its two-character pairs and expanded only in
      // the copy, so cl_protocolMismatchText is unchanged for the next call.
      Xs_strncpyz(message, CL_TranslateStringBuf(cl_protocolMismatchText), sizeof(message));
      CL_ExpandLineFeeds(message);
      Com_RaiseError(ERRK_DROP, "%s", message);
    }
    if (!Xs_strnicmp(text, "[err_update]", 12)) {
      Xs_strncpyz(clc.serverMessage, text + 12, sizeof(clc.serverMessage));
      Com_RaiseError(ERRK_AUTOUPDATE, "%s", clc.serverMessage);
    }
    if (!Xs_strnicmp(text, "QZ://", 5)) {
      Xs_strncpyz(clc.serverMessage, text, sizeof(clc.serverMessage));
      Cvar_ForceSet("com_errorMessage", clc.serverMessage);
      Com_RaiseError(ERRK_DROP, "%s", clc.serverMessage);
    }
  }
  // Reached by plain server text and by whatever the rcon address sends; from there a prefix such
  // as [err_dialog] has no effect and is simply printed.
  Xs_strncpyz(clc.serverMessage, text, sizeof(clc.serverMessage));
  Com_Print("%s", text);
}

static void CL_ChallengeResponse(netadr_t from) {
  if (cls.state != CLS_CONNECTING) {
    Com_Print("Unwanted challenge response received.  Ignored.\n");
    return;
  }
  if (!NET_CompareAdr(from, clc.serverAddress)) {
    Com_DevPrint("challengeResponse from %s, not the server.  Ignored.\n", NET_AdrToString(from));
    return;
  }
  clc.challenge = Cvar_TextToInt(Cmd_Arg(1));
  // Cmd_ArgCount counts the command word too, so 3 means that a second argument is there; without
  // it the value is 0.
  clc.onlyVisibleClients = Cmd_ArgCount() >= 3 ? Cvar_TextToInt(Cmd_Arg(2)) : 0;
  cls.state = CLS_CHALLENGING;
  clc.connectPacketCount = 0;
  // Far in the past, so a wait measured from connectTime has already run out: at realtime 5000 the
  // difference is 104999.
  clc.connectTime = -99999;
  clc.serverAddress = from;
  Com_DevPrint("challenge: %d\n", clc.challenge);
}

static void CL_ConnectResponse(netadr_t from) {
  // A repeated connectResponse must not reach Netchan_Setup, which would set up the running
  // channel afresh.
  if (cls.state >= CLS_CONNECTED) {
    Com_Print("Dup connect received.  Ignored.\n");
    return;
  }
  if (cls.state != CLS_CHALLENGING) {
    Com_Print("connectResponse packet while not connecting.  Ignored.\n");
    return;
  }
  if (!NET_CompareBaseAdr(from, clc.serverAddress)) {
    Com_Print("connectResponse from a different address.  Ignored.\n");
    // Copied so that the second NET_AdrToString call in the print cannot change the sender's text.
    char sender[64];
    Xs_strncpyz(sender, NET_AdrToString(from), sizeof(sender));
    Com_Print("%s should have been %s\n", sender, NET_AdrToString(clc.serverAddress));
    return;
  }
  if (CL_IsUpdateServerAddress(clc.serverAddress) && Cvar_IntegerValue("cl_updateavailable")) {
    CL_NoteAutoUpdateConnection();
  }
  Netchan_Setup(NS_CLIENT, &clc.netchan, from, Cvar_IntegerValue("net_qport"));
  cls.state = CLS_CONNECTED;
  clc.lastPacketSentTime = -9999;  // the first packet leaves at once
}

static void CL_DisconnectPacket(netadr_t from) {
  if (cls.state < CLS_CONNECTING) return;
  if (!NET_CompareAdr(from, clc.netchan.remoteAddress)) return;
  // A message right after a server packet looks forged.
  if (cls.realtime - clc.lastPacketTime < RESEND_TIME) return;
  if (cls.wwwDlDisconnected) {
    CL_Disconnect(0);
    Cvar_ForceSet("ui_connecting", "1");
    Cvar_ForceSet("ui_dl_running", "1");
    return;
  }
  Com_Print("Server disconnected for unknown reason");
  Cvar_ForceSet("com_errorMessage", "Server disconnected for unknown reason");
  CL_Disconnect(1);
}

void CL_ConnectionlessPacket(netadr_t from, msg_t *msg) {
  MSG_BeginReadingOOB(msg);
  MSG_ReadLong(msg);  // the -1 marker
  Cmd_Tokenize(MSG_ReadStringLine(msg));
  const char *c = Cmd_Arg(0);
  Com_DevPrint("CL packet %s: %s\n", NET_AdrToString(from), c);

  if (!Xs_stricmp(c, "challengeResponse")) {
    CL_ChallengeResponse(from);
  } else if (!Xs_stricmp(c, "connectResponse")) {
    CL_ConnectResponse(from);
  } else if (!Xs_stricmp(c, "infoResponse")) {
    CL_ServerInfoPacket(from, msg);
  } else if (!Xs_stricmp(c, "statusResponse")) {
    CL_ServerStatusResponse(from, msg);
  } else if (!Xs_stricmp(c, "disconnect")) {
    CL_DisconnectPacket(from);
  } else if (!Xs_stricmp(c, "echo")) {
    // Only to the server: an echo to anyone would make the client a reflector.
    if (CL_FromServer(from)) NET_OutOfBandPrint(NS_CLIENT, from, "%s", Cmd_Arg(1));
  } else if (!Xs_stricmp(c, "motd")) {
    CL_MotdPacket(from);
  } else if (!Xs_stricmp(c, "print")) {
    CL_PrintPacket(from, msg);
  } else if (!Xs_stricmp(c, "updateResponse")) {
    CL_UpdateInfoPacket(from);
  } else if (!std::strncmp(c, "getserversResponse", 18)) {
    // The test looks at just the first 18 characters, the whole word, so data that follows it
    // without a space still matches.
    CL_ServersResponsePacket(from, msg);
  } else {
    Com_DevPrint("Unknown connectionless packet command.\n");
  }
}

void CL_PacketEvent(netadr_t from, msg_t *msg) {
  int32_t first = 0;
  // A packet under 4 bytes leaves first at 0 and is reported as a runt further down, once the
  // client is connected.
  if (msg->cursize >= 4) std::memcpy(&first, msg->data, 4);
  if (msg->cursize >= 4 && first == -1) {
    CL_ConnectionlessPacket(from, msg);
    return;
  }
  clc.lastPacketTime = cls.realtime;
  if (cls.state < CLS_CONNECTED) return;

  if (msg->cursize < 4) {
    Com_Print("%s: Runt packet\n", NET_AdrToString(from));
    return;
  }
  if (!NET_CompareAdr(from, clc.netchan.remoteAddress)) {
    Com_DevPrint("%s:sequenced packet without connection\n", NET_AdrToString(from));
    return;
  }
  if (!CL_Netchan_Process(&clc.netchan, msg)) return;

  // Taken before the parse moves readcount on, so that the demo writer is told where the channel
  // header ends.
  const int headerBytes = msg->readcount;
  std::memcpy(&clc.serverMessageSequence, msg->data, 4);  // the channel sequence
  clc.lastPacketTime = cls.realtime;
  CL_ParseServerMessage(msg);

  if (clc.demorecording && !clc.demowaiting) CL_WriteDemoMessage(msg, headerBytes);
}
