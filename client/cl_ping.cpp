// Pings through 16 slots: "ping", the menus' ping calls, and the pings of
// the servers a menu shows.
#include "client/client.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"

#include <cstring>

// Measures round trips to servers in cl_pinglist, a fixed set of slots, each in use while its port
// is not 0. CL_StartPing stamps a slot and sends a getinfo request, CL_PingAnswered matches the
// reply by address, and the result is passed on with CL_SetServerInfoByAddress. Menus can read and
// clear slots by index, or call CL_UpdateVisiblePings repeatedly, which starts pings for a list's
// visible servers, reports the slots and frees the finished ones. Both ways share the same slots.
enum { PING_STALE_MSEC = 500 };

struct ping_t {
  netadr_t adr;  // free while the port is 0
  int start;     // cls.realtime when sent
  int time;      // round trip; 0 while unanswered
  char info[MAX_INFO_STRING];
};

static ping_t cl_pinglist[MAX_PINGREQUESTS];

static bool CL_PingInUse(const ping_t &p) { return p.adr.port != 0; }

int CL_PingAnswered(netadr_t from, const char *info) {
  for (ping_t &p : cl_pinglist) {
    // Answered slots are skipped, so a second reply to the same request does not change the
    // measured time.
    if (!CL_PingInUse(p) || p.time || !NET_CompareAdr(from, p.adr)) continue;
    // The 1 keeps an answer within the same realtime from giving 0, which means unanswered: sent
    // at 1000, a reply at 1000 gives 1 and one at 1045 gives 46.
    p.time = cls.realtime - p.start + 1;
    Com_DevPrint("ping time %dms from %s\n", p.time, NET_AdrToString(from));
    Xs_strncpyz(p.info, info, sizeof(p.info));
    const int type = from.type == NA_IP ? 1 : from.type == NA_IPX ? 2 : 0;
    Info_SetValueForKey(p.info, "nettype", va("%d", type));
    CL_SetServerInfoByAddress(from, info, p.time);
    return 1;
  }
  return 0;
}

static ping_t *CL_GetFreePing(void) {
  ping_t *oldest = &cl_pinglist[0];
  for (ping_t &p : cl_pinglist) {
    // An answered slot is stale when its round trip took 500 ms or more, an unanswered one when
    // 500 ms have passed since the send. A slot answered in 80 ms is never stale, however old, and
    // is given up only as the oldest.
    const bool stale = CL_PingInUse(p) && (p.time ? p.time >= PING_STALE_MSEC
                                                  : cls.realtime - p.start >= PING_STALE_MSEC);
    if (!CL_PingInUse(p) || stale) {
      p.adr.port = 0;
      return &p;
    }
    if (p.start < oldest->start) oldest = &p;
  }
  // With no slot free or stale, the earliest request is given up for the new one.
  return oldest;
}

static void CL_StartPing(ping_t *p, netadr_t to) {
  p->adr = to;
  p->start = cls.realtime;
  // Must be cleared, or CL_PingAnswered would take the reused slot for an answered one and skip
  // the reply.
  p->time = 0;
  CL_SendGetinfo(to);
}

void CL_Ping_f(void) {
  if (Cmd_ArgCount() != 2) {
    Com_Print("usage: ping [server]\n");
    return;
  }
  netadr_t to;
  if (!NET_StringToAdr(Cmd_Arg(1), &to)) return;
  ping_t *p = CL_GetFreePing();
  CL_SetServerInfoByAddress(to, nullptr, 0);
  CL_StartPing(p, to);
}

// The slot's time: the round trip, or, while unanswered, its age once that
// passed cl_maxPing (at least 100); 0 while still waiting.
static int CL_PingTime(const ping_t &p) {
  if (p.time) return p.time;
  int maxPing = Cvar_IntegerValue("cl_maxPing");
  if (maxPing < 100) maxPing = 100;
  const int age = cls.realtime - p.start;
  // With cl_maxPing at 50 the limit is 100, so an age of 99 gives 0 and an age of 120 gives 120.
  return age >= maxPing ? age : 0;
}

