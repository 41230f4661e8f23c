// Payload scrambling of connected messages.
#include "core/net_scramble.h"

void Netchan_ScrambleBytes(byte *data, int first, int length, int key, const char *text) {
  if (!data || !text || first < 0) return;
  int index = 0;
  byte k = static_cast<byte>(key);
  for (int i = first; i < length; i++) {
    if (index >= MAX_STRING_CHARS || !text[index]) index = 0;
    int c = static_cast<signed char>(text[index]);
    if (c < 0 || c == '%') c = '.';
    k ^= static_cast<byte>(c << (i & 1));
    data[i] ^= k;
    index++;
  }
}

int Netchan_ClientMessageKey(int challenge, int serverId, int messageAcknowledge) {
  return (challenge ^ serverId ^ messageAcknowledge) & 0xff;
}

int Netchan_ServerMessageKey(int sequence, int challenge) {
  return (sequence & 0xff) ^ (challenge & 0xff);
}
