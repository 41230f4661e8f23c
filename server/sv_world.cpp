// The entity world: a sector tree over the world model, entity linking with
// areas and PVS clusters, area queries, traces and point contents.
#include "server/server.h"

#include "core/common.h"
#include "core/mathlib.h"

#include <cstdlib>
#include <cstring>

// Keeps entities findable by position and answers box, trace, contents and visibility queries.
// SV_BuildSectorTree has to run first; it halves the bounds of inline model 0 into a fixed tree.
// SV_LinkEntity then stores an entity's world bounds, areas and clusters and hangs it on the
// deepest node that holds it whole. It has to run again after a move, because queries compare the
// stored bounds. Traces and point contents ask the world first, then collect candidates through
// SV_EntitiesInBox and merge in the exact result for each.
struct worldSector_t {
  int axis;  // 0 x, 1 y, -1 leaf
  float dist;
  worldSector_t *children[2];  // [0] above dist, [1] below
  svEntity_t *entities;
};

static worldSector_t sv_worldSectors[AREA_NODES];
static int sv_numworldSectors;

static const vector3_t vec3_zero = {0, 0, 0};

enum { MAX_TOTAL_ENT_LEAFS = 128 };

// ---------------------------------------------------------------- tree

static worldSector_t *SV_CreateSectorNode(int depth, const vector3_t mins, const vector3_t maxs) {
  // Nodes are taken from the array in the order they are created, so the root is element 0, where
  // linking and queries start. A full tree uses 2^(AREA_DEPTH + 1) - 1 nodes, 31 for a depth of 4,
  // and AREA_NODES must cover that.
  worldSector_t *node = &sv_worldSectors[sv_numworldSectors++];
  if (depth == AREA_DEPTH) {
    node->axis = -1;
    node->children[0] = node->children[1] = nullptr;
    return node;
  }

  vector3_t size;
  Vec3_Subtract(maxs, mins, size);
  // Splits the longer horizontal side, y on a tie, and never z. Bounds of 0..4096 by 0..2048 split
  // on x at 2048.
  node->axis = size[0] > size[1] ? 0 : 1;
  node->dist = 0.5f * (maxs[node->axis] + mins[node->axis]);

  vector3_t mins1, maxs1, mins2, maxs2;
  Vec3_Copy(mins, mins1);
  Vec3_Copy(mins, mins2);
  Vec3_Copy(maxs, maxs1);
  Vec3_Copy(maxs, maxs2);
  mins1[node->axis] = node->dist;
  maxs2[node->axis] = node->dist;
  node->children[0] = SV_CreateSectorNode(depth + 1, mins1, maxs1);
  node->children[1] = SV_CreateSectorNode(depth + 1, mins2, maxs2);
  return node;
}

void SV_BuildSectorTree(void) {
  // This empties the sector lists but not the worldSector pointers held by entities, so the tree
  // is built before anything is linked.
  memset(sv_worldSectors, 0, sizeof(sv_worldSectors));
  sv_numworldSectors = 0;
  vector3_t mins, maxs;
  CM_ModelBounds(CM_InlineModel(0), mins, maxs);
  SV_CreateSectorNode(0, mins, maxs);
}

void SV_SectorList_f(void) {
  for (int i = 0; i < AREA_NODES; i++) {
    int c = 0;
    for (svEntity_t *ent = sv_worldSectors[i].entities; ent; ent = ent->nextEntityInWorldSector) {
      c++;
    }
    Com_Print("sector %i: %i entities\n", i, c);
  }
}

// ------------------------------------------------------------- linking

