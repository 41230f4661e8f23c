// Point, leaf, cluster and area queries, area flooding and area portals.
#include "collision/cm_local.h"
#include "core/common.h"
#include "core/mathlib.h"

#include <cstring>

// Answers where a point or box lies in the node tree, what contents a point is in, and which areas
// can reach each other. Tree walks start at node 0 and end at a negative child number, which
// encodes a leaf as -1 - number. Area queries do no walking: they compare the floodnum that
// CM_FloodAreaConnections last gave each area, so the flood must be run again whenever the portal
// counts change, as CM_AdjustAreaPortalState does. The shared state is the global cm, including
// its checkcount and floodvalid stamps.
int c_pointcontents;

// ------------------------------------------------------------ point to leaf

int CM_PointLeafnum_r(const vector3_t p, int num) {
  while (num >= 0) {
    const cmNode_t *node = &cm.nodes[num];
    const plane_t *plane = node->plane;
    float d;
    // Types 0 to 2 are axial planes, where the type is also the index of the one coordinate that
    // matters.
    if (plane->type < 3) d = p[plane->type] - plane->dist;
    else d = Vec3_Dot(plane->normal, p) - plane->dist;
    // A point exactly on the plane goes to the front child.
    num = d < 0 ? node->children[1] : node->children[0];
  }
  c_pointcontents++;
  // Child -1 is leaf 0 and child -4 is leaf 3.
  return -1 - num;
}

int CM_PointLeafnum(const vector3_t p) {
  if (!cm.numNodes) return 0;
  return CM_PointLeafnum_r(p, 0);
}

// ------------------------------------------------------------ box to leaves

void CM_StoreLeafs(cmLeafList_t *ll, int nodenum) {
  int leafNum = -1 - nodenum;
  // Done before the overflow test, so lastLeaf is still updated when the list is full.
  if (cm.leafs[leafNum].cluster != -1) ll->lastLeaf = leafNum;
  if (ll->count >= ll->maxcount) {
    ll->overflowed = 1;
    return;
  }
  ll->list[ll->count++] = leafNum;
}

// Recurses into the front child of a crossing node and loops on the back;
// the loader bounds the tree's depth.
void CM_BoxLeafnums_r(cmLeafList_t *ll, int nodenum) {
  while (1) {
    if (nodenum < 0) {
      ll->storeLeafs(ll, nodenum);
      return;
    }
    const cmNode_t *node = &cm.nodes[nodenum];
    const plane_t *plane = node->plane;
    int s;
    if (plane->type < 3) {  // Plane_BoxSide's axial case, inline
      // A box that merely touches the plane counts as being on one side, so it does not visit both
      // children.
      if (plane->dist <= ll->bounds[0][plane->type]) s = 1;
      else if (plane->dist >= ll->bounds[1][plane->type]) s = 2;
      else s = 3;
    } else {
      s = Plane_BoxSide(ll->bounds[0], ll->bounds[1], plane);
    }
    if (s == 1) {
      nodenum = node->children[0];
    } else if (s == 2) {
      nodenum = node->children[1];
    } else {
      CM_BoxLeafnums_r(ll, node->children[0]);
      nodenum = node->children[1];
    }
  }
}

int CM_BoxLeafnums(const vector3_t mins, const vector3_t maxs, int *list, int listsize,
                   int *lastLeaf) {
  // Starts a new stamp, so marks left by earlier queries no longer match.
  cm.checkcount++;
  cmLeafList_t ll;
  CM_InitLeafList(&ll, list, listsize);
  Vec3_Copy(mins, ll.bounds[0]);
  Vec3_Copy(maxs, ll.bounds[1]);
  if (cm.numNodes) CM_BoxLeafnums_r(&ll, 0);
  if (lastLeaf) *lastLeaf = ll.lastLeaf;
  return ll.count;
}

// ------------------------------------------------------------ point contents

int CM_PointContents(const vector3_t p, clipHandle_t model) {
  if (!cm.numNodes) return 0;
  const cmLeaf_t *leaf;
  // Handle 0 is the world, which needs a tree walk; other models carry a single leaf with all
  // their brushes.
  if (model) leaf = &CM_ClipHandleToModel(model)->leaf;
  else leaf = &cm.leafs[CM_PointLeafnum_r(p, 0)];

  int contents = 0;
  for (int k = 0; k < leaf->numLeafBrushes; k++) {
    const cmBrush_t *b = &cm.brushes[cm.leafbrushes[leaf->firstLeafBrush + k]];
    int i;
    for (i = 0; i < b->numsides; i++) {
      const plane_t *plane = b->sides[i].plane;
      // In front of one side is enough to be outside the brush; a point on a side still counts as
      // inside.
      if (Vec3_Dot(p, plane->normal) > plane->dist) break;
    }
    // Contents of overlapping brushes are combined.
    if (i == b->numsides) contents |= b->contents;
  }
  return contents;
}

