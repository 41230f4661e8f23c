// Payload scrambling of connected messages, shared by both ends of a
// connection. The key byte starts from values of the connection and runs
// through the bytes; the text is a reliable command both ends hold.
#pragma once

#include "interfaces/basic_types.h"

enum {
  SCRAMBLE_CLIENT_HEADER = 12,  // serverId, message and reliable acknowledge stay plain
  SCRAMBLE_SERVER_HEADER = 4,   // the reliable acknowledge stays plain
};

// XORs data[first .. length-1] with the running key. text is a command slot
// of MAX_STRING_CHARS bytes; its bytes are read up to the first NUL, after
// which the walk starts over at the slot's start. Running it twice with the
// same key and text restores the bytes.
void Netchan_ScrambleBytes(byte *data, int first, int length, int key, const char *text);

// Starting key of a client message: challenge ^ serverId ^ message acknowledge.
int Netchan_ClientMessageKey(int challenge, int serverId, int messageAcknowledge);
// Starting key of a server message: low bytes of its sequence and the challenge.
int Netchan_ServerMessageKey(int sequence, int challenge);
