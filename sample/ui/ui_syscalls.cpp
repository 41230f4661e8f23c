// The engine's system-call entry and the menus' wrappers around it.
#include "ui_local.h"

static dllSyscall_t syscallEntry;

MODULE_EXPORT void dllEntry(dllSyscall_t entry) { syscallEntry = entry; }

static intptr_t Word(const void *p) { return reinterpret_cast<intptr_t>(p); }

void UiSys_Print(const char *text) { syscallEntry(UIS_PRINT, Word(text)); }

void UiSys_ExecText(const char *text) { syscallEntry(UIS_EXEC_TEXT, (intptr_t)2, Word(text)); }

int UiSys_Argc(void) { return (int)syscallEntry(UIS_ARGC); }

void UiSys_Argv(int n, char *buffer, int size) {
  syscallEntry(UIS_ARGV, (intptr_t)n, Word(buffer), (intptr_t)size);
}

int UiSys_GetCatcher(void) { return (int)syscallEntry(UIS_KEY_GET_CATCHER); }

void UiSys_SetCatcher(int catchers) { syscallEntry(UIS_KEY_SET_CATCHER, (intptr_t)catchers); }

void UiSys_DrawBox(float x, float y, float w, float h) {
  syscallEntry(UIS_R_STRETCH_PIC, VM_FloatToWord(x), VM_FloatToWord(y), VM_FloatToWord(w),
               VM_FloatToWord(h), VM_FloatToWord(0), VM_FloatToWord(0), VM_FloatToWord(1),
               VM_FloatToWord(1), (intptr_t)0);
}

void UiSys_GetClientState(uiClientState_t *state) { syscallEntry(UIS_GET_CLIENT_STATE, Word(state)); }

int UiSys_ServerCount(int source) { return (int)syscallEntry(UIS_SERVER_COUNT, (intptr_t)source); }
