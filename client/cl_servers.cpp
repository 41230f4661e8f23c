// The server browser's three lists (local network, master, favourites): the
// local scan, the master request and its answer, info answers, and the
// list services the user interface reaches through its system calls.
#include "client/client.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/msg.h"
#include "core/strings.h"

#include <SDL2/SDL_endian.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

// Keeps the browser's server records in three fixed arrays in cls, and CL_ServerList maps a source
// to its array, capacity and count. The scan and the master request send queries; answers come
// back through CL_ServerInfoPacket and CL_ServersResponsePacket, which append records with a ping
// of -1, and CL_SetServerInfoByAddress later fills in details wherever the address matches. The
// menu calls read and edit the same records by index. The global and favourite arrays are written
// to the cache file as raw memory, so their layout is part of the file format.
enum {
  PORT_MASTER = 27950,
  NUM_SERVER_PORTS = 4,  // the local scan asks 27960 to 27963
  SERVER_CACHE_SIZE = (int)(sizeof(serverInfo_t) * (MAX_GLOBAL_SERVERS + MAX_OTHER_SERVERS)),
};
// A new field in serverInfo_t or another list size changes the cache file's format; this stops the
// build when that happens.
static_assert(SERVER_CACHE_SIZE == 0xEF400, "server cache layout");

static const char cl_getinfoRequest[] = "getinfo xxx";
static const char CL_GAMENAME[] = "qz";  // the game name info answers must carry

// The list of a source and its capacity; null for another source.
serverInfo_t *CL_ServerList(int source, int *capacity, int **count) {
  switch (source) {
    case AS_LOCAL:
      *capacity = MAX_OTHER_SERVERS;
      *count = &cls.numlocalservers;
      return cls.localServers;
    case AS_GLOBAL:
      *capacity = MAX_GLOBAL_SERVERS;
      *count = &cls.numglobalservers;
      return cls.globalServers;
    case AS_FAVORITES:
      *capacity = MAX_OTHER_SERVERS;
      *count = &cls.numfavoriteservers;
      return cls.favoriteServers;
    default:
      *capacity = 0;
      *count = nullptr;
      return nullptr;
  }
}

// Entry n of the source within the list's capacity, or null.
static serverInfo_t *CL_ServerEntry(int source, int n) {
  int capacity, *count;
  serverInfo_t *list = CL_ServerList(source, &capacity, &count);
  // The bound is the capacity, not the current count, so a caller can reach a slot past the last
  // server in use.
  if (!list || n < 0 || n >= capacity) return nullptr;
  return &list[n];
}

// Resets a record for a new address. The visible flag is carried across the clear, and a ping of
// -1 stands for no result yet.
void CL_InitServerInfo(serverInfo_t *server, netadr_t adr) {
  const int visible = server->visible;
  std::memset(server, 0, sizeof(*server));
  server->adr = adr;
  server->ping = -1;
  server->visible = visible;
}

// The info keys of a server record, in the order of the menus' info string.
enum serverField_t { SF_TEXT, SF_INT, SF_PING, SF_ADDRESS };
// Ties an info key to a field of serverInfo_t by byte offset. The kind tells CL_SetServerInfo and
// CL_GetServerInfoString how to treat the bytes there, so a wrong kind would read or write the
// field as the wrong type.
struct serverKey_t {
  const char *key;
  serverField_t kind;
  size_t offset;
};
#define SK(key, kind, field) {key, kind, offsetof(serverInfo_t, field)}
// One table serves both directions: parsing a server's answer into a record and printing a record
// for the menus. A new key added here takes part in both.
static const serverKey_t cl_serverKeys[] = {
    SK("hostname", SF_TEXT, hostName),
    SK("serverload", SF_INT, load),
    SK("mapname", SF_TEXT, mapName),
    SK("clients", SF_INT, clients),
    SK("sv_maxclients", SF_INT, maxClients),
    SK("ping", SF_PING, ping),
    SK("minping", SF_INT, minPing),
    SK("maxping", SF_INT, maxPing),
    SK("game", SF_TEXT, game),
    SK("gametype", SF_INT, gameType),
    SK("nettype", SF_INT, netType),
    SK("addr", SF_ADDRESS, adr),
    SK("sv_allowAnonymous", SF_INT, allowAnonymous),
    SK("friendlyFire", SF_INT, friendlyFire),
    SK("maxlives", SF_INT, maxlives),
    SK("needpass", SF_INT, needpass),
    SK("punkbuster", SF_INT, punkbuster),
    SK("gamename", SF_TEXT, gameName),
    SK("g_antilag", SF_INT, antilag),
    SK("weaprestrict", SF_INT, weaprestrict),
    SK("balancedteams", SF_INT, balancedteams),
};
#undef SK