void SV_UnlinkEntity(sharedEntity_t *gEnt) {
  // May be called on an entity that is in no sector: it only clears the linked flag and returns.
  // The list is singly linked, so removing anything but the head needs a scan for the entry before
  // it.
  svEntity_t *ent = SV_SvEntityForGentity(gEnt);
  gEnt->r.linked = 0;

  worldSector_t *ws = ent->worldSector;
  if (!ws) return;
  ent->worldSector = nullptr;

  if (ws->entities == ent) {
    ws->entities = ent->nextEntityInWorldSector;
    return;
  }
  for (svEntity_t *scan = ws->entities; scan; scan = scan->nextEntityInWorldSector) {
    if (scan->nextEntityInWorldSector == ent) {
      scan->nextEntityInWorldSector = ent->nextEntityInWorldSector;
      return;
    }
  }
  Com_Print("WARNING: SV_UnlinkEntity: not found in worldSector\n");
}

// Clamps to 1..255 so that a size fits its byte of s.solid and no part of a box packs as zero.
static int SV_SolidByte(float value) {
  int v = Math_FloatToInt(value);
  if (v < 1) return 1;
  if (v > 255) return 255;
  return v;
}

void SV_LinkEntity(sharedEntity_t *gEnt) {
  svEntity_t *ent = SV_SvEntityForGentity(gEnt);
  if (!gEnt->r.brushModel && Vec3_Equal(gEnt->r.currentOrigin, vec3_zero)) {
    Com_DevPrint("WARNING: BBOX entity is being linked at world origin, this is probably a bug\n");
  }

  if (ent->worldSector) SV_UnlinkEntity(gEnt);

  if (gEnt->r.brushModel) {
    gEnt->s.solid = 0xffffff;
    ent->originCluster = CM_LeafCluster(CM_PointLeafnum(gEnt->r.currentOrigin));
  } else if (gEnt->r.contents & (CONTENTS_SOLID | CONTENTS_BODY)) {
    // Packs the box into 24 bits: half width, depth below the origin, and top plus 32 so that a
    // top somewhat below the origin still fits. With maxs x 15, mins z -24 and maxs z 32 the bytes
    // are 15, 24 and 64, giving 0x40180f. Only maxs[0] stands for the width, so x and y count as
    // equal and centred.
    int i = SV_SolidByte(gEnt->r.maxs[0]);
    int j = SV_SolidByte(-gEnt->r.mins[2]);
    int k = SV_SolidByte(gEnt->r.maxs[2] + 32);
    gEnt->s.solid = (k << 16) | (j << 8) | i;
  } else {
    gEnt->s.solid = 0;
  }

  const float *origin = gEnt->r.currentOrigin;
  const float *angles = gEnt->r.currentAngles;
  // A turned brush model gets a cube of its bounding radius, which holds it at any angle without
  // rotating its corners.
  if (gEnt->r.brushModel && (angles[0] || angles[1] || angles[2])) {
    float max = Bounds_Radius(gEnt->r.mins, gEnt->r.maxs);
    for (int i = 0; i < 3; i++) {
      gEnt->r.absMins[i] = origin[i] - max;
      gEnt->r.absMaxs[i] = origin[i] + max;
    }
  } else {
    Vec3_Add(origin, gEnt->r.mins, gEnt->r.absMins);
    Vec3_Add(origin, gEnt->r.maxs, gEnt->r.absMaxs);
  }
  // A margin of one unit lets leaf lookups and box queries also find an entity that merely touches
  // something.
  for (int i = 0; i < 3; i++) {
    gEnt->r.absMins[i] -= 1;
    gEnt->r.absMaxs[i] += 1;
  }

  // Reset before the leaf lookup, so an entity that touches no leaf keeps no areas or clusters
  // from its previous place.
  ent->numClusters = 0;
  ent->lastCluster = 0;
  ent->areanum = -1;
  ent->areanum2 = -1;

  int leafs[MAX_TOTAL_ENT_LEAFS];
  int lastLeaf = 0;
  int numLeafs = CM_BoxLeafnums(gEnt->r.absMins, gEnt->r.absMaxs, leafs, MAX_TOTAL_ENT_LEAFS,
                                &lastLeaf);
  // Without a leaf the entity joins no sector, so area queries and traces do not find it.
  if (!numLeafs) return;

  for (int i = 0; i < numLeafs; i++) {
    // Two areas are kept for an entity that spans a boundary, such as a door. Leaf areas 3, -1, 3,
    // 5 give areanum 3 and areanum2 5.
    int area = CM_LeafArea(leafs[i]);
    if (area == -1) continue;
    if (ent->areanum == -1 || ent->areanum == area) {
      ent->areanum = area;
      continue;
    }
    if (ent->areanum2 != -1 && ent->areanum2 != area && sv.state == SS_LOADING) {
      Com_DevPrint("Object %i touching 3 areas at %f %f %f\n", gEnt->s.number,
                   gEnt->r.absMins[0], gEnt->r.absMins[1], gEnt->r.absMins[2]);
    }
    ent->areanum2 = area;
  }

  for (int i = 0; i < numLeafs; i++) {
    int cluster = CM_LeafCluster(leafs[i]);
    if (cluster == -1) continue;
    ent->clusternums[ent->numClusters++] = cluster;
    // Stopping here keeps the index inside clusternums. lastCluster is filled in only in this case
    // and marks the end of the range that did not fit.
    if (ent->numClusters == MAX_ENT_CLUSTERS) {
      ent->lastCluster = CM_LeafCluster(lastLeaf);
      break;
    }
  }

  gEnt->r.linkCount++;

  // Descends while the box lies wholly on one side. With a plane at 512, a box of 513..540 goes to
  // children[0], while 500..520 or one just touching 512 stays at this node. SV_AreaEntities_r
  // relies on the same strict comparisons when it skips a child.
  worldSector_t *node = sv_worldSectors;
  while (node->axis != -1) {
    if (gEnt->r.absMins[node->axis] > node->dist) {
      node = node->children[0];
    } else if (gEnt->r.absMaxs[node->axis] < node->dist) {
      node = node->children[1];
    } else {
      break;  // straddles the plane
    }
  }
  ent->worldSector = node;
  ent->nextEntityInWorldSector = node->entities;
  node->entities = ent;
  gEnt->r.linked = 1;
}

