// The client's side of the network channel: the end byte, the client game's
// binary message and the payload scrambling in both directions.
#include "client/client.h"

#include "core/net_scramble.h"
#include "server/server_public.h"

// Reads a 32-bit value at the read position without moving it.
static int CL_PeekLong(msg_t *msg, int byteOffset) {
  const int oob = msg->oob, readcount = msg->readcount, bit = msg->bit;
  msg->oob = 0;
  msg->readcount = byteOffset;
  msg->bit = byteOffset * 8;
  const int value = MSG_ReadLong(msg);
  msg->oob = oob;
  msg->readcount = readcount;
  msg->bit = bit;
  return value;
}

void CL_Netchan_Transmit(netchan_t *chan, msg_t *msg) {
  MSG_WriteByte(msg, clc_EOF);

  if (clc.binaryMessageLength) {
    MSG_BeginReadingUncompressed(msg);
    if (msg->cursize + clc.binaryMessageLength < msg->maxsize) {
      MSG_WriteData(msg, clc.binaryMessage, clc.binaryMessageLength);
      clc.binaryMessageLength = 0;
      clc.binaryMessageOverflowed = 0;
    } else {
      clc.binaryMessageOverflowed = 1;  // offered again with the next message
    }
  }

  if (!SV_GameIsSinglePlayer() && msg->cursize > SCRAMBLE_CLIENT_HEADER) {
    const int serverId = CL_PeekLong(msg, 0);
    const int messageAcknowledge = CL_PeekLong(msg, 4);
    const int reliableAcknowledge = CL_PeekLong(msg, 8);
    const int key = Netchan_ClientMessageKey(clc.challenge, serverId, messageAcknowledge);
    Netchan_ScrambleBytes(msg->data, SCRAMBLE_CLIENT_HEADER, msg->cursize, key,
                          clc.serverCommands[reliableAcknowledge & (MAX_RELIABLE_COMMANDS - 1)]);
  }
  Netchan_Transmit(chan, msg->cursize, msg->data);
}

void CL_Netchan_TransmitNextFragment(netchan_t *chan) { Netchan_TransmitNextFragment(chan); }

int CL_Netchan_Process(netchan_t *chan, msg_t *msg) {
  if (!Netchan_Process(chan, msg)) return 0;
  if (SV_GameIsSinglePlayer()) return 1;

  const int acknowledge = CL_PeekLong(msg, msg->readcount);
  const int key = Netchan_ServerMessageKey(msg->data[0], clc.challenge);
  Netchan_ScrambleBytes(msg->data, msg->readcount + SCRAMBLE_SERVER_HEADER, msg->cursize, key,
                        clc.reliableCommands[acknowledge & (MAX_RELIABLE_COMMANDS - 1)]);
  return 1;
}