int CM_TransformedPointContents(const vector3_t p, clipHandle_t model, const vector3_t origin,
                                const vector3_t angles) {
  vector3_t p_l;
  Vec3_Subtract(p, origin, p_l);
  // The temporary box is always axis-aligned, so its angles are ignored.
  if (model != BOX_MODEL_HANDLE && (angles[0] || angles[1] || angles[2])) {
    vector3_t forward, right, up, temp;
    Angles_ToVectors(angles, forward, right, up);
    // p_l is overwritten one component at a time, so the dot products need the unrotated copy.
    Vec3_Copy(p_l, temp);
    p_l[0] = Vec3_Dot(temp, forward);
    // The model's y axis points left, opposite to the right vector.
    p_l[1] = -Vec3_Dot(temp, right);
    p_l[2] = Vec3_Dot(temp, up);
  }
  return CM_PointContents(p_l, model);
}

// ---------------------------------------------------------------- clusters

const byte *CM_ClusterPVS(int cluster) {
  // Without a usable cluster or visibility data, the caller gets the start of the visibility
  // block.
  if (cluster < 0 || cluster >= cm.numClusters || !cm.vised) return cm.visibility;
  return cm.visibility + (size_t)cluster * cm.clusterBytes;
}

// -------------------------------------------------------------------- areas

// Marks every area reachable from area through open portals with floodnum.
// Iterative: a crafted map can chain many areas.
static void CM_FloodArea(int areaNum, int floodnum) {
  static int stack[MAX_CM_AREAS];
  int depth = 0;
  auto visit = [&](int n) {
    cmArea_t *area = &cm.areas[n];
    // Meeting an area already flooded under another number means the portal counts differ between
    // the two directions.
    if (area->floodvalid == cm.floodvalid) {
      if (area->floodnum == floodnum) return;
      Com_RaiseError(ERRK_DROP, "FloodArea_r: reflooded");
    }
    area->floodnum = floodnum;
    area->floodvalid = cm.floodvalid;
    stack[depth++] = n;  // each area is pushed once: depth <= numAreas
  };
  visit(areaNum);
  while (depth) {
    int a = stack[--depth];
    // Row a of a numAreas by numAreas matrix of open portal counts.
    const int *con = cm.areaPortals + (size_t)a * cm.numAreas;
    for (int b = 0; b < cm.numAreas; b++)
      if (con[b] > 0) visit(b);
  }
}

void CM_FloodAreaConnections(void) {
  // Makes every earlier floodvalid mark stale without clearing the areas.
  cm.floodvalid++;
  int floodnum = 0;
  for (int i = 0; i < cm.numAreas; i++) {
    // Already reached from a lower-numbered area, so it shares that area's floodnum.
    if (cm.areas[i].floodvalid == cm.floodvalid) continue;
    floodnum++;
    CM_FloodArea(i, floodnum);
  }
}

void CM_AdjustAreaPortalState(int area1, int area2, int open) {
  // Negative areas are ignored rather than treated as an error.
  if (area1 < 0 || area2 < 0) return;
  if (area1 >= cm.numAreas || area2 >= cm.numAreas)
    Com_RaiseError(ERRK_DROP, "CM_ChangeAreaPortalState: bad area number");
  int *a12 = &cm.areaPortals[area1 * cm.numAreas + area2];
  int *a21 = &cm.areaPortals[area2 * cm.numAreas + area1];
  // The cells count open portals: with two open between the same areas, closing one leaves 1 and
  // they stay connected. Both directions change together because the flood relies on them
  // matching. Closing at 0 does nothing.
  if (open) {
    (*a12)++;
    (*a21)++;
  } else if (*a21) {
    (*a12)--;
    (*a21)--;
    if (*a21 < 0) Com_RaiseError(ERRK_DROP, "CM_AdjustAreaPortalState: negative reference count");
  }
  CM_FloodAreaConnections();
}

int CM_AreasConnected(int area1, int area2) {
  if (cm_noAreas && cm_noAreas->integer) return 1;
  if (area1 < 0 || area2 < 0) return 0;
  if (area1 >= cm.numAreas || area2 >= cm.numAreas) Com_RaiseError(ERRK_DROP, "area >= cm.numAreas");
  return cm.areas[area1].floodnum == cm.areas[area2].floodnum;
}

int CM_WriteAreaBits(byte *buffer, int area) {
  // Rounds up to whole bytes: 10 areas take 2.
  int bytes = (cm.numAreas + 7) >> 3;
  if ((cm_noAreas && cm_noAreas->integer) || area == -1) {
    // Also sets the spare bits past the last area in the final byte.
    memset(buffer, 0xff, (size_t)bytes);
    return bytes;
  }
  if (area < 0 || area >= cm.numAreas) Com_RaiseError(ERRK_DROP, "CM_WriteAreaBits: bad area number %i", area);
  int floodnum = cm.areas[area].floodnum;
  // Area 10 is bit 2 of byte 1. Bits are only added, so earlier ones in the buffer survive.
  for (int i = 0; i < cm.numAreas; i++)
    if (cm.areas[i].floodnum == floodnum) buffer[i >> 3] |= (byte)(1 << (i & 7));
  return bytes;
}
