// The engine's system-call entry and the menus' wrappers around it.
#include "ui_local.h"

#include "interfaces/ref_glconfig.h"

// Every wrapper here turns its arguments into pointer-sized words and passes them, after a call
// number, through one stored function pointer. dllEntry stores that pointer, so it has to run
// before any wrapper is used. Results come back as a word and are narrowed to the caller's type,
// while strings and structs are written into memory the caller supplies.
static dllSyscall_t syscallEntry;

MODULE_EXPORT void dllEntry(dllSyscall_t entry) { syscallEntry = entry; }

static intptr_t Word(const void *p) { return reinterpret_cast<intptr_t>(p); }

void UiSys_Print(const char *text) { syscallEntry(UIS_PRINT, Word(text)); }

// The literal is cast because a bare 2 would travel through the variadic call as an int, which can
// be narrower than a word.
void UiSys_ExecText(const char *text) { syscallEntry(UIS_EXEC_TEXT, (intptr_t)2, Word(text)); }

int UiSys_Argc(void) { return (int)syscallEntry(UIS_ARGC); }

void UiSys_Argv(int n, char *buffer, int size) {
  syscallEntry(UIS_ARGV, (intptr_t)n, Word(buffer), (intptr_t)size);
}

void UiSys_CvarString(const char *name, char *buffer, int size) {
  syscallEntry(UIS_CVAR_STRING, Word(name), Word(buffer), (intptr_t)size);
}

void UiSys_CvarSet(const char *name, const char *value) {
  syscallEntry(UIS_CVAR_SET, Word(name), Word(value));
}

int UiSys_GetCatcher(void) { return (int)syscallEntry(UIS_KEY_GET_CATCHER); }

// Takes the full mask, so Ui_Open reads the current one first and changes only its own bit.
void UiSys_SetCatcher(int catchers) { syscallEntry(UIS_KEY_SET_CATCHER, (intptr_t)catchers); }

qhandle_t UiSys_RegisterShaderNoMip(const char *name) {
  return (qhandle_t)syscallEntry(UIS_R_REGISTER_SHADER_NOMIP, Word(name));
}

void UiSys_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                      qhandle_t shader) {
  // Floats go through VM_FloatToWord because a plain integer cast would cut a coordinate such as
  // 0.5 to 0.
  syscallEntry(UIS_R_STRETCH_PIC, VM_FloatToWord(x), VM_FloatToWord(y), VM_FloatToWord(w),
               VM_FloatToWord(h), VM_FloatToWord(s1), VM_FloatToWord(t1), VM_FloatToWord(s2),
               VM_FloatToWord(t2), (intptr_t)shader);
}

void UiSys_SetColor(const float *rgba) { syscallEntry(UIS_R_SET_COLOR, Word(rgba)); }

void UiSys_WindowSize(int *width, int *height) {
  static glconfig_t config;  // 7 KB: kept off the stack
  syscallEntry(UIS_GET_GLCONFIG, Word(&config));
  *width = config.vidWidth;
  *height = config.vidHeight;
}

void UiSys_GetClientState(uiClientState_t *state) { syscallEntry(UIS_GET_CLIENT_STATE, Word(state)); }

int UiSys_ServerCount(int source) { return (int)syscallEntry(UIS_SERVER_COUNT, (intptr_t)source); }

void UiSys_ServerAddress(int source, int n, char *buffer, int size) {
  syscallEntry(UIS_SERVER_ADDRESS, (intptr_t)source, (intptr_t)n, Word(buffer), (intptr_t)size);
}

void UiSys_ServerInfo(int source, int n, char *buffer, int size) {
  syscallEntry(UIS_SERVER_INFO, (intptr_t)source, (intptr_t)n, Word(buffer), (intptr_t)size);
}

// Ui_DrawServers passes -1 as n to mark the entire list, and does so before
// UiSys_UpdateVisiblePings.
void UiSys_ServerSetVisible(int source, int n, int visible) {
  syscallEntry(UIS_SERVER_SET_VISIBLE, (intptr_t)source, (intptr_t)n, (intptr_t)visible);
}

int UiSys_UpdateVisiblePings(int source) {
  return (int)syscallEntry(UIS_UPDATE_VISIBLE_PINGS, (intptr_t)source);
}
