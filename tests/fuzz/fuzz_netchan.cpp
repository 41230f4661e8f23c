// libFuzzer target: sequences of packets through both ends of a channel and
// the payload scrambling of either direction. The input is a list of records
//   flags, length (two bytes, low first), bytes
// flags bit 0: the server's end (reads a port value) or the client's;
// bit 1: the bytes follow a header written here (sequence near the last one
// received, fragment start and length picked by the first bytes) instead of
// being the whole packet; bit 2: the packet sits in a block of exactly its
// size rather than a MAX_MSGLEN one; bit 3: the bytes are a message sent
// through Netchan_Transmit on the other end, its packets delivered in order
// (some dropped by bit 4) and a completed message checked against it.
// Each completed message is unscrambled as its receiver would; the text is
// taken from the record's bytes and may fill its slot without an end.
#include "core/common.h"
#include "core/msg.h"
#include "core/net.h"
#include "core/net_scramble.h"
#include "core/netchan.h"
#include "support/com_engine.h"
#include "support/net_support.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

netchan_t *Ends() {
  static netchan_t chans[2];  // [0] client's end, [1] server's end
  return chans;
}


// Runs one packet into an end; true with the payload when a message completes.
bool Receive(netchan_t *chan, const std::string &packet, bool exact, const char *text,
             std::string *payload) {
  const int block = exact ? static_cast<int>(packet.size()) : MAX_MSGLEN;
  if (static_cast<int>(packet.size()) > block) return false;
  std::unique_ptr<byte[]> data(new byte[block > 0 ? block : 1]);
  std::memcpy(data.get(), packet.data(), packet.size());
  msg_t msg;
  MSG_InitOOB(&msg, data.get(), block);
  msg.cursize = static_cast<int>(packet.size());
  if (!Netchan_Process(chan, &msg)) return false;
  if (msg.readcount > msg.cursize || msg.cursize > msg.maxsize) abort();

  *payload = std::string(reinterpret_cast<const char *>(msg.data + msg.readcount),
                         msg.cursize - msg.readcount);

  // unscramble as the receiving end does; twice more gives the bytes back
  const std::string before(reinterpret_cast<const char *>(msg.data), msg.cursize);
  int first, key;
  if (chan->sock == NS_SERVER) {
    msg_t m = msg;
    m.oob = 0;
    m.bit = m.readcount << 3;
    const int serverId = MSG_ReadLong(&m);
    const int messageAck = MSG_ReadLong(&m);
    MSG_ReadLong(&m);
    first = msg.readcount + SCRAMBLE_CLIENT_HEADER;
    key = Netchan_ClientMessageKey(0x1234, serverId, messageAck);
  } else {
    first = msg.readcount + SCRAMBLE_SERVER_HEADER;
    key = Netchan_ServerMessageKey(msg.data[0], 0x1234);
  }
  Netchan_ScrambleBytes(msg.data, first, msg.cursize, key, text);
  Netchan_ScrambleBytes(msg.data, first, msg.cursize, key, text);
  if (before != std::string(reinterpret_cast<const char *>(msg.data), msg.cursize)) abort();
  Netchan_ScrambleBytes(msg.data, first, msg.cursize, key, text);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  comtest::StartEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  comtest::NextInput();
  netchan_t *ends = Ends();
  Netchan_Setup(NS_CLIENT, &ends[0], nettest::LoopbackAdr(), 7);
  Netchan_Setup(NS_SERVER, &ends[1], nettest::LoopbackAdr(), 7);
  nettest::DrainLoop(NS_CLIENT);
  nettest::DrainLoop(NS_SERVER);

  static char text[MAX_STRING_CHARS];
  std::memset(text, 'k', sizeof(text));  // no end: the walk wraps at the slot's size

  size_t pos = 0;
  try {
    while (pos + 3 <= size) {
      const int flags = data[pos];
      size_t n = data[pos + 1] | (data[pos + 2] << 8);
      pos += 3;
      if (n > size - pos) n = size - pos;
      const uint8_t *bytes = data + pos;
      pos += n;

      netchan_t *rx = &ends[flags & 1];
      const bool exact = (flags & 4) != 0;
      if (n > 0 && (flags & 32)) std::memcpy(text, bytes, n < sizeof(text) ? n : sizeof(text));

      if (flags & 8) {
        // a real message from the other end, in its packets
        netchan_t *tx = &ends[!(flags & 1)];
        const bool fresh = rx->incomingSequence < tx->outgoingSequence &&
                           tx->outgoingSequence - rx->incomingSequence <= MAX_SEQUENCE_JUMP &&
                           (rx->fragmentSequence != tx->outgoingSequence || rx->fragmentLength == 0);
        if (n > MAX_MSGLEN) n = MAX_MSGLEN;
        Netchan_Transmit(tx, static_cast<int>(n), bytes);
        std::vector<std::string> packets = nettest::DrainLoop(rx->sock);
        while (tx->unsentFragments) {  // one at a time: the loopback queue is short
          Netchan_TransmitNextFragment(tx);
          for (const std::string &p : nettest::DrainLoop(rx->sock)) packets.push_back(p);
        }
        std::string got;
        bool complete = false, lost = false;
        for (size_t i = 0; i < packets.size(); i++) {
          if ((flags & 16) && n > 0 && (bytes[0] >> (i & 7) & 1)) {
            lost = true;
            continue;
          }
          std::string payload;
          if (Receive(rx, packets[i], exact, text, &payload)) {
            complete = true;
            got = payload;
          }
        }
        if (fresh && !lost && !exact) {  // a clean delivery gives back the message
          if (!complete || got != std::string(reinterpret_cast<const char *>(bytes), n)) abort();
        }
        continue;
      }

      std::string packet;
      if ((flags & 2) && n >= 4) {
        // header of our own: sequence near the last, fragment fields from the bytes
        const bool fragment = bytes[0] & 1;
        uint32_t seq = static_cast<uint32_t>(rx->incomingSequence) + (bytes[0] >> 4) - 2u;
        if (fragment) seq |= FRAGMENT_BIT;
        byte head[10];
        int h = 0;
        std::memcpy(head + h, &seq, 4);
        h += 4;
        if (rx->sock == NS_SERVER) {
          const int16_t qp = 7;
          std::memcpy(head + h, &qp, 2);
          h += 2;
        }
        if (fragment) {
          const int16_t start = (bytes[1] & 1) ? static_cast<int16_t>(bytes[2] | (bytes[3] << 8))
                                               : static_cast<int16_t>(rx->fragmentLength);
          const int16_t length = (bytes[1] & 2) ? static_cast<int16_t>(bytes[3] | (bytes[2] << 8))
                                                : static_cast<int16_t>(n - 4 > FRAGMENT_SIZE ? FRAGMENT_SIZE : n - 4);
          std::memcpy(head + h, &start, 2);
          std::memcpy(head + h + 2, &length, 2);
          h += 4;
        }
        packet.assign(reinterpret_cast<const char *>(head), h);
        packet.append(reinterpret_cast<const char *>(bytes + 4), n - 4);
      } else {
        packet.assign(reinterpret_cast<const char *>(bytes), n);
      }
      std::string payload;
      Receive(rx, packet, exact, text, &payload);
    }
  } catch (const comError_t &) {
    // drop errors are a valid outcome for hostile input
  }
  return 0;
}
