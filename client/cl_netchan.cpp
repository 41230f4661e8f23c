// The client's side of the network channel: the end byte, the client game's
// binary message and the payload scrambling in both directions.
#include "client/client.h"

#include "core/net_scramble.h"
#include "server/server_public.h"

// Reads count 32-bit values of the bit stream from byteOffset on, leaving the
// message's read state as it was.
static void CL_PeekLongs(msg_t *msg, int byteOffset, int *values, int count) {
  const int oob = msg->oob, readcount = msg->readcount, bit = msg->bit;
  msg->oob = 0;
  msg->readcount = byteOffset;
  msg->bit = byteOffset * 8;
  for (int i = 0; i < count; i++) values[i] = MSG_ReadLong(msg);
  msg->oob = oob;
  msg->readcount = readcount;
  msg->bit = bit;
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
    int header[3];  // serverId, message acknowledge, reliable acknowledge
    CL_PeekLongs(msg, 0, header, 3);
    const int reliableAcknowledge = header[2];
    const int key = Netchan_ClientMessageKey(clc.challenge, header[0], header[1]);
    Netchan_ScrambleBytes(msg->data, SCRAMBLE_CLIENT_HEADER, msg->cursize, key,
                          clc.serverCommands[reliableAcknowledge & (MAX_RELIABLE_COMMANDS - 1)]);
  }
  Netchan_Transmit(chan, msg->cursize, msg->data);
}

void CL_Netchan_TransmitNextFragment(netchan_t *chan) { Netchan_TransmitNextFragment(chan); }

int CL_Netchan_Process(netchan_t *chan, msg_t *msg) {
  if (!Netchan_Process(chan, msg)) return 0;
  if (SV_GameIsSinglePlayer()) return 1;

  int acknowledge;
  CL_PeekLongs(msg, msg->readcount, &acknowledge, 1);
  const int key = Netchan_ServerMessageKey(msg->data[0], clc.challenge);
  Netchan_ScrambleBytes(msg->data, msg->readcount + SCRAMBLE_SERVER_HEADER, msg->cursize, key,
                        clc.reliableCommands[acknowledge & (MAX_RELIABLE_COMMANDS - 1)]);
  return 1;
}
