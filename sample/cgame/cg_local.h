// The stand-in client game: the engine calls it uses.
#pragma once

#include "interfaces/cgame_api.h"
#include "interfaces/module_abi.h"
#include "interfaces/trace.h"

void CgSys_Print(const char *text);
void CgSys_CurrentSnapshotNumber(int *number, int *serverTime);
int CgSys_GetSnapshot(int number, snapshot_t *snapshot);
int CgSys_GetServerCommand(int number);
int CgSys_CurrentCmdNumber(void);
int CgSys_GetUserCmd(int number, usercmd_t *cmd);
void CgSys_BoxTrace(trace_t *result, const float *start, const float *end, const float *mins,
                    const float *maxs, int mask);
void CgSys_ClearScene(void);
void CgSys_DrawBox(float x, float y, float w, float h);
void CgSys_GetGameState(gameState_t *state);
void CgSys_LoadMap(const char *name);
int CgSys_FileExists(const char *name);
