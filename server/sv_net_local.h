// Internals shared by the server's network files: connectionless rate
// limits, secret comparison, challenge numbers and slot clean-up.
#pragma once

#include "server/server.h"

// A leaky bucket: burst requests at once, then one more per period.
struct svRateLimit_t {
  int burst;
  int periodMs;
};

// Limits of the connectionless requests, per sender address (the port is
// not part of it) and, for status replies, over all senders together.
extern const svRateLimit_t sv_rconLimit;        // one remote command per 500 ms
extern const svRateLimit_t sv_queryLimit;       // getinfo / getstatus per address
extern const svRateLimit_t sv_queryGlobalLimit; // getinfo / getstatus, everyone

enum svRateTable_t { SV_RATE_RCON = 0, SV_RATE_QUERY = 1, SV_RATE_TABLES = 2 };

// 1 when this request from the address goes over the table's limit (and is
// to be dropped); otherwise it is counted and 0 is returned.
int SV_RateLimitAddress(svRateTable_t table, netadr_t from, const svRateLimit_t &limit, int now);
int SV_RateLimitGlobal(const svRateLimit_t &limit, int now);
// Forgets every counted request (server start-up and tests).
void SV_RateLimitReset(void);

// Compares a given text with a secret in time that does not depend on
// where they differ. An empty secret never matches.
int SV_SecretEquals(const char *given, const char *secret);

// A fresh challenge number from the system's random source (0..0x7fffffff).
int SV_RandomChallenge(void);

// Frees the messages waiting behind a fragmented send.
void SV_Netchan_FreeQueue(client_t *client);
// Closes a download and frees its blocks and the queued messages.
void SV_ReleaseClientResources(client_t *client);

// Number of slots at CS_CONNECTED or above.
int SV_CountConnectedClients(void);
