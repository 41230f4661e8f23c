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
// not part of it) and over all senders together.
extern const svRateLimit_t sv_rconLimit;           // one remote command per 500 ms
extern const svRateLimit_t sv_requestLimit;        // every other request, per address
extern const svRateLimit_t sv_requestGlobalLimit;  // every other request, everyone

// One table of buckets per kind of request, so that a flood of one kind
// does not hold up another.
enum svRateTable_t {
  SV_RATE_RCON,
  SV_RATE_QUERY,       // getinfo and getstatus
  SV_RATE_CHALLENGE,   // getchallenge
  SV_RATE_CONNECT,     // connect
  SV_RATE_DISCONNECT,  // the "disconnect" told to a sender no slot knows
  SV_RATE_TABLES
};

// 1 when this request from the address goes over the table's limit (and is
// to be dropped); otherwise it is counted and 0 is returned.
int SV_RateLimitAddress(svRateTable_t table, netadr_t from, const svRateLimit_t &limit, int now);
int SV_RateLimitGlobal(svRateTable_t table, const svRateLimit_t &limit, int now);
// True when a reply of this kind may go to the address now: within its own
// limit and within the limit of all senders (sv_requestLimit and
// sv_requestGlobalLimit). A request over its address's limit does not use
// up the global one.
bool SV_RequestAllowed(svRateTable_t table, netadr_t from);
// Forgets every counted request (server start-up and tests).
void SV_RateLimitReset(void);

// Compares a given text with a secret in time that does not depend on
// where they differ. An empty secret never matches.
int SV_SecretEquals(const char *given, const char *secret);

// A fresh challenge number for the address (0..0x7fffffff): a keyed hash of
// the address and a running count, under a key drawn from the system's
// random source once.
int SV_ChallengeValue(netadr_t from);

// Entries of the challenge table one address (any port) may hold before its
// new ones replace its own oldest instead of anyone else's.
enum { MAX_CHALLENGES_PER_ADDRESS = 16 };
// The sender's unconnected entry (same address and port), or a new one in
// the place of the oldest entry: the sender's own oldest once it holds
// MAX_CHALLENGES_PER_ADDRESS, else the oldest of the table.
challenge_t *SV_ChallengeEntry(netadr_t from);

// Frees the messages waiting behind a fragmented send.
void SV_Netchan_FreeQueue(client_t *client);
// Closes a download and frees its blocks and the queued messages.
void SV_ReleaseClientResources(client_t *client);

// Number of slots at CS_CONNECTED or above.
int SV_CountConnectedClients(void);
