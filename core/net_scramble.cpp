// Payload scrambling of connected messages.
#include "core/net_scramble.h"

void Netchan_ScrambleBytes(byte *data, int first, int length, int key, const char *text) {
  if (!data || !text || first < 0 || first >= length) return;
  byte k = static_cast<byte>(key);
  // The text's bytes as they enter the key, as far as the walk reaches
  // before it starts over.
  byte feed[MAX_STRING_CHARS];
  const int want = length - first < MAX_STRING_CHARS ? length - first : MAX_STRING_CHARS;
  int period = 0;
  for (; period < want && text[period]; period++) {
    const int c = static_cast<signed char>(text[period]);
    feed[period] = static_cast<byte>(c < 0 || c == '%' ? '.' : c);
  }
  if (period == 0) {
    // an empty text leaves the key as it is
    for (int i = first; i < length; i++) data[i] ^= k;
    return;
  }
  // A walk cut short by the number of bytes never reaches the NUL.
  int index = 0;
  for (int i = first; i < length; i++) {
    k ^= static_cast<byte>(feed[index] << (i & 1));
    data[i] ^= k;
    if (++index == period) index = 0;
  }
}

int Netchan_ClientMessageKey(int challenge, int serverId, int messageAcknowledge) {
  return (challenge ^ serverId ^ messageAcknowledge) & 0xff;
}

int Netchan_ServerMessageKey(int sequence, int challenge) {
  return (sequence & 0xff) ^ (challenge & 0xff);
}
