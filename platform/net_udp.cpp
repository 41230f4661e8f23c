// The UDP socket over SDL2_net: start-up, open and close, receive, send,
// name resolution and the local interface addresses. SDL2_net has no IPX.
#include "core/net.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "core/strings.h"

#include <SDL2/SDL_net.h>

#include <cstring>

static bool sdlnetStarted;
static int networkingEnabled;  // the socket's state as last configured
static int networkingRequested;  // the enable flag NET_Config was last given
static UDPsocket ip_socket;
// One record for receiving. Its buffer is a byte longer than the largest
// datagram accepted: SDL2_net cuts what does not fit without saying so, so a
// datagram that fills the buffer is known to be too long.
static UDPpacket packet;
static byte recvBuffer[NET_MAX_DATAGRAM + 1];

static byte localIP[MAX_LOCAL_ADDRESSES][4];
static int numIP;

static cvar_t *net_noudp;

void NET_Init(void) {
  if (SDLNet_Init() != 0) {
    Com_Print("^3WARNING: Failed to initialize SDL_net: %s\n", SDLNet_GetError());
    return;
  }
  packet.data = recvBuffer;
  packet.maxlen = static_cast<int>(sizeof(recvBuffer));
  sdlnetStarted = true;
  Com_Print("SDL_net initialized.\n");
  net_noudp = Cvar_Get("net_noudp", "0", CVF_ARCHIVE | CVF_LATCH);
  NET_Config(1);
}

static void NET_CloseSocket(void) {
  if (ip_socket) {
    SDLNet_UDP_Close(ip_socket);
    ip_socket = nullptr;
  }
}

void UDP_OpenSocket(void) {
  cvar_t *net_ip = Cvar_Get("net_ip", "localhost", CVF_LATCH);
  cvar_t *net_port = Cvar_Get("net_port", va("%i", PORT_SERVER), CVF_LATCH);

  NET_CloseSocket();
  if (!sdlnetStarted) return;

  const int first = net_port->integer;
  int i;
  for (i = 0; i < 10; i++) {
    const int port = first + i;
    Com_Print("Opening IP socket: %s:%i\n", net_ip->string, port);
    ip_socket = SDLNet_UDP_Open(static_cast<Uint16>(port));
    if (ip_socket) break;
    Com_Print("^3WARNING: UDP_OpenSocket: socket: %s\n", SDLNet_GetError());
  }
  if (!ip_socket) {
    Com_Print("^3WARNING: Couldn't allocate IP port\n");
    return;
  }

  // The port actually bound (port 0 asks the system for a free one).
  int opened = first + i;
  if (const IPaddress *self = SDLNet_UDP_GetPeerAddress(ip_socket, -1)) {
    opened = SDL_SwapBE16(self->port);
  }
  Cvar_ForceSet("net_port", va("%i", opened));

  // Naming the unspecified address would need a reverse lookup that leaves
  // this machine; there is no other name to show.
  Com_Print("Hostname: %s\n", "localhost");

  IPaddress addrs[MAX_LOCAL_ADDRESSES];
  int count = SDLNet_GetLocalAddresses(addrs, MAX_LOCAL_ADDRESSES);
  if (count < 0) count = 0;
  if (count > MAX_LOCAL_ADDRESSES) count = MAX_LOCAL_ADDRESSES;
  numIP = count;
  for (int n = 0; n < numIP; n++) {
    std::memcpy(localIP[n], &addrs[n].host, 4);
    Com_Print("IP: %i.%i.%i.%i\n", localIP[n][0], localIP[n][1], localIP[n][2], localIP[n][3]);
  }
}

void NET_Config(int enableNetworking) {
  networkingRequested = enableNetworking ? 1 : 0;
  cvar_t *before = Cvar_FindVar("net_noudp");
  bool modified = before && before->modified;
  net_noudp = Cvar_Get("net_noudp", "0", CVF_ARCHIVE | CVF_LATCH);
  modified = modified || net_noudp->modified;
  net_noudp->modified = 0;

  const int start = net_noudp->integer ? 0 : (enableNetworking ? 1 : 0);

  bool stop = false;
  bool open = false;
  if (start != networkingEnabled) {
    networkingEnabled = start;
    stop = !start;
    open = start != 0;
  } else if (modified && start) {
    stop = true;
    open = true;
  }

  if (stop) NET_CloseSocket();
  if (open && !net_noudp->integer) UDP_OpenSocket();
}

