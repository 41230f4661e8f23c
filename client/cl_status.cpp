// Full status texts of servers through 16 slots: "serverstatus", the menus'
// status call and the "statusResponse" answer.
#include "client/client.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "core/strings.h"
#include "platform/sys.h"

#include <cstdlib>
#include <cstring>

// Requests the full status text of a server and keeps the answer in a fixed table of slots matched
// by address. CL_ServerStatus is polled: an early call claims a slot and sends the request,
// CL_ServerStatusResponse later fills the text and clears pending, and a following poll copies it
// out and sets retrieved, which frees the slot for another server. The console command shares the
// table but sets print, so its answer is printed on arrival.
enum { MAX_STATUS_TEXT = BIG_INFO_STRING, INFO_TEXT_LINES = 7, INFO_TEXT_LINE_CHARS = 421 };

struct serverStatus_t {
  char string[MAX_STATUS_TEXT];
  netadr_t address;
  int time, startTime;
  // CL_ServerStatus gives a slot to a new address only while retrieved is set. The zeroed table
  // starts at 0, and a call without an address sets it in all slots.
  int pending, print, retrieved;
};

static serverStatus_t cl_serverStatusList[MAX_SERVERSTATUSREQUESTS];

// The information text area the menus read; nothing fills it.
static char cl_infoText[INFO_TEXT_LINES][INFO_TEXT_LINE_CHARS];

static serverStatus_t *CL_GetServerStatus(netadr_t from) {
  for (serverStatus_t &s : cl_serverStatusList) {
    if (NET_CompareAdr(from, s.address)) return &s;
  }
  for (serverStatus_t &s : cl_serverStatusList) {
    if (s.retrieved) return &s;
  }
  // Reached when no slot matches or is free. The result still belongs to another server, so
  // callers must compare or overwrite its address.
  serverStatus_t *oldest = &cl_serverStatusList[0];
  for (serverStatus_t &s : cl_serverStatusList) {
    if (s.startTime < oldest->startTime) oldest = &s;
  }
  return oldest;
}

static void CL_RequestStatus(serverStatus_t *s) {
  s->print = 0;
  s->pending = 1;
  s->retrieved = 0;
  s->time = 0;
  s->startTime = Sys_Milliseconds();
  NET_OutOfBandPrint(NS_CLIENT, s->address, "getstatus");
}

int CL_ServerStatus(const char *address, char *buffer, int size) {
  if (!address || !address[0]) {
    for (serverStatus_t &s : cl_serverStatusList) {
      s.address.port = 0;
      s.retrieved = 1;
    }
    return 0;
  }
  netadr_t to;
  if (!NET_StringToAdr(address, &to)) return 0;
  serverStatus_t *s = CL_GetServerStatus(to);
  if (!buffer) {
    s->retrieved = 1;
    return 0;
  }
  if (NET_CompareAdr(to, s->address)) {
    if (!s->pending) {
      // pending stays 0, so further polls of this address copy the same text again.
      Xs_strncpyz(buffer, s->string, size);
      s->retrieved = 1;
      s->startTime = 0;
      return 1;
    }
    // With a resend time of 750, a request sent at 10000 is repeated by the first poll after
    // 10750.
    if (s->startTime < Sys_Milliseconds() - Cvar_IntegerValue("cl_serverStatusResendTime")) {
      CL_RequestStatus(s);
    }
    return 0;
  }
  if (s->retrieved) {
    s->address = to;
    CL_RequestStatus(s);
  }
  return 0;
}

void CL_ServerStatus_f(void) {
  netadr_t to;
  if (Cmd_ArgCount() != 2) {
    if (cls.state != CLS_ACTIVE || clc.demoplaying) {
      Com_Print("Not connected to a server.\n");
      Com_Print("Usage: serverstatus [server]\n");
      return;
    }
    to = clc.serverAddress;
  } else if (!NET_StringToAdr(Cmd_Arg(1), &to)) {
    return;
  }
  NET_OutOfBandPrint(NS_CLIENT, to, "getstatus");
  serverStatus_t *s = CL_GetServerStatus(to);
  s->address = to;
  s->print = 1;
  s->pending = 1;
}

void CL_ServerStatusResponse(netadr_t from, msg_t *msg) {
  serverStatus_t *s = nullptr;
  for (serverStatus_t &slot : cl_serverStatusList) {
    if (NET_CompareAdr(from, slot.address)) s = &slot;
  }
  if (!s) return;

  // Everything is appended within the slot's text, which stays terminated.
  Xs_strncpyz(s->string, MSG_ReadStringLine(msg), sizeof(s->string));
  if (s->print) {
    Com_Print("Server settings:\n");
    const char *cursor = s->string;
    while (*cursor) {
      char key[MAX_INFO_STRING], value[MAX_INFO_STRING];
      Info_NextPair(&cursor, key, sizeof(key), value, sizeof(value));
      if (!key[0]) break;
      Com_Print("%-24s", key);
      Com_Print("%s\n", value);
    }
  }
  Xs_strcat(s->string, sizeof(s->string), "\\");
  if (s->print) {
    Com_Print("\nPlayers:\n");
    Com_Print("num: score: ping: name:\n");
  }
  for (int i = 0;; i++) {
    const char *line = MSG_ReadStringLine(msg);
    if (!line[0]) break;
    Xs_strcat(s->string, sizeof(s->string), va("\\%s", line));
    if (s->print) {
      char *end;
      const int score = (int)std::strtol(line, &end, 10);
      const int ping = (int)std::strtol(end, &end, 10);
      const char *name = std::strchr(line, ' ');
      name = name ? std::strchr(name + 1, ' ') : nullptr;
      Com_Print("%-2d   %-3d    %-3d   %s\n", i, score, ping, name ? name + 1 : "unknown");
    }
  }
  Xs_strcat(s->string, sizeof(s->string), "\\");
  s->time = Sys_Milliseconds();
  s->pending = 0;
  s->address = from;
  if (s->print) s->retrieved = 1;
}

int CL_GetInfoTextLine(int n, char *buffer) {
  if (n < 0 || n >= INFO_TEXT_LINES) return 0;
  // Copies at most 140 characters and the terminator; no size is passed, so the buffer must hold
  // 141 bytes.
  Xs_strncpyz(buffer, cl_infoText[n], 141);
  return 1;
}
