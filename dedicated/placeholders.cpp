// Stand-ins for functions of subsystems that are not built yet.
#include "core/net.h"

// placeholder until the dedicated server's client stand-ins are built
void CL_ShutdownCGame(void) {}
void CL_ShutdownUI(void) {}
void CIN_StopAllCinematics(void) {}

// placeholder until the dedicated server's client stand-ins are built
int CL_CGameConsoleCommand(void) { return 0; }
int CL_UIConsoleCommand(void) { return 0; }
void CL_ForwardCommandToServer(const char *) {}
char *CL_TranslateStringBuf(const char *text) { return const_cast<char *>(text); }
void Key_WriteBindings(int) {}

// The dedicated program: client links its own value.
extern const bool com_dedicatedBuild = true;

// placeholder until the dedicated server's client stand-ins are built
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

// placeholder until the dedicated server's client stand-ins are built
int CL_RedirectBadChecksum(const char *) { return 0; }

// placeholder until the dedicated server's sound and key stand-ins are built
void SNDDMA_Activate(int) {}
int Key_GetCatcher(void) { return 0; }

// placeholder until the dedicated server's client stand-ins are built
int cl_connectedToPureServer;
