// Entity links into areas: the fixed link heap and the per-area lists.
#pragma once

#include "botlib/aas_world.h"

enum { AAS_LINK_HEAP = 4096, AAS_WALK_STACK = 127 };

void AAS_InitLinkHeap(void);
void AAS_FreeLinkHeap(void);
void AAS_InitAASLinkedEntities(void);
// Empties the per-area lists in place: a restarted map takes no new blocks
// (the hunk is marked then).
void AAS_ClearAASLinkedEntities(void);
void AAS_FreeAreaEntityLists(void);
AASLink *AAS_LinkEntity(const float *absmins, const float *absmaxs, int entnum);
AASLink *AAS_LinkEntityPresenceBox(const float *absmins, const float *absmaxs, int entnum,
                                   int presencetype);
void AAS_UnlinkFromAreas(AASLink *areas);
int AAS_BBoxAreas(const float *absmins, const float *absmaxs, int *areas, int maxareas);
