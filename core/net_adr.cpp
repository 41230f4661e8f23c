// Network addresses: text forms, parsing and comparison.
#include "core/net.h"

#include "core/common.h"
#include "core/strings.h"

#include <cstring>

// Converts addresses to and from text and compares them. The port stays in network byte order
// inside netadr_t, so printing and parsing go through the two byte-order helpers, while comparison
// uses the stored value directly. Both public compare functions share one base test that picks the
// bytes to compare by type. Parsing leaves host resolution to Sys_StringToAdr and adds the port
// afterwards.
static uint16_t NET_PortToHost(uint16_t netPort) {
  // Reading single bytes gives the same result on any host endianness: 0x6D, 0x38 becomes 27960.
  const byte *b = reinterpret_cast<const byte *>(&netPort);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

static uint16_t NET_PortToNet(uint16_t hostPort) {
  uint16_t netPort;
  byte *b = reinterpret_cast<byte *>(&netPort);
  b[0] = static_cast<byte>(hostPort >> 8);
  b[1] = static_cast<byte>(hostPort & 0xff);
  return netPort;
}

const char *NET_AdrToString(netadr_t a) {
  static char s[64];
  if (a.type == NA_LOOPBACK) {
    Com_sprintf(s, sizeof(s), "loopback");
  } else if (a.type == NA_BOT) {
    Com_sprintf(s, sizeof(s), "bot");
  } else if (a.type == NA_IP) {
    Com_sprintf(s, sizeof(s), "%i.%i.%i.%i:%hu", a.ip[0], a.ip[1], a.ip[2], a.ip[3],
                NET_PortToHost(a.port));
  } else {
    Com_sprintf(s, sizeof(s), "%02x%02x%02x%02x.%02x%02x%02x%02x%02x%02x:%hu", a.ipx[0], a.ipx[1],
                a.ipx[2], a.ipx[3], a.ipx[4], a.ipx[5], a.ipx[6], a.ipx[7], a.ipx[8], a.ipx[9],
                NET_PortToHost(a.port));
  }
  return s;
}

// Equal base addresses; -1 for a type that cannot be compared.
static int NET_CompareBase(const netadr_t &a, const netadr_t &b) {
  if (a.type != b.type) return 0;
  switch (a.type) {
    case NA_LOOPBACK: return 1;
    case NA_IP: return std::memcmp(a.ip, b.ip, sizeof(a.ip)) == 0;
    case NA_IPX: return std::memcmp(a.ipx, b.ipx, sizeof(a.ipx)) == 0;
    // Reached only when both types match, for example two NA_BOT addresses; differing types have
    // already returned 0.
    default: return -1;
  }
}

int NET_CompareAdr(netadr_t a, netadr_t b) {
  int base = NET_CompareBase(a, b);
  if (base < 0) {
    Com_Print("NET_CompareAdr: bad address type\n");
    return 0;
  }
  if (!base) return 0;
  // Loopback addresses match whatever their ports hold.
  if (a.type == NA_LOOPBACK) return 1;
  return a.port == b.port;
}

int NET_CompareBaseAdr(netadr_t a, netadr_t b) {
  int base = NET_CompareBase(a, b);
  if (base < 0) {
    Com_Print("NET_CompareBaseAdr: bad address type\n");
    return 0;
  }
  return base;
}

int NET_IsLocalAddress(netadr_t adr) { return adr.type == NA_LOOPBACK; }

// The decimal number at the start of s (leading blanks and a sign allowed),
// kept to its low 16 bits.
static uint16_t NET_ParsePort(const char *s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
  bool negative = false;
  if (*s == '+' || *s == '-') {
    negative = *s == '-';
    s++;
  }
  // Unsigned overflow wraps without disturbing the low 16 bits, so "65537" gives 1 and "-1" gives
  // 65535.
  uint32_t v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10u + static_cast<uint32_t>(*s - '0');
    s++;
  }
  if (negative) v = 0u - v;
  return static_cast<uint16_t>(v & 0xffff);
}

int NET_StringToAdr(const char *s, netadr_t *a) {
  // Only the exact text matches; "localhost:27960" goes through the resolver below.
  if (!std::strcmp(s, "localhost")) {
    std::memset(a, 0, sizeof(*a));
    a->type = NA_LOOPBACK;
    return 1;
  }

  char base[MAX_STRING_CHARS];
  Xs_strncpyz(base, s, sizeof(base));
  char *port = std::strchr(base, ':');
  if (port) *port++ = 0;

  if (!Sys_StringToAdr(base, a) ||
      (a->ip[0] == 255 && a->ip[1] == 255 && a->ip[2] == 255 && a->ip[3] == 255)) {
    a->type = NA_BAD;
    return 0;
  }

  // No colon selects PORT_SERVER, but a bare trailing colon parses an empty string and gives port
  // 0.
  a->port = NET_PortToNet(port ? NET_ParsePort(port) : static_cast<uint16_t>(PORT_SERVER));
  return 1;
}
