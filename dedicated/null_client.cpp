// The client's entry points in dedserver: no client, no key bindings, no
// cinematics. Each call the shared code makes does nothing or answers 0.
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/hunk_local.h"
#include "core/net.h"
#include "dedicated/dedicated.h"
#include "platform/sys_dll.h"

// Start-up, shutdown and the frame.
void CL_InitKeyCommands(void) {}
void CL_Shutdown(void) {}
void CL_ShutdownCGame(void) {}
void CL_ShutdownUI(void) {}
void CL_ShutdownAll(void) {}
void CL_StartHunkUsers(void) {}
void CL_Frame(int) {}
void CIN_StopAllCinematics(void) {}

// Connection: nothing to disconnect, reconnect, flush or update.
void CL_Disconnect(int) {}
void CL_MapLoading(void) {}
void CL_FlushMemory(void) {}
int CL_ResolveAutoUpdateServer(void) { return 0; }
void CL_GetAutoUpdate(void) {}
int CL_RedirectBadChecksum(const char *) { return 0; }
// No client game to ask for a tag the server's table lacks.
int CL_CGameGetTag(int, const char *, float *) { return 0; }
// Never connected to a pure server: modules load without the pure check.
int cl_connectedToPureServer;

// Events: keys, characters, mouse, joystick and client-bound packets are
// dropped.
void CL_KeyEvent(int, int, unsigned) {}
void CL_CharEvent(int) {}
void CL_MouseEvent(int, int, int) {}
void CL_JoystickEvent(int, int, int) {}
void CL_PacketEvent(netadr_t, msg_t *) {}
int key_consoleToggled;
int Key_GetCatcher(void) { return 0; }

// Console: printed text has no client console to reach; commands nobody
// takes are ignored without a message; configuration files hold no binds.
void CL_ConsolePrint(const char *) {}
int CL_CGameConsoleCommand(void) { return 0; }
int CL_UIConsoleCommand(void) { return 0; }
void CL_ForwardCommandToServer(const char *) {}
void Key_WriteBindings(fileHandle_t) {}

// There is no translation table: texts are printed as they are.
char *CL_TranslateStringBuf(const char *text) { return const_cast<char *>(text); }

// The client's start-up, reached only when dedicated is forced to 0.
void CL_Init(void) {
  Cvar_Get("cl_shownet", "0", CVF_TEMP);
  Cvar_Get("cl_language", "0", CVF_ARCHIVE);
}

void BotImport_DrawPolygon(int, int, float *) { Com_DevPrint("BotImport_DrawPolygon stub\n"); }
