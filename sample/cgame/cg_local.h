// The stand-in client game: the engine calls it uses.
#pragma once

#include "interfaces/cgame_api.h"
#include "interfaces/module_abi.h"
#include "interfaces/ref_glconfig.h"
#include "interfaces/ref_scene.h"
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
qhandle_t CgSys_RegisterModel(const char *name);
qhandle_t CgSys_RegisterSkin(const char *name);
void CgSys_AddRefEntity(const refEntity_t *entity);
int CgSys_LerpTag(orientation_t *tag, const refEntity_t *entity, const char *tagName, int startIndex);
void CgSys_RenderScene(const refView_t *view);
void CgSys_GetGlconfig(glconfig_t *config);

// cg_players.cpp
void Cg_RegisterPlayerModels(void);
void Cg_AddPlayers(const snapshot_t *snap);
void Cg_RenderView(const snapshot_t *snap, int width, int height);
