// The server's records and its internal interface: the server-wide record
// svs, the per-map record sv, client slots with their snapshot frames, the
// per-entity record, the server cvars and the functions the server's files
// call of each other. What the rest of the engine calls is server_public.h.
#pragma once

#include "collision/cm_public.h"
#include "core/com_paced.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "core/net.h"
#include "core/netchan.h"
#include "core/protocol.h"
#include "interfaces/basic_types.h"
#include "interfaces/game_api.h"
#include "interfaces/game_entity.h"
#include "interfaces/records.h"
#include "server/server_public.h"

struct vm_t;

enum {
  MAX_NAME_LENGTH = 36,
  MAX_DOWNLOAD_WINDOW = 8,      // blocks read ahead but not acknowledged
  MAX_DOWNLOAD_BLKSIZE = 2048,  // bytes of one download block
  MAX_CHALLENGES = 1024,
  MAX_TEMPBAN_ADDRESSES = 64,
  MAX_BINARY_MESSAGE = 32768,   // bytes the server game may queue for a client
  MAX_ENT_CLUSTERS = 16,        // PVS clusters recorded per linked entity
  MAX_MAP_AREA_BYTES = 32,      // area bits of a snapshot
  MAX_SNAPSHOT_ENTITIES = 2048, // entities of one snapshot build
  MAX_TAG_FILES = 64,
  MAX_SERVER_TAGS = 256,
  TAG_ORIENTATION_FLOATS = 12,  // origin[3], axis[3][3]
  AREA_DEPTH = 4,               // depth of the sector tree
  AREA_NODES = 64,              // sector slots (31 used)
  SV_SNAPSHOT_ENTITIES_DEDICATED = 2048,  // store entries per client slot
  SV_SNAPSHOT_ENTITIES_LISTEN = 256,
  SV_CLIENT_SLOTS_MAX = 64,     // largest sv_maxclients
};

// ------------------------------------------------------------- records

struct worldSector_t;

struct svEntity_t {
  worldSector_t *worldSector;  // null when not in a sector
  svEntity_t *nextEntityInWorldSector;
  entityState_t baseline;  // delta base of an entity entering a snapshot
  int numClusters;
  int clusternums[MAX_ENT_CLUSTERS];
  int lastCluster;  // set when the entity touched more clusters than recorded
  int areanum, areanum2;  // -1 none
  int originCluster;      // brush models: cluster of the leaf at the origin
};

enum serverState_t {
  SS_IDLE = 0,
  SS_LOADING = 1,
  SS_GAME = 2,
};

struct svTagFile_t {
  char name[MAX_QPATH];
  int firstTag;
  int numTags;
};

struct svTag_t {
  char name[MAX_QPATH];
  float orientation[TAG_ORIENTATION_FLOATS];
};

// One map: zero-filled at every spawn and at shutdown.
struct server_t {
  serverState_t state;
  int restarting;  // a map restart is re-admitting clients
  int serverId;    // clients echo it in every packet
  int restartedServerId;
  int checksumFeedServerId;
  int checksumFeed;
  int timeResidual;  // milliseconds not yet turned into game frames

  char *configstrings[MAX_CONFIGSTRINGS];  // zone strings, "" when unset
  int configstringModified[MAX_CONFIGSTRINGS];
  svEntity_t svEntities[MAX_GENTITIES];

  const char *entityParsePoint;  // read position in the map's entity text

  // as the server game reports them
  sharedEntity_t *gentities;
  int gentitySize;
  int num_entities;
  playerState_t *gameClients;
  int gameClientSize;

  int restartTime;  // server time of a delayed map restart, 0 none

  // bandwidth statistics of sv_showAverageBPS
  int bpsWindow[20];
  int bpsWindowSteps;
  int bpsTotalBytes;  // this frame's message bytes
  int bpsMaxBytes;
  int ubpsWindow[20];
  int ubpsTotalBytes;  // this frame's uncompressed bytes
  int ubpsMaxBytes;
  float ucompAve;
  int ucompNum;

  // tag files of the server game
  svTagFile_t tagFiles[MAX_TAG_FILES];
  int numTagFiles;
  svTag_t tags[MAX_SERVER_TAGS];
  int numTags;
};

