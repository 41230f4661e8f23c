// The event loop: the pushed-event queue, dispatch of every event type and
// the draining of the loopback queues.
#include "core/com_paced.h"
#include "core/common.h"

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/net.h"
#include "platform/sys.h"
#include "server/server_public.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Takes events one at a time, pushed ones before fresh ones from Com_ReadEvent, and hands each to
// the client, the server or the command buffer until EVT_NONE ends the round. Code that needs the
// clock between rounds has to read past waiting events, so it pushes them here for the next
// Com_EventLoop. A payload belongs to the queue while its event waits and to the loop once it is
// taken out. Loopback packets are handled last, through the same packet functions.
static engineEvent_t com_pushedEvents[MAX_PUSHED_EVENTS];
// Head and tail only count up between clears and are reduced modulo the array size when indexing,
// so head - tail is the number of waiting events.
static unsigned com_pushedEventsHead;
static unsigned com_pushedEventsTail;
static bool com_pushedEventsWarned;
// Overflow warnings are paced: a packet flood overflows the queue in
// thousands of short runs.
static comPacedWarning_t com_overflowWarning;

static int com_dropsimSeed;
static comPacketSink_t com_packetSink;

void Com_SetPacketSink(comPacketSink_t sink) { com_packetSink = sink; }

void Com_ClearPushedEvents(void) {
  memset(com_pushedEvents, 0, sizeof(com_pushedEvents));
  com_pushedEventsHead = 0;
  com_pushedEventsTail = 0;
  com_pushedEventsWarned = false;
  com_overflowWarning = comPacedWarning_t{};
}

// Copies the event but not its payload, which the queue takes over; the caller must not free it
// afterwards.
void Com_PushEvent(const engineEvent_t *ev) {
  if (com_pushedEventsHead - com_pushedEventsTail >= MAX_PUSHED_EVENTS) {
    if (!com_pushedEventsWarned) {
      Com_PacedWarning(&com_overflowWarning, Sys_Milliseconds(), "WARNING: Com_PushEvent overflow");
      com_pushedEventsWarned = true;
    }
    // In a full queue head and tail fall on the same slot: with tail 5, head is 5 +
    // MAX_PUSHED_EVENTS. The slot about to be written therefore holds the oldest event, which is
    // given up for the new one.
    engineEvent_t *oldest = &com_pushedEvents[com_pushedEventsHead % MAX_PUSHED_EVENTS];
    if (oldest->payload) Z_Free(oldest->payload);
    com_pushedEventsTail++;
  } else {
    com_pushedEventsWarned = false;
  }
  com_pushedEvents[com_pushedEventsHead % MAX_PUSHED_EVENTS] = *ev;
  com_pushedEventsHead++;
}

static engineEvent_t Com_GetEvent(void) {
  if (com_pushedEventsHead > com_pushedEventsTail) {
    return com_pushedEvents[com_pushedEventsTail++ % MAX_PUSHED_EVENTS];
  }
  return Com_ReadEvent();
}

int Com_ClockMs(void) {
  for (;;) {
    // This must bypass the pushed queue: through Com_GetEvent it would take out and push back the
    // same events forever.
    engineEvent_t ev = Com_ReadEvent();
    if (ev.type == EVT_NONE) return ev.time;
    Com_PushEvent(&ev);
  }
}

static void Com_ServerPacket(netadr_t from, msg_t *msg) {
  if (com_packetSink) {
    com_packetSink(NS_SERVER, from, msg);
    return;
  }
  if (!com_speeds->integer) {
    SV_PacketEvent(from, msg);
    return;
  }
  int start = Sys_Milliseconds();
  SV_PacketEvent(from, msg);
  if (com_speeds->integer == 3) Com_Print("SV_PacketEvent time: %i\n", Sys_Milliseconds() - start);
}

static void Com_ClientPacket(netadr_t from, msg_t *msg) {
  if (com_packetSink) {
    com_packetSink(NS_CLIENT, from, msg);
    return;
  }
  if (!com_dedicatedBuild) CL_PacketEvent(from, msg);
}