// ------------------------------------------------------- area queries

struct areaParms_t {
  const float *mins;
  const float *maxs;
  int *list;
  int count;
  int maxcount;
};

// Recurses into the upper child and loops into the lower one. Each node's own list is checked
// first, as it holds the entities that straddle its plane.
static void SV_AreaEntities_r(const worldSector_t *node, areaParms_t *ap) {
  for (;;) {
    for (svEntity_t *check = node->entities; check; check = check->nextEntityInWorldSector) {
      const sharedEntity_t *gcheck = SV_GEntityForSvEntity(check);
      if (!gcheck->r.linked) continue;
      // Boxes that only share a face count as overlapping, since just a strict gap on some axis
      // rules an entity out.
      if (gcheck->r.absMins[0] > ap->maxs[0] || gcheck->r.absMins[1] > ap->maxs[1] ||
          gcheck->r.absMins[2] > ap->maxs[2] || gcheck->r.absMaxs[0] < ap->mins[0] ||
          gcheck->r.absMaxs[1] < ap->mins[1] || gcheck->r.absMaxs[2] < ap->mins[2]) {
        continue;
      }
      // The count never passes maxcount. Returning ends this node and what lies below it, and the
      // entities found so far stay valid.
      if (ap->count == ap->maxcount) {
        Com_Print("SV_AreaEntities: MAXCOUNT\n");
        return;
      }
      // The position in sv.svEntities is the entity number, which callers hand to SV_GentityNum.
      ap->list[ap->count++] = (int)(check - sv.svEntities);
    }

    if (node->axis == -1) return;
    // Entities below children[0] start strictly above dist, so a query ending at or below it can't
    // meet them. The test for children[1] mirrors this, and a query across the plane visits both.
    if (ap->maxs[node->axis] > node->dist) SV_AreaEntities_r(node->children[0], ap);
    if (!(ap->mins[node->axis] < node->dist)) return;
    node = node->children[1];
  }
}

