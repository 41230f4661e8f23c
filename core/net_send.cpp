// Packet send: the loopback queues, simulated loss and delay, and the
// connectionless (out-of-band) senders.
#include "core/net.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/huffman.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/strings.h"
#include "platform/sys.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// A slot holds the largest datagram a receiver accepts, so every packet the
// UDP path could carry also fits through loopback.
enum { LOOPBACK_SLOT_BYTES = NET_MAX_DATAGRAM };

// One loopback packet. NET_SendLoopPacket copies the sender's bytes in and NET_GetLoopPacket
// copies them out into the receiver's msg_t, so neither side holds a pointer into the other's
// buffers.
struct loopmsg_t {
  byte data[LOOPBACK_SLOT_BYTES];
  int datalen;
};

// Queue s holds the packets addressed to side s. The counters only grow
// (unsigned, so their difference survives wrapping).
struct loopback_t {
  // A counter is turned into a slot index by masking with MAX_LOOPBACK_SLOTS - 1, which works only
  // while that count is a power of two.
  loopmsg_t msgs[MAX_LOOPBACK_SLOTS];
  uint32_t get;
  uint32_t send;
};

static loopback_t loopbacks[2];

// A held packet in a single allocation: the payload runs on past the one declared byte of data, so
// data must stay the last member.
struct packetQueue_t {
  packetQueue_t *next;
  netsrc_t sock;
  int length;
  netadr_t to;
  int queuedTime;
  byte data[1];  // length bytes
};

// One list for each sending side, oldest packet first. An entry belongs to its list until
// NET_QueueDelayed unlinks, sends and frees it.
static packetQueue_t *delayQueue[2];

static const char *const netsrcNames[2] = {"client", "server"};

static void NET_SendLoopPacket(netsrc_t sock, int length, const void *data) {
  if (length < 0 || length > LOOPBACK_SLOT_BYTES) {
    Com_Print("^3WARNING: NET_SendLoopPacket: %s packet of %i bytes refused\n",
              netsrcNames[sock], length);
    return;
  }
  // The sender writes into the queue of the opposite side, which sock ^ 1 selects.
  loopback_t *loop = &loopbacks[sock ^ 1];
  loopmsg_t *slot = &loop->msgs[loop->send & (MAX_LOOPBACK_SLOTS - 1)];
  // A full queue is not refused: the new packet takes the slot of the oldest one, and the reader
  // finds out from the distance between the counters.
  loop->send++;
  if (length > 0) std::memcpy(slot->data, data, length);
  slot->datalen = length;
}

// Returns 1 with the oldest waiting packet in msg, or 0 when the queue is empty. The read position
// of msg is not touched here.
int NET_GetLoopPacket(netsrc_t sock, netadr_t *from, msg_t *msg) {
  loopback_t *loop = &loopbacks[sock];
  for (;;) {
    // When the sender has lapped the reader, get moves up to the oldest packet not yet
    // overwritten. With 16 slots, for example, a send of 40 moves a get of 10 up to 24.
    if (loop->send - loop->get > MAX_LOOPBACK_SLOTS) loop->get = loop->send - MAX_LOOPBACK_SLOTS;
    if (loop->send == loop->get) return 0;

    const loopmsg_t *slot = &loop->msgs[loop->get & (MAX_LOOPBACK_SLOTS - 1)];
    loop->get++;
    std::memset(from, 0, sizeof(*from));
    from->type = NA_LOOPBACK;
    // The packet is already consumed at this point, so continuing goes on to the next one instead
    // of meeting the same packet again.
    if (slot->datalen > msg->maxsize) {
      Com_Print("Oversize packet from %s\n", NET_AdrToString(*from));
      continue;
    }
    if (slot->datalen > 0) std::memcpy(msg->data, slot->data, slot->datalen);
    msg->cursize = slot->datalen;
    return 1;
  }
}

// Delivers one packet now by its address type.
static void NET_SendNow(netsrc_t sock, int length, const void *data, netadr_t to) {
  switch (to.type) {
    case NA_LOOPBACK: NET_SendLoopPacket(sock, length, data); break;
    case NA_BOT:
    case NA_BAD: break;
    default: Sys_SendPacket(length, data, to); break;
  }
}

static int NET_SideSetting(netsrc_t sock, const char *clientName, const char *serverName) {
  // dedserver has no client side, so no client simulation either.
  if (sock == NS_CLIENT) return com_dedicatedBuild ? 0 : Cvar_IntegerValue(clientName);
  return Cvar_IntegerValue(serverName);
}

