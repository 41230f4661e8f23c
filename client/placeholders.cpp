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

// ------------------------------------------------ translations
// placeholder until translations are built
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

// placeholder until the screen is built: the bot library's debug polygons are not drawn
void BotImport_DrawPolygon(int, int, float *) {}