// Copies text and integer keys from an info string into the record. SF_PING and SF_ADDRESS entries
// are passed over: the ping comes from the argument, and the address is what the caller matched
// the record by.
static void CL_SetServerInfo(serverInfo_t *server, const char *info, int ping) {
  for (const serverKey_t &k : cl_serverKeys) {
    // A null info string leaves the details as they were and updates just the ping.
    if (!info) break;
    char *field = reinterpret_cast<char *>(server) + k.offset;
    const char *value = Info_ValueForKey(info, k.key);
    // The limit is the same for each text key, so a text field in the table must hold
    // MAX_SERVER_TEXT bytes.
    if (k.kind == SF_TEXT) Xs_strncpyz(field, value, MAX_SERVER_TEXT);
    if (k.kind == SF_INT) *reinterpret_cast<int *>(field) = Cvar_TextToInt(value);
  }
  server->ping = ping;
}

// Goes through all three lists without stopping at a match, since one server can be, for example,
// both a global entry and a favourite.
void CL_SetServerInfoByAddress(netadr_t from, const char *info, int ping) {
  for (int source = AS_LOCAL; source <= AS_FAVORITES; source++) {
    int capacity, *count;
    serverInfo_t *list = CL_ServerList(source, &capacity, &count);
    for (int i = 0; i < capacity; i++) {
      if (NET_CompareAdr(from, list[i].adr)) CL_SetServerInfo(&list[i], info, ping);
    }
  }
}

void CL_SendGetinfo(netadr_t to) {
  NET_OutOfBandPrint(NS_CLIENT, to, "%s", cl_getinfoRequest);
}

// Empties the local list and broadcasts the info request. Setting pingUpdateSource to AS_LOCAL is
// what lets CL_ServerInfoPacket add the servers that answer.
void CL_LocalServers_f(void) {
  Com_Print("Scanning for servers on the local network...\n");
  cls.numlocalservers = 0;
  cls.pingUpdateSource = AS_LOCAL;
  for (serverInfo_t &s : cls.localServers) {
    const int visible = s.visible;
    std::memset(&s, 0, sizeof(s));
    s.visible = visible;
  }
  // Twice, in case a packet is lost.
  const int len = (int)std::strlen(cl_getinfoRequest);
  // The array has room for the terminator, but len leaves it out: the text is 11 characters, so
  // the buffer is 16 bytes and 15 are sent.
  byte packet[4 + sizeof(cl_getinfoRequest)];
  std::memset(packet, 0xff, 4);
  std::memcpy(packet + 4, cl_getinfoRequest, (size_t)len);
  for (int pass = 0; pass < 2; pass++) {
    // Each pass sends to four ports over both IP and IPX, which makes 16 packets in the two
    // passes.
    for (int j = 0; j < NUM_SERVER_PORTS; j++) {
      netadr_t to;
      std::memset(&to, 0, sizeof(to));
      to.port = SDL_SwapBE16((uint16_t)(PORT_SERVER + j));
      to.type = NA_BROADCAST;
      NET_SendPacket(NS_CLIENT, len + 4, packet, to);
      to.type = NA_BROADCAST_IPX;
      NET_SendPacket(NS_CLIENT, len + 4, packet, to);
    }
  }
}

// Resolves a configured host name; a name without a port gets the given one.
int CL_ResolveHost(const char *name, int port, netadr_t *adr) {
  if (!NET_StringToAdr(name, adr)) return 0;
  // Ports in netadr_t are kept in network byte order, hence the swap.
  if (!std::strchr(name, ':')) adr->port = SDL_SwapBE16((uint16_t)port);
  return 1;
}