struct clientSnapshot_t {
  int areabytes;
  byte areabits[MAX_MAP_AREA_BYTES];
  playerState_t ps;
  int num_entities;
  int first_entity;  // running index into svs.snapshotEntities
  int messageSent;   // server time
  int messageAcked;  // server time, -1 until acknowledged
  int messageSize;   // bytes
};

enum clientState_t {
  CS_FREE = 0,
  CS_ZOMBIE = 1,
  CS_CONNECTED = 2,
  CS_PRIMED = 3,
  CS_ACTIVE = 4,
};

// A message waiting behind a fragmented send (a zone block).
struct netchan_buffer_t {
  msg_t msg;
  byte msgBuffer[MAX_MSGLEN];
  char lastClientCommandString[MAX_STRING_CHARS];
  netchan_buffer_t *next;
};

struct client_t {
  clientState_t state;
  char userinfo[MAX_INFO_STRING];

  char reliableCommands[MAX_RELIABLE_COMMANDS][MAX_STRING_CHARS];
  int reliableSequence;     // last queued
  int reliableAcknowledge;  // last acknowledged by the client
  int reliableSent;         // last written into a message
  int messageAcknowledge;   // last channel sequence the client acknowledged

  // binary message queued by the server game
  int binaryMessageLength;
  byte binaryMessage[MAX_BINARY_MESSAGE];
  int binaryMessageOverflowed;

  int gamestateMessageNum;  // outgoing sequence of the last game state, -1 none
  int gamestateTime;        // svs.time when it went out
  int challenge;

  usercmd_t lastUsercmd;
  int lastClientCommand;
  char lastClientCommandString[MAX_STRING_CHARS];
  sharedEntity_t *gentity;  // null until the client is in the game
  char name[MAX_NAME_LENGTH];

  // downloads
  char downloadName[MAX_QPATH];  // non-empty while downloading
  fileHandle_t download;
  int downloadSize;
  int downloadCount;
  int downloadClientBlock;
  int downloadCurrentBlock;
  int downloadXmitBlock;
  byte *downloadBlocks[MAX_DOWNLOAD_WINDOW];  // zone blocks of MAX_DOWNLOAD_BLKSIZE
  int downloadBlockSize[MAX_DOWNLOAD_WINDOW];
  int downloadEOF;
  int downloadSendTime;
  int wantsWwwDownload;
  char downloadURL[MAX_OSPATH];
  int wwwRedirecting;
  int wwwAcked;
  int wwwFallback;

  int deltaMessage;  // delta base of the next snapshot, -1 none
  int nextReliableTime;
  int lastPacketTime;
  int lastConnectTime;
  int nextSnapshotTime;
  int rateDelayed;
  int timeoutCount;
  clientSnapshot_t frames[PACKET_BACKUP];
  int ping;
  int rate;  // bytes per second
  int snapshotMsec;
  int pureAuthentic;
  int gotCP;
  netchan_t netchan;

  netchan_buffer_t *netchan_start_queue;
  netchan_buffer_t **netchan_end_queue;

  int downloadNotify;  // DLNOTIFY_ bits

  comPacedWarning_t warning;  // warnings this client's packets caused (SV_ClientWarning)
};

enum {
  DLNOTIFY_REDIRECT = 0x1,  // print the redirect to a download URL once
  DLNOTIFY_BEGIN = 0x2,     // print the start of a download once
};

struct challenge_t {
  netadr_t adr;
  int challenge;
  int time;      // when the entry was made; the oldest is reused
  int pingTime;  // when the last challengeResponse went out
  int firstTime;
  int challengePing;  // 0 until the first connect attempt measures it
  int connected;
};

struct tempBan_t {
  netadr_t adr;
  int endTime;  // server milliseconds; 0 = free
};

enum { SERVER_LOAD_SAMPLES = 6, SERVER_LOAD_FRAMES = 600 };

// Kept from the first spawn until SV_Shutdown, which zero-fills it.
struct serverGlobals_t {
  int initialized;  // the client array exists
  int time;         // server time, ms
  int snapFlagServerBit;  // 0 or SNAPF_MAP_TOGGLE
  client_t *clients;      // sv_maxclients slots
  int numSnapshotEntities;
  int nextSnapshotEntities;  // running index, never reduced
  entityState_t *snapshotEntities;  // hunk, numSnapshotEntities records
  int nextHeartbeatTime;
  challenge_t challenges[MAX_CHALLENGES];
  tempBan_t tempBans[MAX_TEMPBAN_ADDRESSES];
  netadr_t redirectAddress;  // sender of the remote command being answered

