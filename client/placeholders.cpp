// Stand-ins for functions of client parts that are not built yet.
#include "client/client.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/net.h"
#include "core/strings.h"
#include "core/vm.h"
#include "interfaces/ui_api.h"

// The client program: dedserver links its own value.
extern const bool com_dedicatedBuild = false;

// ------------------------------------------------ demos
// placeholder until demos are built: nothing is recorded or played
void CL_StopRecord_f(void) {}
void CL_Record_f(void) {}
void CL_PlayDemo_f(void) {}
void CL_BeginDemoRecording(const char *) {}
void CL_WriteDemoMessage(msg_t *, int) {}

// ------------------------------------------------ downloads
// placeholder until downloads are built: nothing is ever missing
void CL_InitDownloads(void) { CL_DownloadsComplete(); }
void CL_DownloadsComplete(void) {
  cls.state = CLS_LOADING;
  Com_EventLoop();  // loopback packets may change the state
  if (cls.state != CLS_LOADING) return;
  Cvar_ForceSet("r_uiFullScreen", "0");
  CL_FlushMemory();
  cls.cgameStarted = 1;
  CL_InitCGame();
  CL_SendPureChecksums();
  CL_WriteCmdPacket();
  CL_WriteCmdPacket();
  CL_WriteCmdPacket();
}
void CL_ParseDownload(msg_t *) {
  Com_RaiseError(ERRK_DROP, "CL_ParseDownload: downloads are not supported");
}
void CL_DownloadStep(void) {}
void CL_StopDownloads(void) {}
void DL_Shutdown(void) {}
int CL_RedirectBadChecksum(const char *) { return 0; }

// ------------------------------------------------ server lists, update contact
// placeholder until server lists and the update contact are built: replies
// are ignored
void CL_RequestMotd(void) {}
void CL_ServerInfoPacket(netadr_t, msg_t *) {}
void CL_ServerStatusResponse(netadr_t, msg_t *) {}
void CL_MotdPacket(netadr_t) {}
void CL_UpdateInfoPacket(netadr_t) {}
void CL_ServersResponsePacket(netadr_t, msg_t *) {}
int CL_IsUpdateServerAddress(netadr_t) { return 0; }
void CL_NoteAutoUpdateConnection(void) {}
void CL_ClearUpdateState(void) {}
int CL_ResolveAutoUpdateServer(void) { return 0; }
void CL_GetAutoUpdate(void) {}
// the lists stay empty until server lists are built
int CL_ServerListCount(int) { return 0; }
void CL_ServerListAddress(int, int, char *buffer, int size) { Xs_strncpyz(buffer, "", size); }
void CL_GetServerInfoString(int, int, char *buffer, int size) { Xs_strncpyz(buffer, "", size); }
void CL_ServerListSetVisible(int, int, int) {}
int CL_UpdateVisiblePings(int) { return 0; }
void CL_ServerListResetPings(int) {}
void CL_LoadServerCache(void) {}
void CL_SaveServerCache(void) {}
int CL_ServerListAdd(int, const char *, const char *) { return -1; }
void CL_ServerListRemove(int, const char *) {}
int CL_ServerStatus(const char *, char *buffer, int size) {
  Xs_strncpyz(buffer, "", size);
  return 0;
}
int CL_ServerListPing(int, int) { return -1; }
int CL_ServerListVisible(int, int) { return 0; }
int CL_CompareServers(int, int, int, int, int) { return 0; }
int CL_ServerListIsFavorite(int, int) { return 0; }
int CL_GetInfoTextLine(int, char *buffer) {
  buffer[0] = 0;
  return 0;
}
int CL_GetPingQueueCount(void) { return 0; }
void CL_ClearPing(int) {}
void CL_GetPing(int, char *buffer, int size, int *pingTime) {
  Xs_strncpyz(buffer, "", size);
  *pingTime = 0;
}
void CL_GetPingInfo(int, char *buffer, int size) { Xs_strncpyz(buffer, "", size); }
void CL_CheckAutoUpdate(void) {}
void CL_OpenURL(const char *) {}
const char *CL_UpdateInfoString(void) { return ""; }
void CL_LocalServers_f(void) {}
void CL_GlobalServers_f(void) {}
void CL_Ping_f(void) {}
void CL_ServerStatus_f(void) {}

// ------------------------------------------------ WAV
// placeholder until WAV capture is built
void CL_WavRecord_f(void) {}
void CL_WavStopRecord_f(void) {}
void CL_StopWaveRecording(void) {}

// placeholder until the wav capture is built
void CL_WriteWavePacket(void) {}
