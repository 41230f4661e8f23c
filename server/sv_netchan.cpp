// The server's side of each client's channel: payload scrambling, the game's
// binary message at the end of a message, and the queue of whole messages
// that wait while a fragmented message is still going out.
#include "server/sv_net_local.h"

#include "core/common.h"
#include "core/memory.h"
#include "core/net_scramble.h"

#include <cstring>

// Carries messages between the server and one client's netchan. SV_Netchan_Transmit finishes a
// message and sends it, or queues a copy while fragments of an earlier one are unsent;
// SV_Netchan_TransmitNextFragment later drains that queue in order. Scrambling waits until the
// moment of sending, because the key depends on the channel's outgoing sequence number. Incoming
// packets pass through SV_Netchan_Process, which unscrambles them after the channel accepts them.
// Single-player games skip scrambling in both directions.
void SV_Netchan_EncodeOutgoing(client_t *client, msg_t *msg, const char *keyString) {
  if (msg->cursize < SCRAMBLE_SERVER_HEADER) return;
  const int key = Netchan_ServerMessageKey(client->netchan.outgoingSequence, client->challenge);
  Netchan_ScrambleBytes(msg->data, SCRAMBLE_SERVER_HEADER, msg->cursize, key, keyString);
}

// Reads the three header values that the key and its text depend on, then puts the read position
// back so that the caller can read the same header again.
static void SV_Netchan_Decode(client_t *client, msg_t *msg) {
  const int oob = msg->oob;
  const int readcount = msg->readcount;
  const int bit = msg->bit;

  msg->oob = 0;
  msg->bit = readcount << 3;
  const int serverId = MSG_ReadLong(msg);
  const int messageAcknowledge = MSG_ReadLong(msg);
  const int reliableAcknowledge = MSG_ReadLong(msg);

  msg->oob = oob;
  msg->readcount = readcount;
  msg->bit = bit;

  const int key = Netchan_ClientMessageKey(client->challenge, serverId, messageAcknowledge);
  // The client supplies this number, so the mask keeps the index inside the array whatever it
  // sends; that needs MAX_RELIABLE_COMMANDS to be a power of two.
  const char *text = client->reliableCommands[reliableAcknowledge & (MAX_RELIABLE_COMMANDS - 1)];
  Netchan_ScrambleBytes(msg->data, readcount + SCRAMBLE_CLIENT_HEADER, msg->cursize, key, text);
}

int SV_Netchan_Process(client_t *client, msg_t *msg) {
  if (!Netchan_Process(&client->netchan, msg)) return 0;
  if (SV_GameIsSinglePlayer()) return 1;
  SV_Netchan_Decode(client, msg);
  return 1;
}

// The end pointer addresses the link to fill next, and a null one is first set to the queue's
// head.
static netchan_buffer_t **SV_QueueTail(client_t *client) {
  if (!client->netchan_end_queue) client->netchan_end_queue = &client->netchan_start_queue;
  return client->netchan_end_queue;
}

void SV_Netchan_FreeQueue(client_t *client) {
  netchan_buffer_t *b = client->netchan_start_queue;
  while (b) {
    netchan_buffer_t *next = b->next;
    Z_Free(b);
    b = next;
  }
  client->netchan_start_queue = nullptr;
  client->netchan_end_queue = &client->netchan_start_queue;
}

void SV_Netchan_TransmitNextFragment(client_t *client) {
  if (client->netchan.unsentFragments) Netchan_TransmitNextFragment(&client->netchan);

  // Stops as soon as a queued message has itself been split, since its fragments must go out
  // before the next message.
  while (!client->netchan.unsentFragments && client->netchan_start_queue) {
    netchan_buffer_t *b = client->netchan_start_queue;
    client->netchan_start_queue = b->next;
    // The end pointer would otherwise still point into b, which is freed below.
    if (!client->netchan_start_queue) client->netchan_end_queue = &client->netchan_start_queue;

    // Uses the command string saved when the message was queued, as the client's own may have
    // changed since.
    if (!SV_GameIsSinglePlayer()) SV_Netchan_EncodeOutgoing(client, &b->msg, b->lastClientCommandString);
    Netchan_Transmit(&client->netchan, b->msg.cursize, b->msg.data);
    Z_Free(b);
  }
}

void SV_Netchan_Transmit(client_t *client, msg_t *msg) {
  MSG_WriteByte(msg, svc_EOF);

  if (client->binaryMessageLength > 0) {
    MSG_BeginReadingUncompressed(msg);
    // The sum must stay below maxsize: 100 bytes plus 50 do not fit a limit of 150. Data that does
    // not fit keeps its length and is tried again with the next message.
    if (msg->cursize + client->binaryMessageLength < msg->maxsize) {
      MSG_WriteData(msg, client->binaryMessage, client->binaryMessageLength);
      client->binaryMessageLength = 0;
      client->binaryMessageOverflowed = 0;
    } else {
      client->binaryMessageOverflowed = 1;
    }
  }

  if (client->netchan.unsentFragments) {
    netchan_buffer_t *b = static_cast<netchan_buffer_t *>(Z_TagMalloc(sizeof(netchan_buffer_t), MEMTAG_GENERAL));
    MSG_Copy(&b->msg, b->msgBuffer, sizeof(b->msgBuffer), msg);
    std::memcpy(b->lastClientCommandString, client->lastClientCommandString,
                sizeof(b->lastClientCommandString));
    b->next = nullptr;
    netchan_buffer_t **tail = SV_QueueTail(client);
    *tail = b;
    client->netchan_end_queue = &b->next;
    // Sending the next fragment also sends what waits once the fragments end.
    SV_Netchan_TransmitNextFragment(client);
    return;
  }

  if (!SV_GameIsSinglePlayer()) {
    SV_Netchan_EncodeOutgoing(client, msg, client->lastClientCommandString);
  }
  Netchan_Transmit(&client->netchan, msg->cursize, msg->data);
}