// Asks the master for its list. The answer arrives later, possibly in several packets, and is
// handled by CL_ServersResponsePacket.
void CL_GlobalServers_f(void) {
  if (Cmd_ArgCount() < 3) {
    Com_Print("usage: globalservers <master# 0-1> <protocol> [keywords]\n");
    return;
  }
  cls.masterNum = Cvar_TextToInt(Cmd_Arg(1));
  Com_Print("Requesting servers from the master...\n");

  // Only master 0 has an address; any other is asked nowhere.
  std::memset(&cls.masterAddress, 0, sizeof(cls.masterAddress));
  // NA_BAD means that no master has been asked; CL_ServersResponsePacket drops any list while it
  // stands.
  cls.masterAddress.type = NA_BAD;
  if (cls.masterNum == 0) {
    if (!CL_ResolveHost(Cvar_StringValue("cl_masterServer"), PORT_MASTER, &cls.masterAddress)) {
      Com_Print("Couldn't resolve address\n");
      return;
    }
    // -1 marks a request still waiting for its first answer. It is set after the name resolves, so
    // a failed lookup leaves the old count alone.
    cls.numglobalservers = -1;
    cls.pingUpdateSource = AS_GLOBAL;
  }

  char command[MAX_STRING_CHARS];
  Com_sprintf(command, sizeof(command), "getservers %s", Cmd_Arg(2));
  for (int i = 3; i < Cmd_ArgCount(); i++) {
    Xs_strcat(command, sizeof(command), " ");
    Xs_strcat(command, sizeof(command), Cmd_Arg(i));
  }
  if (Cvar_IntegerValue("fs_restrict")) Xs_strcat(command, sizeof(command), " demo");
  if (cls.masterAddress.type == NA_BAD) return;
  NET_OutOfBandPrint(NS_SERVER, cls.masterAddress, "%s", command);
}

void CL_ServersResponsePacket(netadr_t from, msg_t *msg) {
  Com_Print("CL_ServersResponsePacket\n");
  // A list from anyone but the master asked would fill the browser (and send
  // its pings) wherever the sender points.
  if (cls.masterAddress.type == NA_BAD || !NET_CompareAdr(from, cls.masterAddress)) {
    Com_DevPrint("server list from %s, not the master asked: ignored\n", NET_AdrToString(from));
    return;
  }
  // The first packet after a request starts the list afresh; the ones that follow find a count of
  // 0 or more and append.
  if (cls.numglobalservers == -1) {
    cls.numglobalservers = 0;
    cls.numGlobalServerAddresses = 0;
  }

  serverAddress_t addresses[MAX_SERVERSPERPACKET];
  int numservers = 0;
  const byte *buffptr = msg->data;
  const byte *buffend = msg->data + msg->cursize;
  while (buffptr < buffend && *buffptr != '\\') buffptr++;
  // An entry is a backslash, four address bytes and two port bytes, and the backslash that closes
  // it also opens the next. The pointer therefore stops on the closing one, ready for the next
  // round.
  while (buffptr + 1 < buffend) {
    if (*buffptr != '\\') break;
    buffptr++;
    // With 7 bytes left, the pointer is still inside the message after the step of 6, so the test
    // of the closing backslash reads valid data.
    if (buffend - buffptr < 7) break;  // 4 address bytes, 2 port bytes, '\'
    serverAddress_t &a = addresses[numservers];
    std::memcpy(a.ip, buffptr, 4);
    std::memcpy(a.port, buffptr + 4, 2);
    buffptr += 6;
    if (*buffptr != '\\') break;  // an entry must end in a backslash
    // The port is sent high byte first: 0x6D 0x38 is (109 << 8) | 56 = 27960.
    Com_DevPrint("server: %d ip: %d.%d.%d.%d:%d\n", numservers, a.ip[0], a.ip[1], a.ip[2], a.ip[3],
                 (a.port[0] << 8) | a.port[1]);
    // An entry counts from here on. One that failed the backslash test was written to the array
    // but is not included in numservers.
    numservers++;
    if (numservers >= MAX_SERVERSPERPACKET) break;
    // The pointer is on a closing backslash, so an end mark is the three letters after it. Without
    // this test "EOT" and bytes behind it could be taken for an address.
    if (buffend - buffptr >= 4 && buffptr[1] == 'E' && buffptr[2] == 'O' && buffptr[3] == 'T') break;
  }

  if (cls.masterNum == 0) {
    for (int i = 0; i < numservers; i++) {
      // Servers beyond the list's capacity are kept as bare addresses in a second array until that
      // is full too; any further ones are dropped.
      if (cls.numglobalservers < MAX_GLOBAL_SERVERS) {
        netadr_t adr;
        std::memset(&adr, 0, sizeof(adr));
        adr.type = NA_IP;
        std::memcpy(adr.ip, addresses[i].ip, 4);
        // The two bytes are copied unswapped, as they are already in the order netadr_t uses.
        std::memcpy(&adr.port, addresses[i].port, 2);
        serverInfo_t *server = &cls.globalServers[cls.numglobalservers++];
        std::memset(server, 0, sizeof(*server));
        server->adr = adr;
        server->ping = -1;
      } else if (cls.numGlobalServerAddresses < MAX_GLOBAL_SERVERS) {
        cls.globalServerAddresses[cls.numGlobalServerAddresses++] = addresses[i];
      }
    }
  }
  Com_Print("%d servers parsed (total %d)\n", numservers,
            cls.numglobalservers + cls.numGlobalServerAddresses);
}

