// The stand-in menus: their state and the engine calls they use.
#pragma once

#include "interfaces/keys.h"
#include "interfaces/module_abi.h"
#include "interfaces/ui_api.h"

void UiSys_Print(const char *text);
void UiSys_ExecText(const char *text);  // appended to the command buffer
int UiSys_Argc(void);
void UiSys_Argv(int n, char *buffer, int size);
int UiSys_GetCatcher(void);
void UiSys_SetCatcher(int catchers);
void UiSys_DrawBox(float x, float y, float w, float h);
void UiSys_GetClientState(uiClientState_t *state);
int UiSys_ServerCount(int source);
