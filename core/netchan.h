// Network channel: sequenced packets with fragmentation of large messages.
#pragma once

#include "core/msg.h"
#include "core/net.h"

enum {
  MAX_PACKETLEN = 1400,   // buffer a channel packet is built in
  FRAGMENT_SIZE = 1300,   // payload bytes of one fragment
};

constexpr uint32_t FRAGMENT_BIT = 0x80000000u;  // sequence bit marking a fragment

// Largest step ahead of the last sequence received that is still taken. A
// remote client sends at most 100 packets a second (30 by default), so this
// spans 80 s of losing every packet at the highest rate and longer than
// either side's time-out at the default one; a jump past it is no loss but a
// forged packet, and must not become the channel's new sequence.
enum { MAX_SEQUENCE_JUMP = 8192 };

struct netchan_t {
  netsrc_t sock;
  int dropped;  // packets missing before the last one accepted
  netadr_t remoteAddress;
  int qport;    // the client's port value, for the server's matching

  int incomingSequence;  // last complete message received
  int outgoingSequence;  // next message to send; starts at 1

  // reassembly of a fragmented incoming message
  int fragmentSequence;
  int fragmentLength;
  byte fragmentBuffer[MAX_MSGLEN];

  // an outgoing message still being sent in fragments
  int unsentFragments;
  int unsentFragmentStart;
  int unsentLength;
  byte unsentBuffer[MAX_MSGLEN];
};

// Registers showpackets, showdrop and net_qport (default: port & 0xffff).
void Netchan_Init(int port);
void Netchan_Setup(netsrc_t sock, netchan_t *chan, netadr_t adr, int qport);
// Sends a message of 0 to 32768 bytes; 1300 or more go in fragments.
void Netchan_Transmit(netchan_t *chan, int length, const byte *data);
void Netchan_TransmitNextFragment(netchan_t *chan);
// 1 when msg holds a complete message, read position at its payload. A
// refused packet (stale, too far ahead, a bad fragment) leaves the channel's
// sequence where it was.
int Netchan_Process(netchan_t *chan, msg_t *msg);