  // server load (dedicated process)
  int totalFrameTime;
  int numFrames;
  int loadSamples[SERVER_LOAD_SAMPLES];
  int loadSampleCount;
};

extern serverGlobals_t svs;
extern server_t sv;
extern vm_t *gvm;          // the server game, null when none
extern int sv_serverLoad;  // -1 when not measured
extern int sv_commandsRegistered;

// ------------------------------------------------------------- cvars

extern cvar_t *sv_dmflags;
extern cvar_t *sv_fraglimit;
extern cvar_t *sv_timelimit;
extern cvar_t *sv_keywords;
extern cvar_t *sv_protocol;
extern cvar_t *sv_mapname;
extern cvar_t *sv_privateClients;
extern cvar_t *sv_hostname;
extern cvar_t *sv_maxclients;
extern cvar_t *sv_maxRate;
extern cvar_t *sv_minPing;
extern cvar_t *sv_maxPing;
extern cvar_t *sv_floodProtect;
extern cvar_t *sv_allowAnonymous;
extern cvar_t *sv_friendlyFire;   // g_friendlyFire
extern cvar_t *sv_maxlives;       // g_maxlives
extern cvar_t *sv_needpass;       // g_needpass
extern cvar_t *sv_cheats;
extern cvar_t *sv_serverid;
extern cvar_t *sv_pure;
extern cvar_t *sv_rconPassword;   // rconPassword
extern cvar_t *sv_privatePassword;
extern cvar_t *sv_fps;
extern cvar_t *sv_timeout;
extern cvar_t *sv_zombietime;
extern cvar_t *sv_nextmap;        // nextmap
extern cvar_t *sv_allowDownload;
extern cvar_t *sv_master[5];      // sv_master1 .. sv_master5
extern cvar_t *sv_reconnectlimit;
extern cvar_t *sv_tempbanmessage;
extern cvar_t *sv_showloss;
extern cvar_t *sv_padPackets;
extern cvar_t *sv_killserver;
extern cvar_t *sv_mapChecksum;
extern cvar_t *sv_reloading;      // g_reloading
extern cvar_t *sv_lanForceRate;
extern cvar_t *sv_onlyVisibleClients;
extern cvar_t *sv_showAverageBPS;
extern cvar_t *sv_gamestate;      // gamestate
extern cvar_t *sv_antilag;        // g_antilag
extern cvar_t *sv_gametype;       // g_gametype
extern cvar_t *sv_dl_maxRate;
extern cvar_t *sv_wwwDownload;
extern cvar_t *sv_wwwBaseURL;
extern cvar_t *sv_wwwDlDisconnected;
extern cvar_t *sv_wwwFallbackURL;
extern cvar_t *sv_packetloss;
extern cvar_t *sv_packetdelay;
extern cvar_t *sv_fullmsg;

// ---------------------------------------------- start-up, spawn, config strings

int SV_GameIsCoop(void);
void SV_ClampMaxClients(int minimum);
void SV_ResizeClients(void);
void SV_ClearMapState(void);
void SV_SetConfigstring(int index, const char *text);
void SV_SetConfigstringNoUpdate(int index, const char *text);
void SV_GetConfigstring(int index, char *buffer, int bufferSize);
void SV_SetUserinfo(int clientNum, const char *text);
void SV_GetUserinfo(int clientNum, char *buffer, int bufferSize);
void SV_SendChangedConfigstrings(void);
void SV_SendClientGameState(client_t *client);
// The game state a client command asks for; nothing when one already went to
// the client in this server frame, however many commands ask.
void SV_SendRequestedGameState(client_t *client);
// The game-state message body; overflowed is set when it did not fit.
void SV_WriteGameState(client_t *client, msg_t *msg);
// A client's server flags; 0 while its game entity is not bound.
int SV_ClientServerFlags(const client_t *client);
// Slots in svs.clients (0 when there is no array). sv_maxclients can be
// forced past it until the next spawn resizes the array; loops over the
// slots use this bound.
int SV_ClientSlotCount(void);

// ---------------------------------------------------- game module host

sharedEntity_t *SV_GentityNum(int num);
playerState_t *SV_GameClientNum(int num);
svEntity_t *SV_SvEntityForGentity(const sharedEntity_t *gEnt);
sharedEntity_t *SV_GEntityForSvEntity(const svEntity_t *svEnt);
void SV_LocateGameData(sharedEntity_t *gEnts, int numGEntities, int sizeofGEntity,
                       playerState_t *clients, int sizeofGameClient);
