// Clusters of areas joined by portal areas, built when the area file has
// none (or when rebuilding is forced).
#pragma once

enum {
  AAS_MAX_PORTALS = 65536,
  AAS_MAX_PORTALINDEXSIZE = 65536,
  AAS_MAX_CLUSTERS = 65536,
  AAS_MAX_PORTALAREAS = 1024,
};

void AAS_InitClustering(void);
void AAS_CountClusterPortalAreas(void);
int AAS_TryPortalAtArea(int areanum);
void AAS_BuildPortals(void);
int AAS_BuildClusters(void);
int AAS_FloodClusterAreas(int areanum, int clusternum);
int AAS_JoinReachableAreas(int clusternum);
void AAS_AssignClusterAreaNumbers(int clusternum);
int AAS_CheckPortalSides(void);