int SV_EntitiesInBox(const vector3_t mins, const vector3_t maxs, int *list, int maxCount) {
  // Before the tree is built, the zeroed root looks like a split node with null children, and
  // walking it would crash.
  if (!sv_numworldSectors) return 0;
  areaParms_t ap;
  ap.mins = mins;
  ap.maxs = maxs;
  ap.list = list;
  ap.count = 0;
  // A negative limit counts as zero, so nothing is written to the list.
  ap.maxcount = maxCount < 0 ? 0 : maxCount;
  SV_AreaEntities_r(sv_worldSectors, &ap);
  return ap.count;
}

// -------------------------------------------------------------- traces

clipHandle_t SV_EntityClipHandle(const sharedEntity_t *gEnt) {
  // Brush models use their own collision model. Other entities get a temporary one made from their
  // current bounds, so callers ask for the handle just before they use it.
  if (gEnt->r.brushModel) return CM_InlineModel(gEnt->s.modelindex);
  return CM_TempBoxModel(gEnt->r.mins, gEnt->r.maxs, (gEnt->r.serverFlags & SVF_CAPSULE) != 0);
}

int SV_EntityTouchesBox(const vector3_t mins, const vector3_t maxs, const sharedEntity_t *gEnt,
                        int capsule) {
  clipHandle_t ch = SV_EntityClipHandle(gEnt);
  trace_t trace;
  // A move of zero length, with the absolute box passed as mins and maxs around the world origin,
  // turns the trace into an overlap test. The mask of -1 accepts all contents.
  CM_TransformedBoxTrace(&trace, vec3_zero, vec3_zero, mins, maxs, ch, -1,
                         gEnt->r.currentOrigin, gEnt->r.currentAngles, capsule);
  return trace.startsolid;
}

struct moveclip_t {
  vector3_t boxmins, boxmaxs;  // encloses the whole move
  const float *mins;
  const float *maxs;
  const float *start;
  const float *end;
  trace_t trace;
  int passEntityNum;
  int contentmask;
  int capsule;
};

// The trace against one entity as it stands.
static void SV_ClipToEntity(trace_t *trace, const float *start, const float *mins,
                            const float *maxs, const float *end, const sharedEntity_t *touch,
                            int contentmask, int capsule) {
  clipHandle_t clipHandle = SV_EntityClipHandle(touch);
  // Entities that are not brush models stay axis-aligned however they are turned, so their angles
  // are ignored.
  const float *angles = touch->r.brushModel ? touch->r.currentAngles : vec3_zero;
  // The temporary box takes on this entity's contents so that the mask is tested against them.
  // They go back to CONTENTS_BODY after the trace, so the next user doesn't inherit them.
  if (clipHandle == BOX_MODEL_HANDLE) CM_SetTempBoxModelContents(touch->r.contents);
  CM_TransformedBoxTrace(trace, start, end, mins, maxs, clipHandle, contentmask,
                         touch->r.currentOrigin, angles, capsule);
  if (clipHandle == BOX_MODEL_HANDLE) CM_SetTempBoxModelContents(CONTENTS_BODY);
}

