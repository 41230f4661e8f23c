// Area waypoints and visibility rows, the route cache file that keeps them,
// the spot searches over them and the alternative route goals.
#pragma once

#include <cstdint>

struct AASVisibility {
  float (*waypoints)[3];  // per area; (0,0,0) for none
  uint8_t **rows;         // per area, run-length coded; null for none
  int *rowlengths;
  uint8_t *expanded;      // numareas bytes
  int expandedarea;       // area whose row is expanded, -1 none
  // search tables
  uint16_t *marks;
  uint8_t *verdicts;
  uint16_t *dangerdistance;
  int *list;
  int listcount;
  float lastattacktime;
  float lasthidetime;
  int hideexpansions;
};
extern AASVisibility aasvis;

// Alternative route goal; 24 bytes.
struct AlternativeRouteGoal {
  float origin[3];
  int32_t areanum;
  uint16_t starttraveltime;
  uint16_t goaltraveltime;
  uint16_t extratraveltime;
  uint16_t reserved;
};
static_assert(sizeof(AlternativeRouteGoal) == 24, "AlternativeRouteGoal layout");

void AAS_CreateVisibility(int waypointsOnly);
void AAS_FreeVisibility(void);
// Run-length codes a row of bytes as (value, count) pairs; the coded length.
int AAS_CompressVis(const uint8_t *row, int length, uint8_t *out);
// Expands a coded row of inlength bytes into numareas bytes of 0 and 1.
void DecompressVis(const uint8_t *in, int inlength, int numareas, uint8_t *out);
int AAS_AreaVisible(int areanum, int otherareanum);
int AAS_AreaHasVisibility(int areanum);

int AAS_ReadRouteCache(void);
void AAS_WriteRouteCache(void);
// The route cache file from its bytes; 1 when it matched the world and was
// installed. Every field is checked before anything is installed.
int AAS_ParseRouteCache(const uint8_t *data, int length);

int AAS_ListVisibleAreasInRange(const float *origin, int areanum, float maxdist, int travelflags,
                                float (*target)[3], int maxtargets);
int AAS_NearestAreaAwayFromPoint(const float *origin, int areanum, const float *point, float unused,
                                 float mindist, int travelflags);
int AAS_RetreatFromDangerAreas(const int *dangerareas, int numdangerareas, const float *origin, int areanum,
                               int unused1, int unused2, float mindist, float safedist, int travelflags);
void AAS_DangerDistanceFlood(const int *dangerareas, int numdangerareas, int maxdist, int unvisited);
int AAS_FindAttackSpot(int srcnum, int rangenum, int enemynum, float rangedist, int travelflags,
                       float *outgoal);
int AAS_NearestHideArea(int srcnum, const float *origin, int areanum, int enemynum, const float *enemyorigin,
                        int enemyareanum, int travelflags, float maxdist, const float *distpos);

void AAS_InitAlternativeRouting(void);
void AAS_ShutdownAlternativeRouting(void);
int AAS_AlternativeRouteGoals(const float *start, const float *goal, int travelflags,
                              AlternativeRouteGoal *altroutegoals, int maxaltroutegoals);
