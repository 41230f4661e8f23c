// Network addresses, the loopback queues, packet send with simulated loss and
// delay, connectionless packets, and the platform's UDP socket.
#pragma once

#include "interfaces/basic_types.h"

enum netsrc_t { NS_CLIENT = 0, NS_SERVER = 1 };

struct msg_t;

enum netadrtype_t {
  NA_BOT = 0,
  NA_BAD = 1,  // an address that failed to parse
  NA_LOOPBACK = 2,
  NA_BROADCAST = 3,
  NA_IP = 4,
  NA_IPX = 5,
  NA_BROADCAST_IPX = 6,
};

// 20 bytes; also the address part of a packet event.
struct netadr_t {
  int32_t type;     // netadrtype_t
  byte ip[4];       // first octet first
  byte ipx[10];     // IPX network and node
  uint16_t port;    // network byte order
};
static_assert(sizeof(netadr_t) == 20, "netadr_t layout");
static_assert(offsetof(netadr_t, ip) == 4, "netadr_t layout");
static_assert(offsetof(netadr_t, ipx) == 8, "netadr_t layout");
static_assert(offsetof(netadr_t, port) == 18, "netadr_t layout");

enum {
  PORT_SERVER = 27960,          // default port of a parsed address and of net_port
  MAX_LOOPBACK_PACKET = 1400,   // data bytes of one loopback slot / delay entry
  MAX_LOOPBACK_SLOTS = 16,
  MAX_OOB_PRINT = 32768,        // buffer of NET_OutOfBandPrint, marker included
  MAX_OOB_DATA = 65536,         // message buffer of NET_OutOfBandData
  NET_MAX_DATAGRAM = 32768,     // largest datagram the UDP socket accepts
  MAX_LOCAL_ADDRESSES = 16,
};

// --- addresses (core) ---

// Text form in one static 64-byte buffer, overwritten by the next call.
const char *NET_AdrToString(netadr_t a);
int NET_CompareAdr(netadr_t a, netadr_t b);      // 1 when equal including the port
int NET_CompareBaseAdr(netadr_t a, netadr_t b);  // 1 when equal without the port
int NET_IsLocalAddress(netadr_t adr);
// 1 on success; 0 with the type set to NA_BAD on failure.
int NET_StringToAdr(const char *s, netadr_t *a);

// --- packets (core) ---

// Sends through the loopback queue or the UDP socket, with the side's
// simulated loss (cl_/sv_packetloss) and delay (cl_/sv_packetdelay).
void NET_SendPacket(netsrc_t sock, int length, const void *data, netadr_t to);
// 1 when a packet was taken from the side's loopback queue into msg.
int NET_GetLoopPacket(netsrc_t sock, netadr_t *from, msg_t *msg);
// Connectionless text packet: 0xFF 0xFF 0xFF 0xFF then the formatted text.
void NET_OutOfBandPrint(netsrc_t sock, netadr_t adr, const char *format, ...) PRINTF_LIKE(3, 4);
// Connectionless packet whose tail from byte 12 is Huffman-compressed.
void NET_OutOfBandData(netsrc_t sock, netadr_t adr, const byte *data, int len);

// --- UDP socket (platform) ---

void NET_Init(void);           // starts SDL_net and opens the socket
void NET_Config(int enableNetworking);
void NET_Restart(void);        // "net_restart"
void UDP_OpenSocket(void);
// True when a datagram was received into msg (from its start).
int NET_GetPacket(netadr_t *net_from, msg_t *net_message);
void Sys_SendPacket(int length, const void *data, netadr_t to);
// True when s resolves to an IPv4 address (type NA_IP, port 0).
int Sys_StringToAdr(const char *s, netadr_t *a);
int Sys_IsLANAddress(netadr_t adr);
void Sys_ShowIP(void);
// The LAN rule of Sys_IsLANAddress against a given list of local addresses.
int NET_IsLANAddressOf(netadr_t adr, const byte (*locals)[4], int numLocals);
