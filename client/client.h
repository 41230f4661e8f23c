// The client's own records and functions, shared by the files of client/.
// Other subsystems call the client through the declarations of core/common.h.
#pragma once

#include "core/msg.h"
#include "core/net.h"
#include "core/netchan.h"
#include "core/protocol.h"
#include "interfaces/basic_types.h"
#include "interfaces/cgame_api.h"
#include "interfaces/keys.h"
#include "interfaces/records.h"
#include "interfaces/ref_api.h"
#include "interfaces/snd_api.h"
#include "client/cl_cin.h"

struct cvar_t;
struct vm_t;

// Connection state (cls.state); the user-interface module reads the numbers.
enum connState_t {
  CLS_UNINITIALIZED = 0,
  CLS_DISCONNECTED = 1,
  // 2 is never entered: "2 or more" means connecting or later
  CLS_CONNECTING = 3,
  CLS_CHALLENGING = 4,
  CLS_CONNECTED = 5,
  CLS_LOADING = 6,
  CLS_PRIMED = 7,
  CLS_ACTIVE = 8,
  CLS_CINEMATIC = 9,
};

enum {
  CMD_BACKUP = 64,  // user-command ring
  CMD_MASK = CMD_BACKUP - 1,
  MAX_PARSE_ENTITIES = 2048,  // entity-state ring of all parsed snapshots
  MAX_SNAPSHOT_ENTITIES_CL = 512,
  MAX_BINARY_MESSAGE_CL = 32768,
  RESEND_TIME = 3000,    // ms between connection requests
  NUM_DOUBLE_TAPS = 8,   // doubleTap values 1..7 (0 unused)
  NUM_BUTTONS = 28,
  MAX_CVAR_CLIENT_NAME = 256,
};

struct clSnapshot_t {
  int valid;
  int snapFlags;
  int serverTime;
  int messageNum;
  int deltaNum;  // -1: full snapshot
  int ping;      // 999 when unknown
  byte areamask[MAX_AREAMASK_BYTES];
  int cmdNum;
  playerState_t ps;
  int numEntities;
  int parseEntitiesNum;  // first entity in cl.parseEntities
  int serverCommandNum;
};

struct outPacket_t {
  int p_cmdNumber;   // newest user command in the packet
  int p_serverTime;  // its server time
  int p_realtime;    // cls.realtime when sent
};

struct clDoubleTap_t {
  int pressedTime[NUM_DOUBLE_TAPS];
  int releasedTime[NUM_DOUBLE_TAPS];
  int lastdoubleTap;
};

// Server browser lists (in cls) and their limits.
enum {
  MAX_OTHER_SERVERS = 128,       // local and favourite lists
  MAX_GLOBAL_SERVERS = 4096,     // master list records, and as many extra addresses
  MAX_SERVERSPERPACKET = 256,    // entries taken from one master answer
  MAX_PINGREQUESTS = 16,
  MAX_SERVERSTATUSREQUESTS = 16,
  MAX_UPDATE_SERVERS = 5,
  MAX_SERVER_TEXT = 36,          // text fields of a server record (35 characters)
};

enum { AS_LOCAL = 0, AS_GLOBAL = 1, AS_FAVORITES = 2 };

// One server of a browser list (232 bytes: the server cache stores the arrays).
struct serverInfo_t {
  netadr_t adr;
  char hostName[MAX_SERVER_TEXT];
  int load;
  char mapName[MAX_SERVER_TEXT];
  char game[MAX_SERVER_TEXT];
  int netType;
  int gameType;
  int clients;
  int maxClients;
  int minPing, maxPing;
  int ping;     // -1 not pinged yet, 0 no answer
  int visible;  // the menu wants it pinged
  int allowAnonymous;
  int friendlyFire;
  int maxlives;
  int needpass;
  int punkbuster;
  int antilag;
  int weaprestrict;
  int balancedteams;
  char gameName[MAX_SERVER_TEXT];
};
static_assert(sizeof(serverInfo_t) == 232, "server record layout");

// A master answer's server that found no record: address and port as sent.
struct serverAddress_t {
  byte ip[4];
  byte port[2];  // network order
};
static_assert(sizeof(serverAddress_t) == 6, "extra address layout");

