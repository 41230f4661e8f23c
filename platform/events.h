// System event queue and the SDL event pump.
#pragma once

#include "core/common.h"
#include "platform/input.h"

enum {
  SYS_EVENT_QUEUE_SIZE = 256,
  SYS_PACKET_BUFFER_SIZE = 32768,
};

// Queues one event; a time of 0 becomes Sys_Milliseconds(). The payload is a
// zone block that the consumer frees after dispatch (the queue frees it only
// when it drops the event on overflow).
void Sys_QueEvent(int time, eventType_t type, int value, int value2, int payloadLength, void *payload);

// The next event; an EVT_NONE event stamped with the current time when
// nothing is pending. Pumps SDL, console lines and one datagram when empty.
engineEvent_t Sys_GetEvent(void);

// Drains SDL's event queue: console window, quit, focus and input.
void Sys_PumpEvents(void);

// Test seam: restarts both counters at n; the queue must be empty.
void Sys_SetEventCounters(uint32_t n);