// Takes a server's answer to getinfo. Protocol and game name are checked first, then
// CL_PingAnswered may claim it; what remains becomes a new local server if a local scan is the
// current source.
void CL_ServerInfoPacket(netadr_t from, msg_t *msg) {
  char info[MAX_INFO_STRING];
  Xs_strncpyz(info, MSG_ReadString(msg), sizeof(info));

  const int debugProtocol = Cvar_IntegerValue("debug_protocol");
  const int protocol = Cvar_TextToInt(Info_ValueForKey(info, "protocol"));
  // A non-zero debug_protocol replaces the built-in version as the one to match.
  if (protocol != (debugProtocol ? debugProtocol : PROTOCOL_VERSION)) {
    Com_DevPrint("Different protocol info packet: %s\n", info);
    return;
  }
  if (Xs_stricmp(Info_ValueForKey(info, "gamename"), CL_GAMENAME)) {
    Com_DevPrint("Different game info packet: %s\n", info);
    return;
  }
  if (CL_PingAnswered(from, info)) return;

  if (cls.pingUpdateSource != AS_LOCAL) return;
  for (int i = 0; i < cls.numlocalservers; i++) {
    // The scan asks twice, so a server normally answers twice; the second answer ends here.
    if (NET_CompareAdr(from, cls.localServers[i].adr)) return;
  }
  if (cls.numlocalservers == MAX_OTHER_SERVERS) {
    Com_DevPrint("MAX_OTHER_SERVERS hit, dropping infoResponse\n");
    return;
  }
  serverInfo_t *server = &cls.localServers[cls.numlocalservers++];
  std::memset(server, 0, sizeof(*server));
  server->adr = from;
  server->netType = from.type;
  server->load = -1;
  server->ping = -1;

  char text[MAX_STRING_CHARS];
  Xs_strncpyz(text, MSG_ReadString(msg), sizeof(text));
  // An empty text has no last character, so this test must come before text[len - 1] is read.
  if (text[0]) {
    const size_t len = std::strlen(text);
    Com_Print("%s: %s%s", NET_AdrToString(from), text, text[len - 1] == '\n' ? "" : "\n");
  }
}

// ---------------------------------------------------- the menus' list calls

int CL_ServerListCount(int source) {
  // For the global source the result can be -1, while the master's first answer is awaited.
  int capacity, *count;
  if (!CL_ServerList(source, &capacity, &count)) return 0;
  return *count;
}

void CL_ServerListAddress(int source, int n, char *buffer, int size) {
  const serverInfo_t *server = CL_ServerEntry(source, n);
  Xs_strncpyz(buffer, server ? NET_AdrToString(server->adr) : "", size);
}