// Per map: cleared at every game state and at every disconnect.
struct clientActive_t {
  int timeoutcount;
  clSnapshot_t snap;
  int serverTime;
  int oldServerTime;
  int oldFrameServerTime;
  int serverTimeDelta;
  int extrapolatedSnapshot;
  int newSnapshots;
  gameState_t gameState;
  char mapname[MAX_QPATH];
  int parseEntitiesNum;
  int mouseDx[2], mouseDy[2];
  int mouseIndex;
  int joystickAxis[6];
  int cgameUserCmdValue;
  int cgameUserCmdValue2;
  float cgameSensitivity;
  int cgameUserCmdValue3;
  vector3_t visibilityOrigin;
  int cameraMode;  // camera 0 runs: the key handling reads it
  usercmd_t cmds[CMD_BACKUP];
  int cmdNumber;
  clDoubleTap_t doubleTapState;
  outPacket_t outPackets[PACKET_BACKUP];
  vector3_t viewangles;
  int serverId;
  clSnapshot_t snapshots[PACKET_BACKUP];
  entityState_t entityBaselines[MAX_GENTITIES];
  entityState_t parseEntities[MAX_PARSE_ENTITIES];
  int clientLastSeen[MAX_CLIENTS];  // server time a player was last seen
};

// One connection: cleared at every disconnect.
struct clientConnection_t {
  int clientNum;
  int lastPacketSentTime;
  int lastPacketTime;
  netadr_t serverAddress;
  int connectTime;
  int connectPacketCount;
  char serverMessage[256];
  int challenge;
  int checksumFeed;
  int onlyVisibleClients;
  int reliableSequence;
  int reliableAcknowledge;
  char reliableCommands[MAX_RELIABLE_COMMANDS][MAX_STRING_CHARS];
  int binaryMessageLength;
  byte binaryMessage[MAX_BINARY_MESSAGE_CL];
  int binaryMessageOverflowed;
  int serverMessageSequence;
  int serverCommandSequence;
  int lastExecutedServerCommand;
  char serverCommands[MAX_RELIABLE_COMMANDS][MAX_STRING_CHARS];
  fileHandle_t download;
  int downloadBlock, downloadCount, downloadSize, downloadFlags;
  char downloadList[MAX_INFO_STRING];
  int wwwDownloading, wwwDownloadAborting;
  char redirectedList[MAX_INFO_STRING];
  char badChecksumList[MAX_INFO_STRING];
  char demoName[MAX_QPATH];
  int demorecording, demoplaying, demowaiting, firstDemoFrameSkipped;
  fileHandle_t demofile;
  int waverecording;
  fileHandle_t wavefile;
  int wavetime;
  int timeDemoFrames, timeDemoStart, timeDemoBaseTime;
  netchan_t netchan;
};

// Client static: survives map changes and disconnects; cleared by CL_Shutdown.
struct clientStatic_t {
  connState_t state;
  int keyCatchers;
  int purgeRendererCache;
  char servername[MAX_OSPATH];
  int rendererStarted, soundStarted, soundRegistered, uiStarted, cgameStarted;
  int framecount;
  int realFrametime;
  int realtime;
  int frametime;
  glconfig_t glconfig;  // filled by the renderer's begin-registration
  // the console's shaders, registered with the renderer
  qhandle_t charSetShader, whiteShader, consoleShader, consoleShader2;
  // download names (downloads set them)
  char downloadName[MAX_OSPATH];
  char downloadTempName[MAX_OSPATH];
  char originalDownloadName[MAX_QPATH];
  int downloadRestart;
  int wwwDlDisconnected;
  // server browser
  int numlocalservers;
  serverInfo_t localServers[MAX_OTHER_SERVERS];
  int numglobalservers;  // -1: the next master answer starts a new list
  serverInfo_t globalServers[MAX_GLOBAL_SERVERS];
  int numGlobalServerAddresses;
  serverAddress_t globalServerAddresses[MAX_GLOBAL_SERVERS];
  int numfavoriteservers;
  serverInfo_t favoriteServers[MAX_OTHER_SERVERS];
  int pingUpdateSource;  // AS_LOCAL, AS_GLOBAL or AS_FAVORITES
  int masterNum;
  netadr_t masterAddress;  // the master asked last; only its answers count
  // message of the day and the update contact
  netadr_t motdServer;
  char motdChallenge[MAX_INFO_STRING];
  char motdInfo[MAX_INFO_STRING];
  char autoupdateServerNames[MAX_UPDATE_SERVERS][64];
  netadr_t autoupdateServer;
  int autoupdateServerTried[MAX_UPDATE_SERVERS];
  int autoupdateFirstServer, autoupdateCurrentServer;
  int autoupdateChecked;     // the check has run (cleared by ui_restart, vid_restart)
  int autoupdateConnection;  // this connection fetches the update files
  char pendingUpdateFiles[64];
  char updateInfoString[MAX_INFO_STRING];
};