static void NET_QueueDelayed(netsrc_t sock, int length, const void *data, netadr_t to,
                             int delay) {
  const bool show = Cvar_IntegerValue("showpackets") != 0;
  const int now = Sys_Milliseconds();

  // Entries leave in queue order, and the delay in force now applies to them all. With a delay of
  // 100, a packet queued at 5000 goes out in the first call at 5100 or later.
  while (delayQueue[sock] && now >= delay + delayQueue[sock]->queuedTime) {
    packetQueue_t *head = delayQueue[sock];
    if (show) Com_Print("delayed packet(%dms) %4i\n", head->queuedTime - now, head->length);
    delayQueue[sock] = head->next;
    // Unlinked before sending: a fatal send error must not leave it queued.
    NET_SendNow(head->sock, head->length, head->data, head->to);
    Z_Free(head);
  }

  // The header size is measured up to data, so padding after it is not counted. An empty packet
  // still gets its one declared byte.
  const int bytes = static_cast<int>(offsetof(packetQueue_t, data)) + (length > 0 ? length : 1);
  packetQueue_t *entry = static_cast<packetQueue_t *>(Z_TagMalloc(bytes, MEMTAG_GENERAL));
  if (!entry) Com_RaiseError(ERRK_FATAL, "Couldn't allocate packet delay buffer\n");
  entry->next = nullptr;
  entry->sock = sock;
  entry->length = length;
  entry->to = to;
  entry->queuedTime = now;
  if (length > 0) std::memcpy(entry->data, data, length);

  packetQueue_t **tail = &delayQueue[sock];
  while (*tail) tail = &(*tail)->next;
  *tail = entry;
}

// Loss is decided before delay, so a dropped packet never enters the queue. A negative length is
// sent as an empty packet.
void NET_SendPacket(netsrc_t sock, int length, const void *data, netadr_t to) {
  if (length < 0) length = 0;
  const int loss = NET_SideSetting(sock, "cl_packetloss", "sv_packetloss");
  const int delay = NET_SideSetting(sock, "cl_packetdelay", "sv_packetdelay");

  if (loss > 0) {
    // The mask keeps r within 0..32767 even where rand() returns more. With a loss of 25, an r of
    // 8000 scales to 24 and is dropped, while 9000 scales to 27 and passes; a loss of 100 drops
    // everything.
    const int r = std::rand() & 0x7fff;
    if (loss >= 100 * r / 32767) {
      if (Cvar_IntegerValue("showpackets")) Com_Print("drop packet %4i\n", length);
      return;
    }
  }

  if (delay != 0) {
    NET_QueueDelayed(sock, length, data, to, delay);
    return;
  }

  // Only packets that begin with four 0xff bytes are reported here; the channel code prints its
  // own packets. The length test keeps memcmp inside the data.
  if (Cvar_IntegerValue("showpackets") && length >= 4 &&
      std::memcmp(data, "\xff\xff\xff\xff", 4) == 0) {
    Com_Print("send packet %4i\n", length);
  }
  NET_SendNow(sock, length, data, to);
}

void NET_OutOfBandPrint(netsrc_t sock, netadr_t adr, const char *format, ...) {
  static char string[MAX_OOB_PRINT];
  string[0] = string[1] = string[2] = string[3] = static_cast<char>(0xff);

  va_list ap;
  va_start(ap, format);
  Xs_vsnprintf(string + 4, sizeof(string) - 4, format, ap);
  va_end(ap);

  // The length is taken from the finished text, so the terminating NUL is not sent.
  NET_SendPacket(sock, 4 + static_cast<int>(std::strlen(string + 4)), string, adr);
}

void NET_OutOfBandData(netsrc_t sock, netadr_t adr, const byte *data, int len) {
  static byte string[MAX_OOB_DATA];
  if (len < 0 || len > MAX_OOB_DATA - 4) {
    Com_Print("^3WARNING: NET_OutOfBandData: %i bytes refused\n", len);
    return;
  }

  msg_t mbuf;
  MSG_InitOOB(&mbuf, string, sizeof(string));
  string[0] = string[1] = string[2] = string[3] = 0xff;
  if (len > 0) std::memcpy(string + 4, data, len);
  // The four marker bytes count towards the size. After Huff_Compress the size is read from mbuf
  // again rather than worked out from len.
  mbuf.cursize = len + 4;
  Huff_Compress(&mbuf, 12);
  NET_SendPacket(sock, mbuf.cursize, mbuf.data, adr);
}
