// Leaky buckets that limit connectionless requests per sender address and
// in total, and the comparison of secrets.
#include "server/sv_net_local.h"

#include "core/common.h"

#include <cstring>

const svRateLimit_t sv_rconLimit = {1, 500};
const svRateLimit_t sv_requestLimit = {10, 100};
const svRateLimit_t sv_requestGlobalLimit = {40, 10};

namespace {

enum {
  RATE_SETS = 256,  // buckets are found by a hash of the address
  RATE_WAYS = 4,    // addresses sharing a hash
};

struct svBucket_t {
  int32_t type;  // 0: unused
  byte ip[10];   // IPv4 bytes or IPX network and node
  int lastTime;
  int burst;
};

svBucket_t buckets[SV_RATE_TABLES][RATE_SETS][RATE_WAYS];
svBucket_t globalBuckets[SV_RATE_TABLES];

// The sender without its port: a changed source port is the same sender.
void SV_AddressKey(netadr_t from, byte key[10]) {
  std::memset(key, 0, 10);
  if (from.type == NA_IP) {
    std::memcpy(key, from.ip, 4);
  } else if (from.type == NA_IPX) {
    std::memcpy(key, from.ipx, 10);
  }
}

unsigned SV_AddressHash(const byte key[10]) {
  unsigned h = 0;
  for (int i = 0; i < 10; i++) h = h * 31 + key[i];
  return (h ^ (h >> 8) ^ (h >> 16)) & (RATE_SETS - 1);
}

svBucket_t *SV_FindBucket(svRateTable_t table, netadr_t from) {
  byte key[10];
  SV_AddressKey(from, key);
  svBucket_t *set = buckets[table][SV_AddressHash(key)];
  svBucket_t *oldest = &set[0];
  for (int i = 0; i < RATE_WAYS; i++) {
    svBucket_t *b = &set[i];
    if (b->type == from.type && !std::memcmp(b->ip, key, sizeof(key))) return b;
    if (!b->type) {
      oldest = b;
    } else if (oldest->type && b->lastTime - oldest->lastTime < 0) {
      oldest = b;
    }
  }
  // A new sender takes the least recently used place.
  std::memset(oldest, 0, sizeof(*oldest));
  oldest->type = from.type ? from.type : NA_BAD;
  std::memcpy(oldest->ip, key, sizeof(key));
  return oldest;
}

int SV_BucketOver(svBucket_t *b, const svRateLimit_t &limit, int now) {
  if (limit.periodMs <= 0 || limit.burst <= 0) return 0;
  const int interval = now - b->lastTime;
  const int expired = interval / limit.periodMs;
  if (interval < 0 || expired >= b->burst) {
    // drained: the next period starts with this request
    b->burst = 0;
    b->lastTime = now;
  } else {
    b->burst -= expired;
    b->lastTime += expired * limit.periodMs;
  }
  if (b->burst < limit.burst) {
    b->burst++;
    return 0;
  }
  return 1;
}

}  // namespace

int SV_RateLimitAddress(svRateTable_t table, netadr_t from, const svRateLimit_t &limit, int now) {
  if (table < 0 || table >= SV_RATE_TABLES) return 0;
  return SV_BucketOver(SV_FindBucket(table, from), limit, now);
}

int SV_RateLimitGlobal(svRateTable_t table, const svRateLimit_t &limit, int now) {
  if (table < 0 || table >= SV_RATE_TABLES) return 0;
  return SV_BucketOver(&globalBuckets[table], limit, now);
}

bool SV_RequestAllowed(svRateTable_t table, netadr_t from) {
  const int now = Com_ClockMs();
  if (SV_RateLimitAddress(table, from, sv_requestLimit, now)) return false;
  return !SV_RateLimitGlobal(table, sv_requestGlobalLimit, now);
}

void SV_RateLimitReset(void) {
  std::memset(buckets, 0, sizeof(buckets));
  std::memset(globalBuckets, 0, sizeof(globalBuckets));
}

int SV_SecretEquals(const char *given, const char *secret) {
  if (!given || !secret || !secret[0]) return 0;
  const size_t givenLength = strlen(given);
  const size_t secretLength = strlen(secret);
  // Every byte of the given text is looked at, whatever the secret holds.
  unsigned diff = givenLength != secretLength;
  for (size_t i = 0; i < givenLength; i++) {
    diff |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(secret[i % secretLength]);
  }
  return diff == 0;
}