// With the enable flag last asked for, so that clearing net_noudp reopens.
void NET_Restart(void) { NET_Config(networkingRequested); }

int NET_GetPacket(netadr_t *net_from, msg_t *net_message) {
  if (!ip_socket) return 0;

  packet.data = recvBuffer;
  packet.maxlen = static_cast<int>(sizeof(recvBuffer));
  packet.len = 0;
  const int ret = SDLNet_UDP_Recv(ip_socket, &packet);
  if (ret < 0) {
    Com_Print("NET_GetPacket: %s\n", SDLNet_GetError());
    return 0;
  }
  if (ret == 0) return 0;

  std::memset(net_from, 0, sizeof(*net_from));
  net_from->type = NA_IP;
  std::memcpy(net_from->ip, &packet.address.host, 4);
  net_from->port = packet.address.port;  // already in network order

  net_message->readcount = 0;
  const int len = packet.len;
  if (len < 0 || len > NET_MAX_DATAGRAM || len > net_message->maxsize) {
    Com_Print("Oversize packet from %s\n", NET_AdrToString(*net_from));
    return 0;
  }
  if (len > 0) std::memcpy(net_message->data, recvBuffer, len);
  net_message->cursize = len;
  return 1;
}

void Sys_SendPacket(int length, const void *data, netadr_t to) {
  switch (to.type) {
    case NA_BROADCAST:
    case NA_IP: break;
    case NA_IPX:
    case NA_BROADCAST_IPX: return;  // no IPX in SDL2_net
    default: Com_RaiseError(ERRK_FATAL, "Sys_SendPacket: bad address type");
  }
  if (!ip_socket) return;

  UDPpacket out;
  std::memset(&out, 0, sizeof(out));
  out.channel = -1;
  out.data = static_cast<Uint8 *>(const_cast<void *>(data));
  out.len = length;
  out.maxlen = length;
  if (to.type == NA_BROADCAST) {
    out.address.host = INADDR_BROADCAST;
  } else {
    std::memcpy(&out.address.host, to.ip, 4);
  }
  out.address.port = to.port;

  // SDL2_net reports the number of destinations reached, not bytes.
  if (SDLNet_UDP_Send(ip_socket, -1, &out) != 1) {
    Com_Print("NET_SendPacket: %s\n", SDLNet_GetError());
  }
}

int Sys_StringToAdr(const char *s, netadr_t *a) {
  std::memset(a, 0, sizeof(*a));
  IPaddress ip;
  if (!s || SDLNet_ResolveHost(&ip, s, 0) != 0) return 0;
  a->type = NA_IP;
  std::memcpy(a->ip, &ip.host, 4);
  return 1;
}

int NET_IsLANAddressOf(netadr_t adr, const byte (*locals)[4], int numLocals) {
  if (adr.type == NA_LOOPBACK) return 1;
  if (adr.type != NA_IP) return 0;
  const byte *ip = adr.ip;
  if (ip[0] == 127 && ip[1] == 0 && ip[2] == 0 && ip[3] == 1) return 1;

  for (int i = 0; i < numLocals; i++) {
    const byte *l = locals[i];
    if (ip[0] < 128) {
      if (l[0] == ip[0]) return 1;
    } else if (ip[0] < 192) {
      if (l[0] == ip[0] && l[1] == ip[1]) return 1;
      if (ip[0] == 172 && l[0] == 172 && (ip[1] & 0xf0) == 16 && (l[1] & 0xf0) == 16) return 1;
    } else {
      if (l[0] == ip[0] && l[1] == ip[1] && l[2] == ip[2]) return 1;
      if (ip[0] == 192 && ip[1] == 168 && l[0] == 192 && l[1] == 168) return 1;
    }
  }
  return 0;
}

int Sys_IsLANAddress(netadr_t adr) { return NET_IsLANAddressOf(adr, localIP, numIP); }

void Sys_ShowIP(void) {
  for (int i = 0; i < numIP; i++) {
    Com_Print("IP: %i.%i.%i.%i\n", localIP[i][0], localIP[i][1], localIP[i][2], localIP[i][3]);
  }
}
