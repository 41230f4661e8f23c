// The stand-in client game: the engine calls it uses.
#pragma once

#include "interfaces/cgame_api.h"
#include "interfaces/module_abi.h"
#include "interfaces/ref_glconfig.h"
#include "interfaces/ref_scene.h"
#include "interfaces/trace.h"

// What the stand-in server game puts where: entity kinds, the health stat,
// and the config strings that name the sounds entities loop (index n of an
// entity's loopSound is config string CFG_SOUNDS + n).
enum { ENTKIND_PLAYER = 1 };
enum { STAT_HEALTH = 0 };
enum { CFG_SOUNDS = 256, GAME_SOUNDS = 64 };

void CgSys_Print(const char *text);
int CgSys_Milliseconds(void);
void CgSys_Argv(int n, char *buffer, int size);
void CgSys_RegisterCvar(vmCvar_t *cvar, const char *name, const char *value, int flags);
void CgSys_UpdateCvar(vmCvar_t *cvar);
// Weapon and mouse sensitivity factor the engine puts into every user command.
void CgSys_SetUserCmdValue(int weapon, float sensitivity);
void CgSys_CurrentSnapshotNumber(int *number, int *serverTime);
int CgSys_GetSnapshot(int number, snapshot_t *snapshot);
int CgSys_GetServerCommand(int number);
int CgSys_CurrentCmdNumber(void);
int CgSys_GetUserCmd(int number, usercmd_t *cmd);
void CgSys_BoxTrace(trace_t *result, const float *start, const float *end, const float *mins,
                    const float *maxs, int mask);
void CgSys_ClearScene(void);
void CgSys_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                      qhandle_t shader);
void CgSys_SetColor(const float *rgba);  // null: white
void CgSys_GetGameState(gameState_t *state);
void CgSys_LoadMap(const char *name);
void CgSys_LoadWorldMap(const char *name);
int CgSys_NumInlineModels(void);
void CgSys_ModelBounds(qhandle_t model, float *mins, float *maxs);
int CgSys_FileExists(const char *name);
qhandle_t CgSys_RegisterModel(const char *name);
qhandle_t CgSys_RegisterShader(const char *name);
qhandle_t CgSys_RegisterSkin(const char *name);
void CgSys_AddRefEntity(const refEntity_t *entity);
int CgSys_LerpTag(orientation_t *tag, const refEntity_t *entity, const char *tagName, int startIndex);
void CgSys_RenderScene(const refView_t *view);
void CgSys_GetGlconfig(glconfig_t *config);
sfxHandle_t CgSys_RegisterSound(const char *name);
void CgSys_StartSound(const float *origin, int entityNum, int channel, sfxHandle_t sfx, int volume);
void CgSys_ClearLoopingSounds(void);
void CgSys_AddLoopingSound(const float *origin, sfxHandle_t sfx, int volume);
void CgSys_Respatialize(int entityNum, const float *origin, const vector3_t axis[3]);
void CgSys_StartBackgroundTrack(const char *intro, const char *loop);
void CgSys_StopBackgroundTrack(void);
void CgSys_FadeAllSounds(float volume, int ms);  // the sound system starts silent

// cg_main.cpp: a config string of the game state.
const char *Cg_ConfigString(int index);

// cg_players.cpp
void Cg_RegisterPlayerModels(void);
void Cg_AddPlayers(const snapshot_t *snap);
// The view axis (forward, left, up) of pitch, yaw and roll in degrees.
void Cg_AnglesToAxis(const float angles[3], vector3_t axis[3]);
// The player's view: with the world when one is loaded.
void Cg_RenderView(const snapshot_t *snap, int width, int height, int withWorld);

// cg_world.cpp: the map and the entities that carry its inline models.
int Cg_LoadMap(void);  // 1 when the map is there
void Cg_AddBrushEntities(const snapshot_t *snap);
// Centre of entity es: its origin, moved to the middle of its inline model.
void Cg_EntityCentre(const entityState_t *es, float out[3]);

// cg_servercmds.cpp: the server's texts ("chat", "tchat", "print") go to
// the console and to the notify lines at the top of the screen.
void Cg_ServerCommand(void);
void Cg_InitNotify(void);
void Cg_DrawNotify(void);

// cg_draw.cpp: the 2D over the view, in the 640x480 virtual screen.
void Cg_Init2D(int vidWidth, int vidHeight);
void Cg_DrawHud(int health);
// Drawn (and said once in the console) while the server acknowledges none
// of the user commands the ring still holds.
void Cg_DrawConnectionState(const snapshot_t *snap, int serverTime);
struct sample2d_t;
const sample2d_t *Cg_2D(void);

// cg_sounds.cpp
void Cg_RegisterSounds(void);
void Cg_StopSounds(void);
// Once per new snapshot: footsteps of the player's walk.
void Cg_PlayerSounds(const snapshot_t *snap);
// Every frame: the listener and the entities' looping sounds.
void Cg_FrameSounds(const snapshot_t *snap);
