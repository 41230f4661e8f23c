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

// ------------------------------------------------ console, keys, screen
// placeholder until the console, keys and screen are built
void Con_Init(void) {}
void Con_Close(void) {}
void Con_RunConsole(void) {}
void Con_ClearNotify(void) {}
void Con_SetInputWidth(int) {}
void CL_ConsolePrint(const char *) {}
void CL_InitKeyCommands(void) {}
void CL_KeyEvent(int, int, unsigned) {}
void CL_CharEvent(int) {}
int key_consoleToggled;
int Key_GetCatcher(void) { return cls.keyCatchers; }
// a set console bit is kept
void Key_SetCatcher(int catchers) {
  cls.keyCatchers = catchers | (cls.keyCatchers & KEYCATCH_CONSOLE);
}
int Key_IsDown(int) { return 0; }
int Key_GetKeyForBinding(const char *) { return -1; }
static int key_overstrike;
int Key_GetOverstrikeMode(void) { return key_overstrike; }
void Key_SetOverstrikeMode(int on) { key_overstrike = on; }
void Key_GetBindingBuf(int, char *buffer, int size) { Xs_strncpyz(buffer, "", size); }
void Key_SetBinding(int, const char *) {}
void Key_KeynumToStringBuf(int, char *buffer, int size) { Xs_strncpyz(buffer, "", size); }
void Key_GetKeysForBinding(const char *, int *first, int *second) { *first = *second = -1; }
void Key_ClearStates(void) {}
int Key_AnyDown(void) { return 0; }
void Key_WriteBindings(int f) { (void)f; }
void SCR_Init(void) {}
// the modules draw; the screen's own layers come with the screen
void SCR_UpdateScreen(void) {
  if (cls.state == CLS_ACTIVE) CL_CGameRendering(0);
  if (uivm) VM_Call(uivm, UI_REFRESH, cls.realtime);
}
void SCR_DebugGraph(float) {}
void SCR_AdjustFrom640(float *, float *, float *, float *) {}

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

// ------------------------------------------------ WAV, translations
// placeholder until WAV capture and translations are built
void CL_WavRecord_f(void) {}
void CL_WavStopRecord_f(void) {}
void CL_StopWaveRecording(void) {}
void CL_LoadTranslations(void) {}
void CL_SaveTranslations_f(void) {}
void CL_SaveNewTranslations_f(void) {}
void CL_LoadTranslations_f(void) {}
// the text unchanged
char *CL_TranslateStringBuf(const char *text) {
  static char buf[1024];
  Xs_strncpyz(buf, text, sizeof(buf));
  return buf;
}

void CL_TranslateString(const char *text, char *buffer) {
  Xs_strncpyz(buffer, text, CG_TRANSLATED_CHARS);
}

// placeholder until the wav capture is built
void CL_WriteWavePacket(void) {}
// placeholder until the screen is built: the bot library's debug polygons are not drawn
void BotImport_DrawPolygon(int, int, float *) {}