// Builds the menus' info string from the key table. An index outside the list gives an empty
// string.
void CL_GetServerInfoString(int source, int n, char *buffer, int size) {
  const serverInfo_t *s = CL_ServerEntry(source, n);
  if (!s) {
    Xs_strncpyz(buffer, "", size);
    return;
  }
  char info[MAX_INFO_STRING];
  info[0] = 0;
  for (const serverKey_t &k : cl_serverKeys) {
    const char *field = reinterpret_cast<const char *>(s) + k.offset;
    // The ping has no branch of its own and is printed as an integer like the SF_INT fields.
    const char *value = k.kind == SF_TEXT      ? field
                        : k.kind == SF_ADDRESS ? NET_AdrToString(s->adr)
                                               : va("%i", *reinterpret_cast<const int *>(field));
    Info_SetValueForKey(info, k.key, value);
  }
  Xs_strncpyz(buffer, info, size);
}

void CL_ServerListSetVisible(int source, int n, int visible) {
  int capacity, *count;
  serverInfo_t *list = CL_ServerList(source, &capacity, &count);
  if (!list) return;
  // An index of -1 sets the flag on the whole array, including slots not in use yet.
  if (n == -1) {
    for (int i = 0; i < capacity; i++) list[i].visible = visible;
  } else if (n >= 0 && n < capacity) {
    list[n].visible = visible;
  }
}

void CL_ServerListResetPings(int source) {
  int capacity, *count;
  serverInfo_t *list = CL_ServerList(source, &capacity, &count);
  for (int i = 0; list && i < capacity; i++) list[i].ping = -1;
}

int CL_ServerListPing(int source, int n) {
  const serverInfo_t *server = CL_ServerEntry(source, n);
  return server ? server->ping : -1;
}

int CL_ServerListVisible(int source, int n) {
  const serverInfo_t *server = CL_ServerEntry(source, n);
  return server ? server->visible : 0;
}

int CL_ServerListIsFavorite(int source, int n) {
  // An entry of the favourites list is a favourite by definition, so just its index is checked;
  // entries of the other two are looked up by address.
  if (source == AS_FAVORITES) return n >= 0 && n < MAX_OTHER_SERVERS;
  if (source != AS_LOCAL && source != AS_GLOBAL) return 0;
  const serverInfo_t *server = CL_ServerEntry(source, n);
  if (!server) return 0;
  for (const serverInfo_t &f : cls.favoriteServers) {
    if (NET_CompareAdr(server->adr, f.adr)) return 1;
  }
  return 0;
}

// Returns 1 when the server was added, 0 when its address is already listed, and -1 for an unknown
// source or a full list.
int CL_ServerListAdd(int source, const char *name, const char *address) {
  int capacity, *count;
  serverInfo_t *list = CL_ServerList(source, &capacity, &count);
  if (!list || *count >= capacity) return -1;
  netadr_t adr;
  NET_StringToAdr(address, &adr);
  for (int i = 0; i < *count; i++) {
    if (NET_CompareAdr(list[i].adr, adr)) return 0;
  }
  serverInfo_t *server = &list[(*count)++];
  server->adr = adr;
  Xs_strncpyz(server->hostName, name, MAX_SERVER_TEXT);
  server->visible = 1;
  return 1;
}

void CL_ServerListRemove(int source, const char *address) {
  int capacity, *count;
  serverInfo_t *list = CL_ServerList(source, &capacity, &count);
  if (!list) return;
  netadr_t adr;
  NET_StringToAdr(address, &adr);
  for (int i = 0; i < *count; i++) {
    if (!NET_CompareAdr(list[i].adr, adr)) continue;
    // Closes the gap and keeps the order: with 5 servers and a match at index 1, the 3 records
    // behind it move down. For the last record the size is 0.
    std::memmove(&list[i], &list[i + 1], sizeof(list[0]) * (size_t)(*count - i - 1));
    (*count)--;
    return;
  }
}

// Host names compare without their colour escapes.
static int CL_CompareHostNames(const char *a, const char *b) {
  // The stripping edits its text in place, so it works on copies and the records keep their
  // colours.
  char first[MAX_SERVER_TEXT], second[MAX_SERVER_TEXT];
  Xs_strncpyz(first, a, sizeof(first));
  Xs_strncpyz(second, b, sizeof(second));
  Xs_StripColors(first);
  Xs_StripColors(second);
  return Xs_stricmp(first, second);
}

// Compares instead of subtracting, because a difference of two large ints of opposite sign can
// overflow.
static int CL_CompareNumbers(int a, int b) { return a < b ? -1 : a > b ? 1 : 0; }