void CL_GetPing(int n, char *buffer, int size, int *pingTime) {
  if (n < 0 || n >= MAX_PINGREQUESTS || !CL_PingInUse(cl_pinglist[n])) {
    Xs_strncpyz(buffer, "", size);
    *pingTime = 0;
    return;
  }
  const ping_t &p = cl_pinglist[n];
  Xs_strncpyz(buffer, NET_AdrToString(p.adr), size);
  const int time = CL_PingTime(p);
  CL_SetServerInfoByAddress(p.adr, p.info, time);
  *pingTime = time;
}

void CL_GetPingInfo(int n, char *buffer, int size) {
  if (n < 0 || n >= MAX_PINGREQUESTS || !CL_PingInUse(cl_pinglist[n])) {
    Xs_strncpyz(buffer, "", size);
    return;
  }
  Xs_strncpyz(buffer, cl_pinglist[n].info, size);
}

void CL_ClearPing(int n) {
  if (n < 0 || n >= MAX_PINGREQUESTS) return;
  cl_pinglist[n].adr.port = 0;
}

int CL_GetPingQueueCount(void) {
  int count = 0;
  for (const ping_t &p : cl_pinglist) count += CL_PingInUse(p);
  return count;
}

int CL_UpdateVisiblePings(int source) {
  if (source < AS_LOCAL || source > AS_FAVORITES) return 0;
  cls.pingUpdateSource = source;

  int slots = CL_GetPingQueueCount();
  bool status = slots > 0;
  if (slots < MAX_PINGREQUESTS) {
    int capacity, *count;
    serverInfo_t *list = CL_ServerList(source, &capacity, &count);
    const int n = *count < 0 ? 0 : *count;
    for (int i = 0; i < n; i++) {
      serverInfo_t &server = list[i];
      if (!server.visible) continue;
      if (server.ping == -1) {
        if (slots >= MAX_PINGREQUESTS) break;
        // A server whose request is still out is passed over, or repeated calls would fill the
        // slots with one address.
        bool pinging = false;
        for (const ping_t &p : cl_pinglist) {
          if (CL_PingInUse(p) && NET_CompareAdr(p.adr, server.adr)) pinging = true;
        }
        if (pinging) continue;
        ping_t *slot = nullptr;
        for (ping_t &p : cl_pinglist) {
          if (!CL_PingInUse(p)) {
            slot = &p;
            break;
          }
        }
        if (!slot) break;
        CL_StartPing(slot, server.adr);
        slots++;
        status = true;
      } else if (server.ping == 0 && source == AS_GLOBAL && cls.numGlobalServerAddresses > 0) {
        // No answer: the record takes the next stored address.
        const serverAddress_t &a = cls.globalServerAddresses[--cls.numGlobalServerAddresses];
        // Stored addresses are used up from the end: with 5 left, entry 4 is taken and 4 remain.
        // The port bytes are copied as stored, without a swap.
        netadr_t adr;
        std::memset(&adr, 0, sizeof(adr));
        adr.type = NA_IP;
        std::memcpy(adr.ip, a.ip, 4);
        std::memcpy(&adr.port, a.port, 2);
        CL_InitServerInfo(&server, adr);
      }
    }
  }

  for (ping_t &p : cl_pinglist) {
    if (!CL_PingInUse(p)) continue;
    const int time = CL_PingTime(p);
    CL_SetServerInfoByAddress(p.adr, p.info, time);
    // A nonzero time is final and has just been reported, so the slot is freed for the next call
    // to fill.
    if (time) {
      p.adr.port = 0;  // answered or timed out
      status = true;
    }
  }
  // 1 when a slot was in use on entry or a ping was started.
  return status ? 1 : 0;
}
