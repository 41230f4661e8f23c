// The link heap and linking a box into every area of the tree it touches.
#include "botlib/aas_link.h"

#include "botlib/aas_sample.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"

#include <cstring>

// Records which entities touch which areas, using links from one fixed heap. A link sits in two
// lists at once: prev_ent and next_ent chain the entities of one area, prev_area and next_area
// chain the areas of one entity. Free links are chained through the ent pointers. AAS_LinkEntity
// walks the tree, takes links and returns the head of the entity's list; its holder later passes
// that head to AAS_UnlinkFromAreas. The heap and the per-area lists must both be set up first, and
// resetting the heap makes earlier list heads invalid.
void AAS_InitLinkHeap(void) {
  // An existing heap is reused, so a map restart takes no second hunk block.
  if (!aasworld->linkheap) {
    aasworld->linkheapsize = AAS_LINK_HEAP;
    aasworld->linkheap =
        (AASLink *)GetClearedBotHunkMemory(AAS_LINK_HEAP * (int)sizeof(AASLink));
  }
  AASLink *heap = aasworld->linkheap;
  const int n = aasworld->linkheapsize;
  memset(heap, 0, (size_t)n * sizeof(AASLink));
  for (int i = 0; i < n; i++) {
    heap[i].prev_ent = i > 0 ? &heap[i - 1] : nullptr;
    heap[i].next_ent = i + 1 < n ? &heap[i + 1] : nullptr;
  }
  aasworld->freelinks = n ? &heap[0] : nullptr;
}

void AAS_FreeLinkHeap(void) {
  aasworld->linkheap = nullptr;  // a hunk block
  aasworld->linkheapsize = 0;
  aasworld->freelinks = nullptr;
}

void AAS_InitAASLinkedEntities(void) {
  if (!aasworld->loaded) return;
  // At least one entry, so an area count of 0 does not ask for an empty block.
  const int n = aasworld->numareas > 0 ? aasworld->numareas : 1;
  aasworld->arealinkedentities = (AASLink **)GetClearedBotHunkMemory(n * (int)sizeof(AASLink *));
}

void AAS_ClearAASLinkedEntities(void) {
  if (!aasworld->arealinkedentities) return;
  const int n = aasworld->numareas > 0 ? aasworld->numareas : 1;
  memset(aasworld->arealinkedentities, 0, (size_t)n * sizeof(AASLink *));
}

void AAS_FreeAreaEntityLists(void) { aasworld->arealinkedentities = nullptr; }

// Accepts null. The links go back to the free list, so the caller must drop its pointer
// afterwards.
void AAS_UnlinkFromAreas(AASLink *areas) {
  AASLink *next;
  for (AASLink *link = areas; link; link = next) {
    next = link->next_area;
    // No predecessor means the link heads its area's list, so the head pointer has to move on
    // instead.
    if (link->prev_ent)
      link->prev_ent->next_ent = link->next_ent;
    else
      aasworld->arealinkedentities[link->areanum] = link->next_ent;
    if (link->next_ent) link->next_ent->prev_ent = link->prev_ent;
    link->prev_ent = nullptr;
    // next_ent is reused for the free list, so the neighbours in the area's list had to be joined
    // before this.
    link->next_ent = aasworld->freelinks;
    if (aasworld->freelinks) aasworld->freelinks->prev_ent = link;
    aasworld->freelinks = link;
  }
}

static int AAS_AreaHoldsEntity(int areanum, int entnum) {
  for (AASLink *l = aasworld->arealinkedentities[areanum]; l; l = l->next_ent)
    if (l->entnum == entnum) return 1;
  return 0;
}