extern clientStatic_t cls;
extern clientConnection_t clc;
extern clientActive_t cl;

// Client cvars (registered by CL_Init and CL_InitInput).
extern cvar_t *cl_timeout, *cl_avidemo, *cl_forceavidemo, *cl_shownet, *cl_shownuments,
    *cl_showSend, *cl_nodelta, *cl_maxpackets, *cl_packetdup, *cl_debugMove, *cl_run,
    *cl_yawspeed, *cl_pitchspeed, *cl_anglespeedkey, *cl_sensitivity, *cl_mouseAccel,
    *cl_freelook, *cl_showmouserate, *m_pitch, *m_yaw, *m_forward, *m_side, *m_filter,
    *cl_bypassMouseInput, *cl_doubletapdelay, *cg_recoilPitch, *cl_autorecord, *cl_timegraph,
    *cl_noprint;

// ------------------------------------------------------ cl_main.cpp
void CL_Connect_f(void);
void CL_Reconnect_f(void);
void CL_Disconnect_f(void);
void CL_ForwardToServer_f(void);
void CL_CheckForResend(void);
void CL_CheckTimeout(void);
void CL_ClearState(void);
// The pure-server flag of the last system info, cleared by a disconnect.
extern int cl_connectedToPureServer;

// ------------------------------------------------------ cl_oob.cpp
void CL_ConnectionlessPacket(netadr_t from, msg_t *msg);

// ------------------------------------------------------ cl_netchan.cpp
void CL_Netchan_Transmit(netchan_t *chan, msg_t *msg);
void CL_Netchan_TransmitNextFragment(netchan_t *chan);
int CL_Netchan_Process(netchan_t *chan, msg_t *msg);

// ------------------------------------------------------ cl_parse.cpp
void CL_ParseServerMessage(msg_t *msg);
void CL_ParseGamestate(msg_t *msg);
void CL_ConfigstringModified(void);
const char *CL_ConfigString(int index);

// ------------------------------------------------------ cl_sysinfo.cpp
void CL_SystemInfoChanged(void);
// 1 when a server's system info may set the cvar to the value (cheats: the
// info's sv_cheats).
int CL_SystemInfoMaySet(const char *name, const char *value, int cheats);

// ------------------------------------------------------ cl_snapshot.cpp
void CL_ParseSnapshot(msg_t *msg);
void CL_ParsePacketEntities(msg_t *msg, const clSnapshot_t *oldframe, clSnapshot_t *newframe);
void CL_DeltaEntity(msg_t *msg, clSnapshot_t *frame, int newnum, const entityState_t *old,
                    int unchanged);
int CL_UpdatePlayerVisibility(const entityState_t *es);

// ------------------------------------------------------ cl_input.cpp
void CL_InitInput(void);
void IN_ButtonPress(int button);
void IN_ButtonRelease(int button);
float CL_KeyDownFraction(int button);
void CL_ClearButtons(void);
// Milliseconds of the current command frame (never 0 once a command is built).
int CL_FrameMsec(void);

// ------------------------------------------------------ cl_usercmd.cpp
usercmd_t CL_BuildUserCmd(void);

// ------------------------------------------------------ cl_send.cpp
void CL_SendUserCmds(void);
void CL_WriteCmdPacket(void);
void CL_AddReliableCommand(const char *text);

// ------------------------------------------------------ cl_pure.cpp
void CL_SendPureChecksums(void);

// ------------------------------------------------------ cl_ref.cpp
// The renderer's export table; all null while no renderer is loaded.
extern refexport_t re;
int CL_RendererLoaded(void);
void CL_InitRef(void);
void CL_ShutdownRef(int destroyWindow);
void CL_RefPrintf(int level, const char *fmt, ...) PRINTF_LIKE(2, 3);
void *CL_RefMalloc(int size);
void CL_RefTagFree(void);
int CL_ScaledMilliseconds(void);

