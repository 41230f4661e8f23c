// Point, line and box queries through the area tree.
#pragma once

#include "botlib/aas_world.h"

struct AASTrace {
  int startsolid;
  float fraction;
  float endpos[3];
  int ent;       // 1023 when no entity was hit
  int lastarea;  // the last area the trace entered
  int area;      // always 0
  int planenum;  // the plane hit, facing against the trace
};

inline float AAS_PlaneDistance(const AASPlane &p, const float *v) {
  return v[0] * p.normal[0] + v[1] * p.normal[1] + v[2] * p.normal[2] - p.dist;
}

int AAS_PointAreaNum(const float *point);
int AAS_PresenceTypesAtPoint(const float *point);
int AAS_PointWithinFace(int facenum, const float *point, float epsilon);
void AAS_AreaCenter(int areanum, float *center);
int AAS_AreaCluster(int areanum);
int AAS_AreaPresenceType(int areanum);
int AAS_AreaWaypoint(int areanum, float *center);
void AAS_PresenceTypeBoundingBox(int presencetype, float *mins, float *maxs);
int AAS_TraceAreas(const float *start, const float *end, int *areas, float (*points)[3],
                   int maxareas);
AASTrace AAS_TraceBoundingBox(const float *start, const float *end, int presencetype,
                              int passent);
