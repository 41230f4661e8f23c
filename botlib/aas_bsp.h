// The map's entity list as key/value pairs, and the thin wrappers over the
// engine's collision and visibility services.
#pragma once

#include "interfaces/botlib_api.h"

// Callers load the entities once per map, walk them by number from 1 up, and ask for values by
// key, while the trace functions need no loaded entities.
enum { AAS_MAX_BSPENTITIES = 4096 };

int AAS_LoadBSPFile(void);
void AAS_DumpBSPData(void);
// Takes 0 to begin and returns 0 at the end.
int AAS_NextBSPEntity(int ent);
// The getters return 0 and a cleared result when the key is missing.
int AAS_ValueForBSPEntityKey(int ent, const char *key, char *value, int size);
int AAS_VectorForBSPEntityKey(int ent, const char *key, float *v);
int AAS_FloatForBSPEntityKey(int ent, const char *key, float *value);
int AAS_IntForBSPEntityKey(int ent, const char *key, int *value);

int AAS_PointContents(const float *point);
BotTrace AAS_Trace(const float *start, const float *mins, const float *maxs, const float *end,
                   int passEntity, int contentMask);
// Updates *trace and returns 1 only for a nearer hit.
int AAS_EntityCollision(int ent, const float *start, const float *mins, const float *maxs,
                        const float *end, int contentMask, BotTrace *trace);
int AAS_inPVS(const float *p1, const float *p2);
void AAS_BSPModelMinsMaxsOrigin(int model, const float *angles, float *mins, float *maxs,
                                float *origin);
