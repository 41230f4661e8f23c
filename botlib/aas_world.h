// The area world record: the loaded area file's arrays, the entity records
// and their area links, and the lifecycle state the start of frame drives.
#pragma once

#include "botlib/aas_file.h"

struct AASLink {
  int entnum;
  int areanum;
  AASLink *next_ent, *prev_ent;    // the area's entity list (next_ent links the free list)
  AASLink *next_area, *prev_area;  // the entity's area list
};

// What bots may know of an entity; 140 bytes.
struct AASEntityInfo {
  int32_t valid;
  int32_t type;
  int32_t flags;
  float ltime;
  float update_time;
  int32_t number;
  float origin[3];
  float angles[3];
  float old_origin[3];
  float lastvisorigin[3];
  float mins[3];
  float maxs[3];
  int32_t groundent;
  int32_t solid;
  int32_t modelindex;
  int32_t modelindex2;
  int32_t frame;
  int32_t event;
  int32_t eventParm;
  int32_t powerups;
  int32_t weapon;
  int32_t legsAnim;
  int32_t torsoAnim;
};
static_assert(sizeof(AASEntityInfo) == 140, "AASEntityInfo layout");

struct AASEntity {
  AASEntityInfo i;
  AASLink *areas;  // the entity's area links
};

struct AASWorld {
  int loaded;
  int initialized;
  int savefile;
  int bspchecksum;
  float time;
  int numframes;
  char filename[64];
  char mapname[64];

  int numbboxes;
  AASBBox *bboxes;
  int numvertexes;
  AASVertex *vertexes;
  int numplanes;
  AASPlane *planes;
  int numedges;
  AASEdge *edges;
  int edgeindexsize;
  int32_t *edgeindex;
  int numfaces;
  AASFace *faces;
  int faceindexsize;
  int32_t *faceindex;
  int numareas;
  AASArea *areas;
  int numareasettings;
  AASAreaSettings *areasettings;
  int reachabilitysize;
  AASReachability *reachability;
  int numnodes;
  AASNode *nodes;
  int numportals;
  AASPortal *portals;
  int portalindexsize;
  int32_t *portalindex;
  int numclusters;
  AASCluster *clusters;

  int reachabilityareas;  // next area of the reachability computation
  int zonelumps;          // bit per lump whose array the library allocated from the zone

  AASLink *linkheap;
  int linkheapsize;
  AASLink *freelinks;
  AASLink **arealinkedentities;

  int maxentities, maxclients;
  AASEntity *entities;
};

extern AASWorld aasworlds[1];
extern AASWorld *aasworld;          // the current world
extern AASWorld *defaultaasworld;   // always world 0

// Formats into 1024 bytes and prints with type 4.
void AAS_Error(const char *fmt, ...);

int AAS_Setup(void);
int AAS_LoadMap(const char *mapName);
int AAS_StartFrame(float time);
void AAS_Shutdown(void);
int AAS_Initialized(void);
int AAS_Loaded(void);
float AAS_Time(void);
void AAS_SetCurrentWorld(int index);

// Replaces a lump's array by a zone block the library made itself (the old
// array is freed when it too was the library's); the count is set.
void AAS_ReplaceLump(int lump, void *data, int count);