// Orders two entries of one list for the menus by the column in sortKey. A non-zero direction
// reverses the result; a bad index or an unknown key makes the two equal.
int CL_CompareServers(int source, int sortKey, int direction, int first, int second) {
  const serverInfo_t *a = CL_ServerEntry(source, first);
  const serverInfo_t *b = CL_ServerEntry(source, second);
  if (!a || !b) return 0;
  int result = 0;
  switch (sortKey) {
    case 0: result = CL_CompareHostNames(a->hostName, b->hostName); break;
    case 1: result = Xs_stricmp(a->mapName, b->mapName); break;
    case 2: result = CL_CompareNumbers(a->clients, b->clients); break;
    case 3: result = CL_CompareNumbers(a->gameType, b->gameType); break;
    case 4: result = CL_CompareNumbers(a->ping, b->ping); break;
    default: return 0;
  }
  return direction ? -result : result;
}

// ---------------------------------------------------------- server cache

static const char *CL_ServerCacheName(void) {
  const char *profile = Cvar_StringValue("cl_profile");
  if (com_gameInfo.usesProfiles && profile[0]) return va("profiles/%s/servercache.dat", profile);
  return "servercache.dat";
}

// A count read from the cache: anything outside the list is no list.
static int CL_CacheCount(int value, int capacity) {
  return value >= 0 && value <= capacity ? value : -1;
}

// A record read from the cache file: texts end within their fields, and an
// address is one to ping (never a broadcast) or none.
static void CL_CheckCachedServer(serverInfo_t *s) {
  s->hostName[MAX_SERVER_TEXT - 1] = s->mapName[MAX_SERVER_TEXT - 1] = 0;
  s->game[MAX_SERVER_TEXT - 1] = s->gameName[MAX_SERVER_TEXT - 1] = 0;
  if (s->adr.type != NA_IP && s->adr.type != NA_IPX && s->adr.type != NA_LOOPBACK) {
    s->adr.type = NA_BAD;
  }
}

// The counts are zeroed first and set again after the header and both arrays have passed, so a
// missing, short or mismatched file leaves the lists empty.
void CL_LoadServerCache(void) {
  cls.numglobalservers = cls.numfavoriteservers = cls.numGlobalServerAddresses = 0;
  fileHandle_t f;
  if (FSH_FOpenFile(CL_ServerCacheName(), &f, FS_READ) < 0 || !f) return;
  // Zeroed so that a failed read leaves head[2] at 0, which does not match SERVER_CACHE_SIZE.
  int32_t head[3] = {0, 0, 0};
  FS_Read(head, sizeof(head), f);
  const int global = CL_CacheCount(head[0], MAX_GLOBAL_SERVERS);
  const int favorites = CL_CacheCount(head[1], MAX_OTHER_SERVERS);
  if (head[2] == SERVER_CACHE_SIZE && global >= 0 && favorites >= 0 &&
      FS_Read(cls.globalServers, sizeof(cls.globalServers), f) == (int)sizeof(cls.globalServers) &&
      FS_Read(cls.favoriteServers, sizeof(cls.favoriteServers), f) ==
          (int)sizeof(cls.favoriteServers)) {
    cls.numglobalservers = global;
    cls.numfavoriteservers = favorites;
    // The whole array is checked, not just the counted part, since CL_ServerEntry hands out any
    // slot up to the capacity.
    for (serverInfo_t &s : cls.globalServers) CL_CheckCachedServer(&s);
    for (serverInfo_t &s : cls.favoriteServers) CL_CheckCachedServer(&s);
  }
  FS_FCloseFile(f);
}

void CL_SaveServerCache(void) {
  fileHandle_t f = FS_FOpenFileWrite(CL_ServerCacheName());
  if (!f) return;
  // A global count of -1, a request not answered yet, is stored as 0. The header and the two
  // arrays must be written in the order CL_LoadServerCache reads them.
  const int32_t head[3] = {cls.numglobalservers < 0 ? 0 : cls.numglobalservers,
                           cls.numfavoriteservers, SERVER_CACHE_SIZE};
  FS_Write(head, sizeof(head), f);
  FS_Write(cls.globalServers, sizeof(cls.globalServers), f);
  FS_Write(cls.favoriteServers, sizeof(cls.favoriteServers), f);
  FS_FCloseFile(f);
}