static void Com_PacketEvent(const engineEvent_t &ev, msg_t *buf) {
  // Simulated loss applies to packets that arrive as events; loopback packets do not pass through
  // here.
  if (com_dropsim->value > 0 && com_dropsim->value > Math_SeededRandom(&com_dropsimSeed)) return;

  int length = ev.payloadLength - EVENT_ADDRESS_BYTES;
  // The payload is an address followed by the packet data. This check must precede the copies,
  // since buf holds MAX_EVENT_PACKET bytes; a packet with an address and no data has length 0 and
  // passes.
  if (length < 0 || length > MAX_EVENT_PACKET || !ev.payload) {
    Com_Print("Com_EventLoop: oversize packet\n");
    return;
  }
  const byte *payload = (const byte *)ev.payload;
  netadr_t from;
  memcpy(&from, payload, EVENT_ADDRESS_BYTES);
  memcpy(buf->data, payload + EVENT_ADDRESS_BYTES, length);
  buf->cursize = length;
  // One buffer serves every packet of the round, so the read position left by the previous one has
  // to be reset.
  buf->readcount = 0;
  buf->bit = 0;

  if (com_sv_running->integer) {
    Com_ServerPacket(from, buf);
  } else {
    Com_ClientPacket(from, buf);
  }
}

// A console line; the payload need not be terminated within its length.
static void Com_ConsoleEvent(const engineEvent_t &ev) {
  if (!ev.payload || ev.payloadLength <= 0) return;
  const char *text = (const char *)ev.payload;
  size_t n = strnlen(text, (size_t)ev.payloadLength);
  // Cbuf_AddText needs a terminator. "map" with length 4 has one inside the payload and is passed
  // directly; with length 3 it has none, so a terminated copy is made.
  if (n < (size_t)ev.payloadLength) {
    Cbuf_AddText(text);
  } else {
    Cbuf_AddText(std::string(text, n).c_str());
  }
  // The newline ends the line in the command buffer, so text queued later does not run on from it.
  // Nothing is executed here.
  Cbuf_AddText("\n");
}

static void Com_DispatchEvent(const engineEvent_t &ev, msg_t *buf) {
  switch (ev.type) {
    case EVT_KEY:
      if (!com_dedicatedBuild) CL_KeyEvent(ev.value, ev.value2, ev.time);
      break;
    case EVT_CHAR:
      if (com_dedicatedBuild) break;
      // The flag swallows a single character event and clears itself.
      if (key_consoleToggled) {
        key_consoleToggled = 0;
        break;
      }
      CL_CharEvent(ev.value);
      break;
    case EVT_MOUSE:
      if (!com_dedicatedBuild) CL_MouseEvent(ev.value, ev.value2, ev.time);
      break;
    case EVT_JOYSTICK_AXIS:
      if (!com_dedicatedBuild) CL_JoystickEvent(ev.value, ev.value2, ev.time);
      break;
    case EVT_CONSOLE:
      Com_ConsoleEvent(ev);
      break;
    case EVT_PACKET:
      Com_PacketEvent(ev, buf);
      break;
    default:
      break;
  }
}

// Frees an event's payload after dispatch, also when an error unwinds it.
struct payloadGuard_t {
  void *payload;
  ~payloadGuard_t() {
    if (payload) Z_Free(payload);
  }
};

int Com_EventLoop(void) {
  // SDL expects this on the thread that set up video, which ties the event loop to that thread.
  SDL_PumpEvents();

  byte bufData[MAX_EVENT_PACKET];
  msg_t buf;
  MSG_Init(&buf, bufData, sizeof(bufData));

  int time;
  for (;;) {
    engineEvent_t ev = Com_GetEvent();
    if (ev.type == EVT_NONE) {
      time = ev.time;
      break;
    }
    // The guard owns the payload from here on, so handlers must neither free it nor keep pointers
    // into it.
    payloadGuard_t guard{ev.payload};
    if (ev.type < 0 || ev.type > EVT_PACKET) {
      Com_RaiseError(ERRK_FATAL, "Com_EventLoop: bad event type %i", ev.type);
    }
    Com_DispatchEvent(ev, &buf);
  }

  netadr_t from;
  // Client packets that the server sends while its own queue is drained below are not seen by this
  // loop until the next call.
  while (NET_GetLoopPacket(NS_CLIENT, &from, &buf)) {
    buf.readcount = buf.bit = 0;
    Com_ClientPacket(from, &buf);
  }
  while (NET_GetLoopPacket(NS_SERVER, &from, &buf)) {
    buf.readcount = buf.bit = 0;
    // Without a running server the packets are still taken out and dropped, so they do not pile
    // up.
    if (com_sv_running->integer) Com_ServerPacket(from, &buf);
  }
  return time;
}

void Com_Freeze_f(void) {
  if (Cmd_ArgCount() != 2) {
    Com_Print("freeze <seconds>\n");
    return;
  }
  float seconds = (float)atof(Cmd_Arg(1));
  int start = Com_ClockMs();
  for (;;) {
    engineEvent_t ev = Com_ReadEvent();
    if (ev.type != EVT_NONE) {
      Com_PushEvent(&ev);
    } else if (ev.time - start > seconds * 1000) {
      break;
    }
  }
}