static void SV_ClipMoveToEntities(moveclip_t *clip) {
  // Static to keep a large array off the stack, which means this function must not be entered
  // again while it runs.
  static int touchlist[MAX_GENTITIES];
  int num = SV_EntitiesInBox(clip->boxmins, clip->boxmaxs, touchlist, MAX_GENTITIES);

  int passOwnerNum = -1;
  if (clip->passEntityNum != ENTITYNUM_NONE && clip->passEntityNum < sv.num_entities) {
    passOwnerNum = SV_GentityNum(clip->passEntityNum)->r.ownerNum;
    // Turned into -1 so that the owner test below doesn't match every entity without an owner.
    if (passOwnerNum == ENTITYNUM_NONE) passOwnerNum = -1;
  }

  for (int i = 0; i < num; i++) {
    if (clip->trace.allsolid) return;
    const sharedEntity_t *touch = SV_GentityNum(touchlist[i]);

    // Skips the passed entity, whatever it owns, and whatever shares its owner. For missile 70
    // owned by player 5, that is 70 itself, things owned by 70 and other things owned by 5, but
    // not player 5.
    if (clip->passEntityNum != ENTITYNUM_NONE) {
      if (touchlist[i] == clip->passEntityNum) continue;
      if (touch->r.ownerNum == clip->passEntityNum) continue;
      if (touch->r.ownerNum == passOwnerNum) continue;
    }
    if (!(clip->contentmask & touch->r.contents)) continue;
    if (!SV_EntityClipHandle(touch)) continue;

    trace_t trace;
    SV_ClipToEntity(&trace, clip->start, clip->mins, clip->maxs, clip->end, touch,
                    clip->contentmask, clip->capsule);

    if (trace.allsolid) {
      clip->trace.allsolid = 1;
      trace.entityNum = touchlist[i];
    } else if (trace.startsolid) {
      clip->trace.startsolid = 1;
      trace.entityNum = touchlist[i];
    }
    // The nearest hit wins: with the world at 0.8 and entities at 0.5 and 0.6, the 0.5 stays. A
    // start inside an earlier entity is carried over, since copying the nearer trace would
    // otherwise lose it.
    if (trace.fraction < clip->trace.fraction) {
      int oldStart = clip->trace.startsolid;
      trace.entityNum = touchlist[i];
      clip->trace = trace;
      clip->trace.startsolid |= oldStart;
    }
  }
}

void SV_Trace(trace_t *results, const vector3_t start, const vector3_t mins,
              const vector3_t maxs, const vector3_t end, int passEntityNum, int contentmask,
              int capsule) {
  if (!mins) mins = vec3_zero;
  if (!maxs) maxs = vec3_zero;

  moveclip_t clip;
  memset(&clip, 0, sizeof(clip));
  CM_BoxTrace(&clip.trace, start, end, mins, maxs, 0, contentmask, capsule);
  clip.trace.entityNum = clip.trace.fraction != 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
  // Nothing can be nearer than a hit at fraction 0. A passEntityNum of -2 asks for the world alone
  // and has to be tested before the range check turns it into ENTITYNUM_NONE.
  if (clip.trace.fraction == 0 || passEntityNum == -2) {
    *results = clip.trace;
    return;
  }

  // A number outside the entities passes nothing over.
  if (passEntityNum < 0 || passEntityNum >= MAX_GENTITIES) passEntityNum = ENTITYNUM_NONE;

  clip.contentmask = contentmask;
  clip.start = start;
  clip.end = end;
  clip.mins = mins;
  clip.maxs = maxs;
  clip.passEntityNum = passEntityNum;
  clip.capsule = capsule;
  // Orders the ends on each axis, as a move may rise on one and fall on another. From x 0 to 100
  // with a box of -15..15 the query covers -16..116.
  for (int i = 0; i < 3; i++) {
    if (end[i] > start[i]) {
      clip.boxmins[i] = start[i] + mins[i] - 1;
      clip.boxmaxs[i] = end[i] + maxs[i] + 1;
    } else {
      clip.boxmins[i] = end[i] + mins[i] - 1;
      clip.boxmaxs[i] = start[i] + maxs[i] + 1;
    }
  }
  SV_ClipMoveToEntities(&clip);
  *results = clip.trace;
}

