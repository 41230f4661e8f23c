// Network channel: sequencing, drop detection and fragmentation.
#include "core/netchan.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"

#include <cstring>

// Turns an unreliable packet path into a stream of numbered messages, in which stale and repeated
// packets are refused and gaps are counted. Netchan_Init and Netchan_Setup come first.
// Netchan_Transmit sends a short message as one packet, or copies a long one into the channel and
// sends its first fragment; Netchan_TransmitNextFragment sends the others, one a call, under the
// same sequence. On the receiving side Netchan_Process checks the sequence, collects fragments in
// order and hands back the rebuilt message. The channel's incoming sequence moves only when a
// message is complete, which lets the later fragments of that message through.
static cvar_t *showpackets;
static cvar_t *showdrop;
static cvar_t *qport;

static const char *const netsrcString[2] = {"client", "server"};

// The pointers are null until Netchan_Init has run, and the setting then counts as off.
static bool Netchan_ShowPackets(void) { return showpackets && showpackets->integer; }
static bool Netchan_ShowDrop(void) {
  // Showing packets also turns on the drop messages.
  return (showdrop && showdrop->integer) || Netchan_ShowPackets();
}
static int Netchan_QPort(void) { return qport ? qport->integer : 0; }

void Netchan_Init(int port) {
  // The port travels as a 16-bit value in the packet header, so it is cut to that range: 70000
  // becomes 4464.
  port &= 0xffff;
  showpackets = Cvar_Get("showpackets", "0", CVF_TEMP);
  showdrop = Cvar_Get("showdrop", "0", CVF_TEMP);
  qport = Cvar_Get("net_qport", va("%i", port), CVF_INIT);
}

void Netchan_Setup(netsrc_t sock, netchan_t *chan, netadr_t adr, int qport) {
  std::memset(chan, 0, sizeof(*chan));
  chan->sock = sock;
  chan->remoteAddress = adr;
  chan->qport = qport;
  chan->incomingSequence = 0;
  // The peer starts with an incoming sequence of 0 and takes only higher ones, so the first
  // message must be number 1.
  chan->outgoingSequence = 1;
}

// The payload of a byte-mode packet: plain bytes, as MSG_WriteData would
// store them; the header and the largest payload always fit the buffer.
static void Netchan_WritePayload(msg_t *msg, const byte *data, int length) {
  if (length <= 0) return;
  std::memcpy(msg->data + msg->cursize, data, length);
  msg->cursize += length;
}

// The header is the sequence with FRAGMENT_BIT, the qport from a client only, then the start and
// length of the fragment. That is at most 10 bytes, so with 1300 of payload the packet stays below
// MAX_PACKETLEN.
void Netchan_TransmitNextFragment(netchan_t *chan) {
  byte send[MAX_PACKETLEN];
  msg_t msg;
  MSG_InitOOB(&msg, send, sizeof(send));

  MSG_WriteLong(&msg, static_cast<int>(static_cast<uint32_t>(chan->outgoingSequence) | FRAGMENT_BIT));
  if (chan->sock == NS_CLIENT) MSG_WriteShort(&msg, Netchan_QPort());

  int fragmentLength = FRAGMENT_SIZE;
  // The last fragment takes what is left: 3000 bytes go as 1300, 1300 and 400, and 2600 bytes as
  // 1300, 1300 and 0.
  if (chan->unsentFragmentStart + fragmentLength > chan->unsentLength) {
    fragmentLength = chan->unsentLength - chan->unsentFragmentStart;
  }
  MSG_WriteShort(&msg, chan->unsentFragmentStart);
  MSG_WriteShort(&msg, fragmentLength);
  Netchan_WritePayload(&msg, chan->unsentBuffer + chan->unsentFragmentStart, fragmentLength);

  NET_SendPacket(chan->sock, msg.cursize, msg.data, chan->remoteAddress);

  if (Netchan_ShowPackets()) {
    Com_Print("%s send %4i : s=%i fragment=%i,%i\n", netsrcString[chan->sock], msg.cursize,
              chan->outgoingSequence, chan->unsentFragmentStart, fragmentLength);
  }

  chan->unsentFragmentStart += fragmentLength;

  // A message that is a multiple of the fragment size ends with an empty
  // fragment, so the receiver knows it is complete.
  if (chan->unsentFragmentStart == chan->unsentLength && fragmentLength != FRAGMENT_SIZE) {
    // The sequence advances only after the last fragment, because the receiver groups fragments by
    // their common number.
    chan->outgoingSequence++;
    chan->unsentFragments = 0;
  }
}

void Netchan_Transmit(netchan_t *chan, int length, const byte *data) {
  if (length < 0 || length > MAX_MSGLEN) {
    Com_RaiseError(ERRK_DROP, "Netchan_Transmit: length = %i", length);
  }

  // Finish a fragmented message still on its way before starting another,
  // so its unsent fragments are neither overwritten nor cut short.
  while (chan->unsentFragments) Netchan_TransmitNextFragment(chan);

  chan->unsentFragmentStart = 0;

  // A message of exactly 1300 bytes also takes this path and goes out as a full fragment followed
  // by an empty one. The copy lets the caller reuse data while fragments are still waiting.
  if (length >= FRAGMENT_SIZE) {
    chan->unsentFragments = 1;
    chan->unsentLength = length;
    std::memcpy(chan->unsentBuffer, data, length);
    Netchan_TransmitNextFragment(chan);
    return;
  }

  byte send[MAX_PACKETLEN];
  msg_t msg;
  MSG_InitOOB(&msg, send, sizeof(send));

  MSG_WriteLong(&msg, chan->outgoingSequence);
  chan->outgoingSequence++;
  if (chan->sock == NS_CLIENT) MSG_WriteShort(&msg, Netchan_QPort());
  Netchan_WritePayload(&msg, data, length);

  NET_SendPacket(chan->sock, msg.cursize, msg.data, chan->remoteAddress);

  if (Netchan_ShowPackets()) {
    Com_Print("%s send %4i : s=%i ack=%i\n", netsrcString[chan->sock], msg.cursize,
              chan->outgoingSequence - 1, chan->incomingSequence);
  }
}