void SV_CreateGameModule(void);
void SV_InitGameModule(int restart);
void SV_RestartGameModule(void);
void SV_GameBinaryMessageReceived(int clientNum, const char *data, int length, int commandTime);

// Services of other server files and subsystems that the game's system calls
// reach through this table (tests put recording fakes in it).
struct svGameServices_t {
  void (*dropClient)(client_t *cl, const char *reason);
  void (*tempBanAdd)(netadr_t address, int seconds);
  void (*serverCommand)(client_t *cl, const char *text);  // null client: everyone
  int (*botClaimClient)(int clientNum);
  void (*botFreeClient)(int clientNum);
  int (*botLibSetup)(void);
  int (*botLibShutdown)(void);
  int (*botSnapshotEntity)(int clientNum, int index);
  int (*botGetServerCommand)(int clientNum, char *buffer, int size);
  void (*botUserCommand)(int clientNum, const usercmd_t *cmd);
  int (*debugPolygonCreate)(int color, int numPoints, const float *points);
  void (*debugPolygonDelete)(int id);
  int (*loadTag)(const char *fileName);
  int (*getTag)(int tagFile, const char *tagName, float *orientation);  // server tables only
  int (*cgameGetTag)(int entity, const char *tagName, float *orientation);
  int (*registerSound)(const char *name, int compressed);
  int (*soundLength)(int handle);
};
extern svGameServices_t sv_gameServices;
// Puts the default services back.
void SV_ResetGameServices(void);

// -------------------------------------------------------- entity world

void SV_BuildSectorTree(void);
void SV_LinkEntity(sharedEntity_t *gEnt);
void SV_UnlinkEntity(sharedEntity_t *gEnt);
int SV_EntitiesInBox(const vector3_t mins, const vector3_t maxs, int *list, int maxCount);
clipHandle_t SV_EntityClipHandle(const sharedEntity_t *gEnt);
int SV_EntityTouchesBox(const vector3_t mins, const vector3_t maxs, const sharedEntity_t *gEnt,
                        int capsule);
// mins and maxs may be null (a point).
void SV_Trace(trace_t *results, const vector3_t start, const vector3_t mins,
              const vector3_t maxs, const vector3_t end, int passEntityNum, int contentmask,
              int capsule);
void SV_TraceEntity(trace_t *results, const vector3_t start, const vector3_t mins,
                    const vector3_t maxs, const vector3_t end, int entityNum, int contentmask,
                    int capsule);
int SV_PointContents(const vector3_t point, int passEntityNum);
int SV_InPVS(const vector3_t p1, const vector3_t p2);
int SV_InPVSIgnorePortals(const vector3_t p1, const vector3_t p2);
void SV_SetBrushModel(sharedEntity_t *gEnt, const char *name);
void SV_SectorList_f(void);

// ------------------------------------------- connectionless and masters

void SV_OutOfBandPacket(netadr_t from, msg_t *msg);
void SVC_GetStatus(netadr_t from);
void SVC_GetInfo(netadr_t from);
void SVC_GetChallenge(netadr_t from);
void SVC_DirectConnect(netadr_t from);
void SVC_GameCompleteStatus(netadr_t to);
int SV_ChallengeTextValid(const char *text);
void SV_SendRedirectedOutput(const char *text);
void SV_MasterHeartbeat(const char *tag);
void SV_MasterFlatline(void);
void SV_MasterGameCompleteStatus(void);
// Makes the next frame send a heartbeat.
void SV_RequestHeartbeat(void);

// --------------------------------------------------------- client slots

// A client's slot number in svs.clients.
inline int SV_ClientNum(const client_t *client) { return static_cast<int>(client - svs.clients); }
void SV_DropClient(client_t *client, const char *reason);
// Prints a warning that the client's packets caused, at most one a second
// per client; the next one printed says how many were left out before it.
void SV_ClientWarning(client_t *client, const char *fmt, ...) PRINTF_LIKE(2, 3);
// Runs the game's connect again for a client kept over a restart; when the
// game refuses, drops the client with the game's reason and returns true.
bool SV_GameRefusesReconnect(client_t *client, int isBot);
void SV_ParseClientMessage(client_t *client, msg_t *msg);
int SV_ReadClientCommand(client_t *client, msg_t *msg, int beforeMapChange);
void SV_ReadUserCommands(client_t *client, msg_t *msg, int delta);
void SV_DispatchClientCommand(client_t *client, const char *text, int clientOK,
                              int beforeMapChange);