AASLink *AAS_LinkEntity(const float *absmins, const float *absmaxs, int entnum) {
  if (!aasworld->loaded) {
    bl_import.Print(PRT_ERROR, "AAS_LinkEntity: aas not loaded\n");
    return nullptr;
  }
  AASLink *areas = nullptr;
  // The walk starts at node 1, so a tree with fewer than two nodes has nothing to walk.
  if (aasworld->numnodes < 2 || !aasworld->arealinkedentities) return nullptr;
  int stack[AAS_WALK_STACK];
  int top = 0;
  stack[top++] = 1;
  // a hostile tree may revisit nodes: the walk stops after that many steps
  int budget = aasworld->numnodes * 4 + aasworld->numareas * 4 + 64;
  while (top > 0 && budget-- > 0) {
    const int num = stack[--top];
    if (num < 0) {
      const int areanum = -num;
      // Several leaves of the tree can name the same area. This keeps it to one link per entity
      // and area.
      if (AAS_AreaHoldsEntity(areanum, entnum)) continue;
      AASLink *link = aasworld->freelinks;
      if (!link) {
        bl_import.Print(PRT_FATAL, "empty aas link heap\n");
        // The links made so far are returned, so the caller can still release them.
        return areas;
      }
      aasworld->freelinks = link->next_ent;
      if (aasworld->freelinks) aasworld->freelinks->prev_ent = nullptr;
      link->entnum = entnum;
      link->areanum = areanum;
      link->prev_ent = nullptr;
      link->next_ent = aasworld->arealinkedentities[areanum];
      if (link->next_ent) link->next_ent->prev_ent = link;
      aasworld->arealinkedentities[areanum] = link;
      link->prev_area = nullptr;
      // Links are added at the front, so the list runs from the last area found to the first.
      link->next_area = areas;
      if (areas) areas->prev_area = link;
      areas = link;
      continue;
    }
    if (!num) continue;
    const AASNode &node = aasworld->nodes[num];
    const AASPlane &plane = aasworld->planes[node.planenum];
    float front[3], back[3];
    for (int i = 0; i < 3; i++) {
      // Picks the box corners farthest along the normal and farthest against it. For an upward
      // plane at height 10 and a box from z 4 to 20, front is 10 above and back 6 below, so both
      // children are visited.
      front[i] = plane.normal[i] >= 0 ? absmaxs[i] : absmins[i];
      back[i] = plane.normal[i] >= 0 ? absmins[i] : absmaxs[i];
    }
    const float df = AAS_PlaneDistance(plane, front), db = AAS_PlaneDistance(plane, back);
    // At least one side is taken: back is never farther along the normal than front, so when this
    // test fails the next one holds.
    if (df >= 0) {
      if (top >= AAS_WALK_STACK) {
        bl_import.Print(PRT_ERROR, "AAS_LinkEntity: stack overflow\n");
        return areas;
      }
      stack[top++] = node.children[0];
    }
    if (db < 0) {
      if (top >= AAS_WALK_STACK) {
        bl_import.Print(PRT_ERROR, "AAS_LinkEntity: stack overflow\n");
        return areas;
      }
      stack[top++] = node.children[1];
    }
  }
  return areas;
}

AASLink *AAS_LinkEntityPresenceBox(const float *absmins, const float *absmaxs, int entnum,
                                   int presencetype) {
  float pmins[3], pmaxs[3], mins[3], maxs[3];
  AAS_PresenceTypeBoundingBox(presencetype, pmins, pmaxs);
  for (int i = 0; i < 3; i++) {
    // Grows the box by the presence box turned around, so that a player's origin inside the result
    // means the two boxes touch. With a presence box from z -24 to 32, an entity from 0 to 10 is
    // linked from -32 to 34.
    mins[i] = absmins[i] - pmaxs[i];
    maxs[i] = absmaxs[i] - pmins[i];
  }
  return AAS_LinkEntity(mins, maxs, entnum);
}

// Links the box as entity -1, copies the area numbers out and unlinks it again. Areas beyond
// maxareas are dropped without notice.
int AAS_BBoxAreas(const float *absmins, const float *absmaxs, int *areas, int maxareas) {
  AASLink *list = AAS_LinkEntity(absmins, absmaxs, -1);
  int n = 0;
  for (AASLink *l = list; l && n < maxareas; l = l->next_area) areas[n++] = l->areanum;
  // Takes the whole list, including links not copied out; otherwise each call would drain the
  // shared heap.
  AAS_UnlinkFromAreas(list);
  return n;
}
