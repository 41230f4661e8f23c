// System event queue and the SDL event pump.
#include "platform/events.h"

#include "core/common.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/net.h"
#include "platform/sys.h"
#include "platform/syscon.h"

#include <SDL.h>

#include <cstring>

namespace {

// Keeps engine events in a ring and hands them out oldest first. Sys_GetEvent pumps SDL and reads
// one console text and one network packet only when the ring is empty, then tries the ring again.
// Payloads pass to whoever takes the event.
engineEvent_t sys_eventQueue[SYS_EVENT_QUEUE_SIZE];
// Unsigned, so head - tail stays right when the counters wrap.
uint32_t sys_eventHead, sys_eventTail;
byte sys_packetReceived[SYS_PACKET_BUFFER_SIZE];

bool Sys_TakeEvent(engineEvent_t *ev) {
  if (sys_eventHead == sys_eventTail) return false;
  *ev = sys_eventQueue[sys_eventTail % SYS_EVENT_QUEUE_SIZE];
  sys_eventTail++;
  return true;
}

}  // namespace

void Sys_QueEvent(int time, eventType_t type, int value, int value2, int payloadLength, void *payload) {
  // The counters run freely: head 2 and tail 0xFFFFFFFE still give 4 queued. Slots stay in step
  // across the wrap only if the queue size divides 2^32.
  if (sys_eventHead - sys_eventTail >= SYS_EVENT_QUEUE_SIZE) {
    Com_Print("Sys_QueEvent: overflow\n");
    // A full ring gives up its oldest event, whose payload must be freed here as nobody will take
    // it.
    engineEvent_t *old = &sys_eventQueue[sys_eventTail % SYS_EVENT_QUEUE_SIZE];
    if (old->payload) Z_Free(old->payload);
    sys_eventTail++;
  }
  engineEvent_t *ev = &sys_eventQueue[sys_eventHead % SYS_EVENT_QUEUE_SIZE];
  sys_eventHead++;
  ev->time = time ? time : Sys_Milliseconds();
  ev->type = type;
  ev->value = value;
  ev->value2 = value2;
  ev->payloadLength = payloadLength;
  ev->payload = payload;
}

engineEvent_t Sys_GetEvent(void) {
  engineEvent_t ev;
  if (Sys_TakeEvent(&ev)) return ev;

  Sys_PumpEvents();

  const char *text = Sys_ConsoleInput();
  if (text && *text) {
    const int len = (int)std::strlen(text);
    char *copy = (char *)Z_AllocZeroed(len + 1);
    // The zeroed block supplies the terminator: "map\n" has len 4, so 3 bytes go into a 5-byte
    // payload.
    std::memcpy(copy, text, (size_t)len - 1);  // without the final '\n'
    Sys_QueEvent(0, EVT_CONSOLE, 0, 0, len + 1, copy);
  }

  msg_t netmsg;
  netadr_t from;
  MSG_Init(&netmsg, sys_packetReceived, sizeof(sys_packetReceived));
  if (NET_GetPacket(&from, &netmsg)) {
    // Only the unread part of the message is queued, behind the sender's address.
    const int start = netmsg.readcount, end = netmsg.cursize;
    if (start >= 0 && end >= start && end <= (int)sizeof(sys_packetReceived)) {
      const int len = (int)sizeof(netadr_t) + (end - start);
      byte *buf = (byte *)Z_AllocZeroed(len);
      std::memcpy(buf, &from, sizeof(netadr_t));
      std::memcpy(buf + sizeof(netadr_t), sys_packetReceived + start, (size_t)(end - start));
      Sys_QueEvent(0, EVT_PACKET, 0, 0, len, buf);
    }
  }

  if (Sys_TakeEvent(&ev)) return ev;
  ev = engineEvent_t{};
  ev.time = Sys_Milliseconds();
  return ev;
}

void Sys_SetEventCounters(uint32_t n) { sys_eventHead = sys_eventTail = n; }