int Netchan_Process(netchan_t *chan, msg_t *msg) {
  MSG_BeginReadingOOB(msg);
  int sequence = MSG_ReadLong(msg);
  // The read must mirror the sender, which writes this value only on the client side; otherwise
  // the fields after it would be read from the wrong place.
  if (chan->sock == NS_SERVER) MSG_ReadShort(msg);  // the client's qport, matched earlier

  const bool fragmented = (static_cast<uint32_t>(sequence) & FRAGMENT_BIT) != 0;
  int fragmentStart = 0;
  int fragmentLength = 0;
  if (fragmented) {
    sequence = static_cast<int>(static_cast<uint32_t>(sequence) & ~FRAGMENT_BIT);
    fragmentStart = MSG_ReadShort(msg);
    fragmentLength = MSG_ReadShort(msg);
  }

  // A packet shorter than its own header carries no sequence to trust.
  if (msg->readcount > msg->cursize) return 0;

  if (Netchan_ShowPackets()) {
    if (fragmented) {
      Com_Print("%s recv %4i : s=%i fragment=%i,%i\n", netsrcString[chan->sock], msg->cursize,
                sequence, fragmentStart, fragmentLength);
    } else {
      Com_Print("%s recv %4i : s=%i\n", netsrcString[chan->sock], msg->cursize, sequence);
    }
  }

  // Equal counts as stale, which refuses duplicates of a finished message. Fragments of an
  // unfinished one still pass, as incomingSequence has not reached their number.
  if (sequence <= chan->incomingSequence) {
    if (Netchan_ShowDrop()) {
      Com_Print("%s:Out of order packet %i at %i\n", NET_AdrToString(chan->remoteAddress),
                sequence, chan->incomingSequence);
    }
    return 0;
  }

  // Both values are non-negative and sequence is the larger, so the subtraction cannot overflow.
  if (sequence - chan->incomingSequence > MAX_SEQUENCE_JUMP) {
    if (Netchan_ShowDrop()) {
      Com_Print("%s:Implausible sequence %i at %i\n", NET_AdrToString(chan->remoteAddress), sequence,
                chan->incomingSequence);
    }
    return 0;
  }

  // After message 10, the arrival of 13 gives 13 - 11 = 2 missing packets.
  chan->dropped = sequence - (chan->incomingSequence + 1);
  if (chan->dropped > 0 && Netchan_ShowDrop()) {
    Com_Print("%s:Dropped %i packets at %i\n", NET_AdrToString(chan->remoteAddress),
              chan->dropped, sequence);
  }

  if (!fragmented) {
    chan->incomingSequence = sequence;
    return 1;
  }

  // A fragment with another number abandons whatever was collected and starts again from an empty
  // buffer.
  if (sequence != chan->fragmentSequence) {
    chan->fragmentSequence = sequence;
    chan->fragmentLength = 0;
  }

  // Only the fragment that continues the collected bytes is taken: with 1300 stored, the next
  // start must be 1300. A repeated fragment is refused without losing what is already there.
  if (fragmentStart != chan->fragmentLength) {
    if (Netchan_ShowDrop()) {
      Com_Print("%s:Dropped a message fragment, sequence %d\n",
                NET_AdrToString(chan->remoteAddress), sequence);
    }
    return 0;
  }

  // The length comes from the packet, so it is held against both the bytes that really arrived and
  // the room left in the reassembly buffer before the copy.
  if (fragmentLength < 0 || msg->readcount + fragmentLength > msg->cursize ||
      chan->fragmentLength + fragmentLength > static_cast<int>(sizeof(chan->fragmentBuffer))) {
    if (Netchan_ShowDrop()) {
      Com_Print("%s:illegal fragment length\n", NET_AdrToString(chan->remoteAddress));
    }
    return 0;
  }

  std::memcpy(chan->fragmentBuffer + chan->fragmentLength, msg->data + msg->readcount,
              fragmentLength);
  chan->fragmentLength += fragmentLength;

  // A full fragment means that another follows, even if that one is empty.
  if (fragmentLength == FRAGMENT_SIZE) return 0;  // more to come

  if (4 + chan->fragmentLength > msg->maxsize) {
    Com_Print("%s:fragmentLength %i > msg->maxsize\n", NET_AdrToString(chan->remoteAddress),
              chan->fragmentLength);
    return 0;
  }

  // The whole message replaces the packet: its sequence, then the payload.
  const uint32_t seq = static_cast<uint32_t>(sequence);
  // The sequence is written low byte first, whatever the byte order of the machine: 0x01020304 is
  // stored as 04 03 02 01.
  msg->data[0] = static_cast<byte>(seq & 0xff);
  msg->data[1] = static_cast<byte>((seq >> 8) & 0xff);
  msg->data[2] = static_cast<byte>((seq >> 16) & 0xff);
  msg->data[3] = static_cast<byte>(seq >> 24);
  std::memcpy(msg->data + 4, chan->fragmentBuffer, chan->fragmentLength);
  msg->cursize = chan->fragmentLength + 4;
  chan->fragmentLength = 0;
  // Both read positions, in bytes and in bits, are set just behind the sequence, where the payload
  // begins.
  msg->readcount = 4;
  msg->bit = 32;

  chan->incomingSequence = sequence;
  return 1;
}