void SV_TraceEntity(trace_t *results, const vector3_t start, const vector3_t mins,
                    const vector3_t maxs, const vector3_t end, int entityNum, int contentmask,
                    int capsule) {
  // Tests one entity without the world or the sector tree, so it need not be linked. A bad number
  // or unmatched contents returns this cleared result, a full move with fraction 1. entityNum is
  // filled in only when the fraction is below 1.
  memset(results, 0, sizeof(*results));
  results->fraction = 1;
  if (entityNum < 0 || entityNum >= sv.num_entities) return;
  if (!mins) mins = vec3_zero;
  if (!maxs) maxs = vec3_zero;

  const sharedEntity_t *touch = SV_GentityNum(entityNum);
  if (!(contentmask & touch->r.contents)) return;
  SV_ClipToEntity(results, start, mins, maxs, end, touch, contentmask, capsule);
  if (results->fraction < 1) results->entityNum = entityNum;
}

int SV_PointContents(const vector3_t point, int passEntityNum) {
  int contents = CM_PointContents(point, 0);

  static int touch[MAX_GENTITIES];
  // The stored bounds are a unit too large, so these are only candidates; the transformed test
  // below decides with the entity's real shape.
  int num = SV_EntitiesInBox(point, point, touch, MAX_GENTITIES);
  for (int i = 0; i < num; i++) {
    if (touch[i] == passEntityNum) continue;
    const sharedEntity_t *hit = SV_GentityNum(touch[i]);
    clipHandle_t clipHandle = SV_EntityClipHandle(hit);
    if (!clipHandle) continue;
    contents |= CM_TransformedPointContents(point, clipHandle, hit->r.currentOrigin,
                                            hit->r.currentAngles);
  }
  return contents;
}

// ------------------------------------------------------------------ PVS

static int SV_ClusterSees(const vector3_t p1, const vector3_t p2, int testAreas) {
  int leaf1 = CM_PointLeafnum(p1);
  int cluster1 = CM_LeafCluster(leaf1);
  int area1 = CM_LeafArea(leaf1);
  // One bit per cluster: cluster 13 is bit 5 of byte 1. A null mask sets no limit, and only the
  // area test remains.
  const byte *mask = CM_ClusterPVS(cluster1);

  int leaf2 = CM_PointLeafnum(p2);
  int cluster2 = CM_LeafCluster(leaf2);
  int area2 = CM_LeafArea(leaf2);

  // a point in solid has no cluster bit to find
  if (mask && (cluster2 < 0 || !(mask[cluster2 >> 3] & (1 << (cluster2 & 7))))) return 0;
  // Areas can be cut off from each other even where the cluster mask allows sight, so SV_InPVS
  // asks for this test and SV_InPVSIgnorePortals leaves it out.
  if (testAreas && !CM_AreasConnected(area1, area2)) return 0;
  return 1;
}

int SV_InPVS(const vector3_t p1, const vector3_t p2) { return SV_ClusterSees(p1, p2, 1); }

int SV_InPVSIgnorePortals(const vector3_t p1, const vector3_t p2) {
  return SV_ClusterSees(p1, p2, 0);
}

// ---------------------------------------------------------- brush models

void SV_SetBrushModel(sharedEntity_t *ent, const char *name) {
  if (!name) Com_RaiseError(ERRK_DROP, "SV_SetBrushModel: NULL");
  // The loop stops at the first character that isn't a digit and leaves digits at 0. So "*12"
  // passes, while "*", "12" and "*1a" raise the error.
  int digits = name[0] == '*' && name[1];
  for (const char *c = name + 1; digits && *c; c++) digits = *c >= '0' && *c <= '9';
  if (!digits) Com_RaiseError(ERRK_DROP, "SV_SetBrushModel: %s isn't a brush model", name);
  SV_SvEntityForGentity(ent);  // checked before anything is written into it

  ent->s.modelindex = atoi(name + 1);
  clipHandle_t h = CM_InlineModel(ent->s.modelindex);
  CM_ModelBounds(h, ent->r.mins, ent->r.maxs);
  // Set before linking, because SV_LinkEntity picks the solid value and the bounds by it.
  ent->r.brushModel = 1;
  // All content bits are set, so any nonzero mask hits the model until its contents are changed.
  ent->r.contents = -1;
  SV_LinkEntity(ent);
}
