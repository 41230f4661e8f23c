// Stand-ins for functions of subsystems that are not built yet.
#include "core/common.h"
#include "core/cvar.h"
#include "core/net.h"
#include "core/strings.h"
#include "interfaces/ref_api.h"
#include "platform/sys.h"

// placeholder until the client-game host is built
void CL_ShutdownCGame(void) {}

// placeholder until the user-interface host is built
void CL_ShutdownUI(void) {}

// placeholder until the client-game host is built
int CL_CGameConsoleCommand(void) { return 0; }

// placeholder until the user-interface host is built
int CL_UIConsoleCommand(void) { return 0; }

// placeholder until the client connection is built: reports the command
void CL_ForwardCommandToServer(const char *text) {
  char word[64];
  int n = 0;
  while (text[n] && text[n] != ' ' && n < 63) {
    word[n] = text[n];
    n++;
  }
  word[n] = 0;
  if (word[0] != '-') {
    Com_Print("Unknown command \"%s\"\n", word);
  }
}

// placeholder until translations are built: the text unchanged
char *CL_TranslateStringBuf(const char *text) {
  static char buf[1024];
  Xs_strncpyz(buf, text, sizeof(buf));
  return buf;
}

// placeholder until key bindings are built
void Key_WriteBindings(int f) { (void)f; }

// The client program: dedserver links its own value.
extern const bool com_dedicatedBuild = false;

// placeholder until the client is built (start-up, frame, connection, events)
void CL_InitKeyCommands(void) {}
void CL_Init(void) {}
void CL_Shutdown(void) {}
void CL_StartHunkUsers(void) {}
void CL_Disconnect(int) {}
void CL_FlushMemory(void) {}
void CL_Frame(int) {}
void CL_KeyEvent(int, int, unsigned) {}
void CL_CharEvent(int) {}
void CL_MouseEvent(int, int, int) {}
void CL_JoystickEvent(int, int, int) {}
void CL_PacketEvent(netadr_t, msg_t *) {}
void CL_ConsolePrint(const char *) {}
int CL_ResolveAutoUpdateServer(void) { return 0; }
void CL_GetAutoUpdate(void) {}
int key_consoleToggled;

// placeholder until key handling is built: no key catcher set
int Key_GetCatcher(void) { return 0; }

// placeholder until downloads are built: no archive came through a redirect
int CL_RedirectBadChecksum(const char *) { return 0; }

// placeholder until the client connection is built: the pure-server flag
int cl_connectedToPureServer;

// placeholder until the client's map loading is built
void CL_MapLoading(void) {}
void CL_ShutdownAll(void) {}

// placeholder until the client-game host is built: no tag found
int CL_CGameGetTag(int, const char *, float *) { return 0; }

// placeholder until the client connection is built: what the sound system
// reads of it (tests set the state and the frame counter)
int cl_soundState = 1;  // CLS_DISCONNECTED
int cl_soundFrame;
int CL_ConnectionState(void) { return cl_soundState; }

// placeholder until the client connection, console, user-interface host,
// screen and renderer hook-up are built: what the cinematic player needs
// (tests set the renderer table and its largest texture)
void CL_SetConnectionState(int state) { cl_soundState = state; }
int CL_ScaledMilliseconds(void) { return (int)(Sys_Milliseconds() * com_timescale->value); }
void Con_Close(void) {}
int CL_UILoaded(void) { return 0; }
void CL_UISetActiveMenu(int) {}
void SCR_AdjustFrom640(float *, float *, float *, float *) {}
const refexport_t *cl_cinRef;
int cl_cinMaxTexture;
const refexport_t *CL_RefExports(void) { return cl_cinRef; }
int CL_MaxTextureSize(void) { return cl_cinMaxTexture; }
int CL_FrameCount(void) { return cl_soundFrame; }

// placeholder until the wav capture is built
void CL_WriteWavePacket(void) {}
// placeholder until the screen is built: the bot library's debug polygons are not drawn
void BotImport_DrawPolygon(int, int, float *) {}