// ------------------------------------------------------ cl_init.cpp
void CL_Vid_Restart_f(void);
void CL_Snd_Restart_f(void);

// ------------------------------------------------------ cl_cache.cpp
void CL_Cache_StartGather_f(void);
void CL_Cache_UsedFile_f(void);
void CL_Cache_SetIndex_f(void);
void CL_Cache_MapChange_f(void);
void CL_Cache_EndGather_f(void);

// ------------------------------------------------------ cl_cmds.cpp
void CL_RegisterCommands(void);
void CL_RemoveCommands(void);

// ------------------------------------------------------ cl_cgame.cpp
// The client-game module; null while none is loaded.
extern vm_t *cgvm;
void CL_InitCGame(void);
void CL_ShutdownCGame(void);
int CL_CGameLoaded(void);
int CL_CGameCheckKeyExec(int key);
void CL_CGameRendering(int stereoView);
void CL_CGameBinaryMessageReceived(const byte *data, int length, int serverTime);
void CL_CGameMouseEvent(int dx, int dy);

// ------------------------------------------------------ cl_cgame_syscalls.cpp
intptr_t CL_CGameSystemCalls(intptr_t *args);
// A module's buffer size (1 and up) or length (0 and up); anything else is a
// drop error naming the module and call.
int CL_ModuleBufferSize(intptr_t size, const char *module, int callNumber);
int CL_ModuleLength(intptr_t length, const char *module, int callNumber);

// ------------------------------------------------------ cl_servercmd.cpp
// 1 when the client game should act on the command too.
int CL_GetServerCommand(int serverCommandNumber);

// ------------------------------------------------------ cl_hunkusage.cpp
void CL_UpdateHunkUsage(void);
// The bytes the map used last time, -1 when unknown.
int CL_ExpectedHunkUsage(const char *mapname);

// ------------------------------------------------------ cl_cgtime.cpp
void CL_SetCGameTime(void);
void CL_FirstSnapshot(void);

// ------------------------------------------------------ cl_ui.cpp, cl_ui_syscalls.cpp
// The user-interface module; null while none is loaded.
extern vm_t *uivm;
int CL_UICheckKeyExec(int key);
intptr_t CL_UISystemCalls(intptr_t *args);

// ------------------------------------------------------ cl_servers.cpp
// The list of a source (AS_*) with its capacity and count; null otherwise.
serverInfo_t *CL_ServerList(int source, int *capacity, int **count);
// A fresh record for the address; its visible flag stays.
void CL_InitServerInfo(serverInfo_t *server, netadr_t adr);
// Every record of the three lists with the address takes the ping and, when
// given, the info's fields.
void CL_SetServerInfoByAddress(netadr_t from, const char *info, int ping);
void CL_SendGetinfo(netadr_t to);
// A configured host name; one without a port gets the service's port.
int CL_ResolveHost(const char *name, int port, netadr_t *adr);
int CL_ServerListCount(int source);
void CL_ServerListAddress(int source, int n, char *buffer, int size);
void CL_GetServerInfoString(int source, int n, char *buffer, int size);
void CL_ServerListSetVisible(int source, int n, int visible);
void CL_ServerListResetPings(int source);
void CL_LoadServerCache(void);
void CL_SaveServerCache(void);
int CL_ServerListAdd(int source, const char *name, const char *address);
void CL_ServerListRemove(int source, const char *address);
int CL_ServerListPing(int source, int n);
int CL_ServerListVisible(int source, int n);
int CL_CompareServers(int source, int sortKey, int direction, int first, int second);
int CL_ServerListIsFavorite(int source, int n);
void CL_LocalServers_f(void);
void CL_GlobalServers_f(void);
void CL_ServerInfoPacket(netadr_t from, msg_t *msg);
void CL_ServersResponsePacket(netadr_t from, msg_t *msg);

// ------------------------------------------------------ cl_ping.cpp
// 1 when a ping slot waited for the sender's info answer (and took it).
int CL_PingAnswered(netadr_t from, const char *info);
int CL_UpdateVisiblePings(int source);
int CL_GetPingQueueCount(void);
void CL_ClearPing(int n);
void CL_GetPing(int n, char *buffer, int size, int *pingTime);
void CL_GetPingInfo(int n, char *buffer, int size);
void CL_Ping_f(void);