void SV_ApplyUserinfo(client_t *client);
void SV_ClientBecomeActive(client_t *client, const usercmd_t *cmd);
void SV_SendServerCommand(client_t *client, const char *fmt, ...) PRINTF_LIKE(2, 3);
void SV_QueueServerCommand(client_t *client, const char *text);
void SV_WriteServerCommands(client_t *client, msg_t *msg);

// ------------------------------------------------------ server channel

void SV_Netchan_Transmit(client_t *client, msg_t *msg);
void SV_Netchan_TransmitNextFragment(client_t *client);
int SV_Netchan_Process(client_t *client, msg_t *msg);
void SV_Netchan_EncodeOutgoing(client_t *client, msg_t *msg, const char *keyString);

// ------------------------------------------------------------ snapshots

void SV_SendClientMessages(void);
void SV_SendClientSnapshot(client_t *client);
void SV_SendClientNoSnapshot(client_t *client);
// A send round: the builds between these share one gathering of the
// entities (until the game runs). A build outside a round gathers for itself.
void SV_BeginSnapshotRound(void);
void SV_EndSnapshotRound(void);
void SV_BuildClientSnapshot(client_t *client);
void SV_WriteSnapshot(client_t *client, msg_t *msg);
void SV_SendMessageToClient(msg_t *msg, client_t *client);
int SV_RateDelayMsec(client_t *client, int messageSize);

// ---------------------------------------------------------------- frame

void SV_UpdatePings(void);

// ------------------------------------------------------------ bot glue

void SV_BotRegisterCvars(void);
// The export slot a bot-library system call forwards to, -1 for none.
int SV_BotLibSlotForCall(int callNumber);
void SV_BotFrame(int time);
int SV_BotClaimClient(int clientNum);
void SV_BotFreeClient(int clientNum);
int SV_BotSnapshotEntity(int clientNum, int index);
int SV_BotGetServerCommand(int clientNum, char *buffer, int size);
void SV_BotUserCommand(int clientNum, const usercmd_t *cmd);
int SV_BotDebugPolygonCreate(int color, int numPoints, const float *points);
void SV_BotDebugPolygonDelete(int id);
int SV_BotDebugLineCreate(void);
void SV_BotDebugLineShow(int line, const float *start, const float *end, int color);
void *SV_BotGetFreeDebugPolygon(void);
void SV_BotClearDebugPolygons(void);
// bot_enable as read when the bot cvars were created or the map started.
int SV_BotsEnabled(void);
// Takes bot_enable's latched value; at each map start, before the game.
void SV_BotLatchEnable(void);
// Sets a library variable through export slot 137 (nothing while unbound).
void SV_BotLibVarSet(const char *name, const char *value);
// The 27 engine services of the bot library's import table.
void SV_BotFillImport(botlib_import_t *import);
// The client's debug-polygon drawer (a developer print in dedserver).
void BotImport_DrawPolygon(int color, int numPoints, float *points);

// ------------------------------------------------------------ downloads

void SV_WriteDownloadBlocks(client_t *client, msg_t *msg);
// Client commands "download", "nextdl", "stopdl", "donedl" and "wwwdl"; the
// arguments are the tokenized command.
void SV_Download_f(client_t *client);
void SV_NextDl_f(client_t *client);
void SV_StopDl_f(client_t *client);
void SV_DoneDl_f(client_t *client);
void SV_WWWDownload(client_t *client);
// Closes the file, empties downloadName and frees the blocks.
void SV_EndDownload(client_t *client);

// ----------------------------------------------------- operator commands

void SV_RegisterCommands(void);
void SV_Heartbeat_f(void);
void SV_MapRestart_f(void);
void SV_TempBanAdd(netadr_t address, int seconds);
int SV_TempBanCheck(netadr_t address);

// ------------------------------------------------------------ tag files

int SV_LoadTag(const char *fileName);
// 1 and the tag's 12 floats when tag file tagFile (1-based) holds the name.
int SV_GetTag(int tagFile, const char *tagName, float *orientation);