// ------------------------------------------------------ cl_status.cpp
int CL_ServerStatus(const char *address, char *buffer, int size);
void CL_ServerStatus_f(void);
void CL_ServerStatusResponse(netadr_t from, msg_t *msg);
int CL_GetInfoTextLine(int n, char *buffer);

// ------------------------------------------------------ cl_update.cpp
void CL_RequestMotd(void);
void CL_MotdPacket(netadr_t from);
void CL_CheckAutoUpdate(void);
void CL_UpdateInfoPacket(netadr_t from);
void CL_GetAutoUpdate(void);
void CL_OpenURL(const char *address);
int CL_IsUpdateServerAddress(netadr_t adr);
void CL_NoteAutoUpdateConnection(void);
// The five update-server names from cl_updateServer (start-up).
void CL_SetUpdateServerNames(void);
void CL_ClearAutoUpdateCheck(void);
void CL_ClearUpdateInfoString(void);
const char *CL_UpdateInfoString(void);

// ------------------------------------------------------ cl_demo.cpp
void CL_StopRecord_f(void);
void CL_Record_f(void);
void CL_PlayDemo_f(void);
void CL_BeginDemoRecording(const char *path);
void CL_WriteDemoMessage(msg_t *msg, int headerBytes);
void CL_ReadDemoMessage(void);
void CL_NextDemo(void);

// ------------------------------------------------------ cl_download.cpp, cl_http.cpp
void CL_InitDownloads(void);
void CL_NextDownload(void);
void CL_DownloadsComplete(void);
void CL_ParseDownload(msg_t *msg);
void CL_DownloadStep(void);  // the HTTP step of the client frame
void CL_StopDownloads(void);
enum dlStatus_t { DL_CONTINUE = 0, DL_DONE = 1, DL_FAILED = 2 };
// Starts an HTTP request into the OS path; expectedSize (when above 0) is
// the most it may bring and what it must bring to count as complete.
int DL_BeginDownload(const char *localName, const char *remoteName, int64_t expectedSize);
// A failed request leaves no file behind.
dlStatus_t DL_DownloadLoop(void);
int DL_RequestActive(void);
void DL_Shutdown(void);

// ------------------------------------------------------ cl_wav.cpp
void CL_WavRecord_f(void);
void CL_WavStopRecord_f(void);
// name null or empty: the first free "wav%04i"
void CL_StartWaveRecordingNamed(const char *name);
void CL_CloseWaveFile(void);
void CL_StopWaveRecording(void);
// 16-bit stereo frames of the mixer's 24.8 pairs, clamped.
void CL_WaveFrames(const sndPaintPair_t *in, int n, int16_t *out);
// The 44-byte header; dataBytes 0 leaves both sizes 0.
void CL_WriteWaveHeader(byte *header, int rate, int dataBytes);

// ---------------- keys, menus, console, screen and translations
// keys
int Key_GetCatcher(void);
void Key_SetCatcher(int catchers);
int Key_IsDown(int key);
int Key_GetKeyForBinding(const char *binding);
int Key_GetOverstrikeMode(void);
void Key_SetOverstrikeMode(int on);
void Key_GetBindingBuf(int key, char *buffer, int size);
void Key_SetBinding(int key, const char *binding);
void Key_KeynumToStringBuf(int key, char *buffer, int size);
void Key_GetKeysForBinding(const char *binding, int *first, int *second);
void Key_ClearStates(void);
// user interface
void CL_InitUI(void);
void CL_ShutdownUI(void);
int CL_UILoaded(void);
void CL_UISetActiveMenu(int menu);
void CL_UIMouseEvent(int dx, int dy);
// console, keys, screen (client/cl_console.h, cl_keys.h, cl_scr.h hold the rest)
void Con_Init(void);
void Con_Close(void);
void Con_RunConsole(void);
void Con_ClearNotify(void);
void Con_SetInputWidth(int chars);
int Key_AnyDown(void);
void SCR_Init(void);
void SCR_UpdateScreen(void);
void SCR_DebugGraph(float value, int color);
// translations (cinematics: client/cl_cin.h)
// The translation of text into buffer (CG_TRANSLATED_CHARS).
void CL_TranslateString(const char *text, char *buffer);
void CL_SaveTranslations_f(void);
void CL_SaveNewTranslations_f(void);
void CL_LoadTranslations_f(void);
