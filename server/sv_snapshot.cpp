// Snapshots: the entities a client may see (areas, PVS clusters, server
// flags, portal views, the game's callback), the snapshot-entity store and
// the delta-coded svc_snapshot message. The builds of one send round share
// one gathering of the linked entities; entities without flags are then
// tested from a compact record, the others as they are at each build.
#include "server/sv_net_local.h"

#include "core/common.h"
#include "core/mathlib.h"
#include "core/vm.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Each entity is listed once at most, so the list always has room for one more.
static_assert((int)MAX_GENTITIES < (int)MAX_SNAPSHOT_ENTITIES, "snapshot list room");

struct snapshotEntityNumbers_t {
  int numSnapshotEntities;
  uint8_t taken[MAX_GENTITIES];  // entities this build took (or ruled out)
  int snapshotEntities[MAX_SNAPSHOT_ENTITIES];
};

bool SV_Taken(const snapshotEntityNumbers_t *eNums, int number) {
  return eNums->taken[number] != 0;
}

void SV_Take(snapshotEntityNumbers_t *eNums, int number) {
  eNums->taken[number] = 1;
}

bool SV_ClusterVisible(const byte *pvs, int cluster) {
  return cluster >= 0 && (pvs[cluster >> 3] & (1 << (cluster & 7)));
}

void SV_SnapshotAddEntity(int clientEntityNum, const sharedEntity_t *gEnt, int number,
                          snapshotEntityNumbers_t *eNums) {
  SV_Take(eNums, number);
  if (eNums->numSnapshotEntities == MAX_SNAPSHOT_ENTITIES) return;
  if (gEnt->r.snapshotCallback && gvm) {
    if (!VM_Call(gvm, GAME_SNAPSHOT_CALLBACK, number, clientEntityNum)) return;
  }
  eNums->snapshotEntities[eNums->numSnapshotEntities++] = number;
}

// Area bits of every view point of one build: the union of what each sees.
void SV_AddAreaBits(clientSnapshot_t *frame, int area) {
  static byte scratch[2048];
  std::memset(scratch, 0, sizeof(scratch));
  int bytes = CM_WriteAreaBits(scratch, area);
  bytes = std::min(std::max(bytes, 0), (int)MAX_MAP_AREA_BYTES);
  for (int i = 0; i < bytes; i++) frame->areabits[i] |= scratch[i];
  frame->areabytes = std::max(frame->areabytes, bytes);
}

// Whether an area is connected to the view's area, asked of the collision
// map once per area and view point: entities crowd into few areas.
enum { SV_KNOWN_AREAS = 257 };  // areas -1 (none) to 255

struct areaConnections_t {
  int clientArea;
  int8_t known[SV_KNOWN_AREAS];  // at area + 1; -1 not asked yet
};

bool SV_AreaConnectedSlow(areaConnections_t *c, int area) {
  const bool connected = CM_AreasConnected(c->clientArea, area) != 0;
  if ((unsigned)(area + 1) < SV_KNOWN_AREAS) c->known[area + 1] = (int8_t)connected;
  return connected;
}

inline bool SV_AreaConnected(areaConnections_t *c, int area) {
  if ((unsigned)(area + 1) < SV_KNOWN_AREAS && c->known[area + 1] >= 0) return c->known[area + 1] != 0;
  return SV_AreaConnectedSlow(c, area);
}

// Whether any cluster an entity touches is visible: the recorded ones, then
// those past the last recorded one up to its last cluster.
bool SV_EntityClustersVisible(const byte *pvs, const svEntity_t *svEnt) {
  int i = 0;
  int l = 0;
  for (; i < svEnt->numClusters; i++) {
    l = svEnt->clusternums[i];
    if (SV_ClusterVisible(pvs, l)) return true;
  }
  if (!svEnt->lastCluster) return false;
  for (; l <= svEnt->lastCluster; l++) {
    if (SV_ClusterVisible(pvs, l)) return true;
  }
  return false;
}

// One view point of a build.
struct snapshotView_t {
  const byte *pvs;
  areaConnections_t connections;
  int clientNum;
  clientSnapshot_t *frame;
  snapshotEntityNumbers_t *eNums;
};

void SV_AddEntitiesVisibleFromPoint(const vector3_t origin, clientSnapshot_t *frame,
                                    snapshotEntityNumbers_t *eNums, bool nested);

// The whole test of one entity against a view, reading the entity as it is
// now: for the entities with flags, callbacks or a number to mend.
void SV_AddEntityIfVisible(snapshotView_t *view, int e) {
  sharedEntity_t *ent = SV_GentityNum(e);
  if (!ent->r.linked) return;
  if (ent->s.number != e) {
    Com_DevPrint("FIXING ENT->S.NUMBER!!!\n");
    ent->s.number = e;
  }
  const int flags = ent->r.serverFlags;
  const int clientNum = view->clientNum;
  snapshotEntityNumbers_t *eNums = view->eNums;

  if (flags & SVF_NEVER_SENT) return;
  if ((flags & SVF_SINGLECLIENT_ONLY) && ent->r.singleClient != clientNum) return;
  if ((flags & SVF_NOT_SINGLECLIENT) && ent->r.singleClient == clientNum) return;

  if (SV_Taken(eNums, e)) return;
  const svEntity_t *svEnt = &sv.svEntities[e];

  if (flags & (SVF_ALWAYS_SENT | SVF_ORIGIN_CLUSTER_ONLY)) {
    if ((flags & SVF_ALWAYS_SENT) || SV_ClusterVisible(view->pvs, svEnt->originCluster)) {
      SV_SnapshotAddEntity(clientNum, ent, e, eNums);
    }
    return;
  }

  if (!SV_AreaConnected(&view->connections, svEnt->areanum) &&
      !SV_AreaConnected(&view->connections, svEnt->areanum2)) {
    return;
  }

  if (!svEnt->numClusters || !SV_EntityClustersVisible(view->pvs, svEnt)) return;

  if (flags & SVF_VISDUMMY) {
    const int other = ent->s.otherEntityNum;
    if (other < 0 || other >= sv.num_entities) return;
    sharedEntity_t *ment = SV_GentityNum(other);
    if (ment->r.linked && !SV_Taken(eNums, other)) {
      ment->s.number = other;
      SV_SnapshotAddEntity(clientNum, ment, other, eNums);
    }
    return;
  }

  if (flags & SVF_VISDUMMY_MULTIPLE) {
    for (int h = 0; h < sv.num_entities; h++) {
      if (h == e) continue;
      sharedEntity_t *ment = SV_GentityNum(h);
      if (!ment->r.linked) continue;
      if (ment->s.number != h) {
        Com_DevPrint("FIXING vis dummy multiple ment->S.NUMBER!!!\n");
        ment->s.number = h;
      }
      if (ment->r.serverFlags & SVF_NEVER_SENT) continue;
      if (SV_Taken(eNums, h)) continue;
      if (ment->s.otherEntityNum == e) SV_SnapshotAddEntity(clientNum, ment, h, eNums);
    }
    return;
  }

  SV_SnapshotAddEntity(clientNum, ent, e, eNums);
  if (flags & SVF_SEES_FROM_ORIGIN2) {
    SV_AddEntitiesVisibleFromPoint(ent->s.origin2, view->frame, eNums, true);
  }
}

// The linked entities of a send round, gathered once for all its builds.
// A plain one (no flag the choice tests, no callback, its number right, in
// a cluster and areas that fit) carries what its test reads; any other is
// tested in full at every build. The gathering holds while the game has not
// run since: only the game changes its entities, and the server links them
// for it.
enum : int32_t {
  SV_CANDIDATE_FULL = 1,           // tested in full
  SV_CANDIDATE_MORE_CLUSTERS = 2,  // plain, touching more than its first cluster
};

struct snapshotCandidate_t {
  int32_t number;
  uint16_t pvsByte;  // the first cluster's byte and bit in a visibility row
  uint8_t pvsBit;
  uint8_t kind;          // SV_CANDIDATE_ bits
  int16_t area, area2;  // plus one: indices of the known connections
};

struct snapshotRound_t {
  bool open;       // inside a send round
  bool gathered;   // the candidates hold
  unsigned gameCalls;  // the game's call count at the gathering
  const void *gentities;
  int gentitySize;
  int numEntities;
  int count;
  snapshotCandidate_t candidates[MAX_GENTITIES];
};

snapshotRound_t snapshotRound;

const int SV_PLAIN_FLAGS_MASK = SVF_NEVER_SENT | SVF_SINGLECLIENT_ONLY | SVF_NOT_SINGLECLIENT | SVF_ALWAYS_SENT |
                                SVF_ORIGIN_CLUSTER_ONLY | SVF_VISDUMMY | SVF_VISDUMMY_MULTIPLE |
                                SVF_SEES_FROM_ORIGIN2;

bool SV_CandidatesHold(void) {
  const snapshotRound_t *r = &snapshotRound;
  return r->gathered && (!gvm || gvm->calls == r->gameCalls) && r->gentities == sv.gentities &&
         r->gentitySize == sv.gentitySize && r->numEntities == sv.num_entities;
}

void SV_GatherCandidates(void) {
  snapshotRound_t *r = &snapshotRound;
  r->gameCalls = gvm ? gvm->calls : 0;
  r->gentities = sv.gentities;
  r->gentitySize = sv.gentitySize;
  r->numEntities = sv.num_entities;
  r->count = 0;
  r->gathered = true;
  const int count = sv.gentities ? sv.num_entities : 0;
  for (int e = 0; e < count; e++) {
    const sharedEntity_t *ent = SV_GentityNum(e);
    if (!ent->r.linked) continue;
    const int flags = ent->r.serverFlags;
    if ((flags & SVF_NEVER_SENT) && ent->s.number == e) continue;
    snapshotCandidate_t *c = &r->candidates[r->count++];
    c->number = e;
    const svEntity_t *svEnt = &sv.svEntities[e];
    if ((flags & SV_PLAIN_FLAGS_MASK) || ent->r.snapshotCallback || ent->s.number != e || !svEnt->numClusters ||
        (unsigned)(svEnt->areanum + 1) >= SV_KNOWN_AREAS || (unsigned)(svEnt->areanum2 + 1) >= SV_KNOWN_AREAS ||
        (unsigned)svEnt->clusternums[0] >= 8u * 65536u) {
      c->kind = SV_CANDIDATE_FULL;
      continue;
    }
    c->pvsByte = (uint16_t)(svEnt->clusternums[0] >> 3);
    c->pvsBit = (uint8_t)(1 << (svEnt->clusternums[0] & 7));
    c->area = (int16_t)(svEnt->areanum + 1);
    c->area2 = (int16_t)(svEnt->areanum2 + 1);
    c->kind = (svEnt->numClusters > 1 || svEnt->lastCluster) ? SV_CANDIDATE_MORE_CLUSTERS : 0;
  }
}

// Whether a plain candidate's areas connect to the view, as the full test
// asks: its second area only when the first is not, and the collision map
// only for an entity not taken yet.
__attribute__((noinline)) int SV_CandidateConnected(snapshotView_t *view, const snapshotCandidate_t *c) {
  if (SV_Taken(view->eNums, c->number)) return 0;
  return SV_AreaConnected(&view->connections, c->area - 1) || SV_AreaConnected(&view->connections, c->area2 - 1);
}

// The plain candidates from c up to the next full one (returned, or last),
// without branches on the outcome, which is as good as random. They are
// marked taken at the end: each is met once per walk.
const snapshotCandidate_t *SV_AddPlainCandidates(snapshotView_t *view, const snapshotCandidate_t *c,
                                                 const snapshotCandidate_t *const last) {
  snapshotEntityNumbers_t *const eNums = view->eNums;
  const byte *const pvs = view->pvs;
  const int8_t *const known = view->connections.known;
  const uint8_t *const taken = eNums->taken;
  int *const list = eNums->snapshotEntities;
  const int first = eNums->numSnapshotEntities;
  int listed = first;
  for (; c < last && !(c->kind & SV_CANDIDATE_FULL); c++) {
    const int number = c->number;
    int connected = known[c->area];
    if (connected == 0) connected = known[c->area2];
    if (connected < 0) connected = SV_CandidateConnected(view, c);
    int visible = pvs[c->pvsByte] & c->pvsBit;
    if (c->kind & SV_CANDIDATE_MORE_CLUSTERS) {
      visible = visible || (connected && SV_EntityClustersVisible(pvs, &sv.svEntities[number]));
    }
    // room for one more: the list holds each entity once at most
    list[listed] = number;
    listed += (visible != 0) & connected & (taken[number] ^ 1);
  }
  for (int i = first; i < listed; i++) SV_Take(eNums, list[i]);
  eNums->numSnapshotEntities = listed;
  return c;
}

// nested: a portal's view, which does not repeat the client's own second view.
void SV_AddEntitiesVisibleFromPoint(const vector3_t origin, clientSnapshot_t *frame,
                                    snapshotEntityNumbers_t *eNums, bool nested) {
  if (sv.state == SS_IDLE) return;

  const int leafnum = CM_PointLeafnum(origin);
  const int clientarea = CM_LeafArea(leafnum);
  const int clientcluster = CM_LeafCluster(leafnum);
  SV_AddAreaBits(frame, clientarea);
  snapshotView_t view;
  view.pvs = CM_ClusterPVS(clientcluster);
  view.connections.clientArea = clientarea;
  std::memset(view.connections.known, -1, sizeof(view.connections.known));
  view.clientNum = frame->ps.clientNum;
  view.frame = frame;
  view.eNums = eNums;

  const int clientNum = view.clientNum;
  if (!nested && clientNum >= 0 && clientNum < sv.num_entities) {
    sharedEntity_t *playerEnt = SV_GentityNum(clientNum);
    if (playerEnt->r.serverFlags & SVF_CLIENT_SEES_FROM_ORIGIN2) {
      SV_AddEntitiesVisibleFromPoint(playerEnt->s.origin2, frame, eNums, true);
    }
  }

  // The gathered candidates while they hold; once the game ran (a callback)
  // the rest of the entities as they are now.
  int e = 0;
  if (SV_CandidatesHold()) {
    const snapshotCandidate_t *c = snapshotRound.candidates;
    const snapshotCandidate_t *const last = c + snapshotRound.count;
    for (;; c++) {
      c = SV_AddPlainCandidates(&view, c, last);
      if (c == last) return;
      SV_AddEntityIfVisible(&view, c->number);
      if (!SV_CandidatesHold()) break;
    }
    e = c->number + 1;
  }
  const int count = sv.gentities ? sv.num_entities : 0;
  for (; e < count; e++) SV_AddEntityIfVisible(&view, e);
}

// The cache lines of a state; kWrite 1 for a ring slot about to be written.
template <int kWrite = 0>
void SV_PrefetchEntity(const entityState_t *ent) {
  const char *p = reinterpret_cast<const char *>(ent);
  for (size_t at = 0; at < sizeof(*ent); at += 64) __builtin_prefetch(p + at, kWrite);
  __builtin_prefetch(p + sizeof(*ent) - 1, kWrite);
}

// A state copied 16 bytes a step (a string move starts slowly for so few).
void SV_CopyEntityState(entityState_t *to, const entityState_t *from) {
  typedef long long chunk_t __attribute__((vector_size(16)));
  static_assert(sizeof(entityState_t) % sizeof(chunk_t) == 0, "entityState_t in whole chunks");
  byte *d = reinterpret_cast<byte *>(to);
  const byte *s = reinterpret_cast<const byte *>(from);
  for (size_t at = 0; at < sizeof(entityState_t); at += sizeof(chunk_t)) {
    chunk_t v;
    std::memcpy(&v, s + at, sizeof(v));
    std::memcpy(d + at, &v, sizeof(v));
  }
}

// The states of the listed entities into the snapshot-entity ring. The ring
// is far larger than the caches: the slots a few entities ahead are fetched
// while these are copied.
void SV_StoreSnapshotEntities(const int *list, int count) {
  enum { AHEAD = 8 };
  const int ringSize = svs.numSnapshotEntities;
  entityState_t *const ring = svs.snapshotEntities;
  int slot = count > 0 ? svs.nextSnapshotEntities % ringSize : 0;
  int ahead = slot;
  for (int i = 0; i < count && i < AHEAD; i++) {
    SV_PrefetchEntity<1>(&ring[ahead]);
    if (++ahead == ringSize) ahead = 0;
  }
  for (int i = 0; i < count; i++) {
    if (i + AHEAD < count) {
      SV_PrefetchEntity<1>(&ring[ahead]);
      if (++ahead == ringSize) ahead = 0;
    }
    SV_CopyEntityState(&ring[slot], &SV_GentityNum(list[i])->s);
    if (++slot == ringSize) slot = 0;
    svs.nextSnapshotEntities++;
    if (svs.nextSnapshotEntities >= 0x7ffffffe) {
      Com_RaiseError(ERRK_FATAL, "svs.nextSnapshotEntities wrapped");
    }
  }
}

// A frame's entities in the snapshot-entity ring, walked in order.
struct snapshotRun_t {
  const entityState_t *ring;
  int ringSize;
  int slot;  // ring slot of the next entity
  int left;  // entities not walked yet
};

snapshotRun_t SV_SnapshotRun(const clientSnapshot_t *frame) {
  snapshotRun_t run = {svs.snapshotEntities, svs.numSnapshotEntities, 0, frame ? frame->num_entities : 0};
  if (run.left > 0) run.slot = frame->first_entity % run.ringSize;
  return run;
}

void SV_SnapshotRunNext(snapshotRun_t *run) {
  run->left--;
  if (++run->slot == run->ringSize) run->slot = 0;
}

void SV_EmitPacketEntities(const clientSnapshot_t *from, const clientSnapshot_t *to, msg_t *msg) {
  snapshotRun_t olds = SV_SnapshotRun(from);
  snapshotRun_t news = SV_SnapshotRun(to);
  while (news.left > 0 || olds.left > 0) {
    const entityState_t *newent = nullptr;
    const entityState_t *oldent = nullptr;
    int newnum = 9999;
    int oldnum = 9999;
    if (news.left > 0) {
      newent = &news.ring[news.slot];
      newnum = newent->number;
    }
    if (olds.left > 0) {
      oldent = &olds.ring[olds.slot];
      oldnum = oldent->number;
      // The old frame was stored a frame ago and is out of the caches by now.
      if (olds.left > 4) {
        int ahead = olds.slot + 4;
        if (ahead >= olds.ringSize) ahead %= olds.ringSize;
        SV_PrefetchEntity(&olds.ring[ahead]);
      }
    }

    if (newnum == oldnum) {
      MSG_WriteDeltaEntity(msg, oldent, newent, 0);
      SV_SnapshotRunNext(&olds);
      SV_SnapshotRunNext(&news);
    } else if (newnum < oldnum) {
      MSG_WriteDeltaEntity(msg, &sv.svEntities[newnum].baseline, newent, 1);
      SV_SnapshotRunNext(&news);
    } else {
      MSG_WriteDeltaEntity(msg, oldent, nullptr, 1);
      SV_SnapshotRunNext(&olds);
    }
  }
  MSG_WriteBits(msg, ENTNUM_NONE, GENTITYNUM_BITS);
}

}  // namespace

void SV_BeginSnapshotRound(void) {
  snapshotRound.open = true;
  snapshotRound.gathered = false;
}

void SV_EndSnapshotRound(void) {
  snapshotRound.open = false;
  snapshotRound.gathered = false;
}

void SV_BuildClientSnapshot(client_t *client) {
  static snapshotEntityNumbers_t entityNumbers;

  clientSnapshot_t *frame = &client->frames[client->netchan.outgoingSequence & PACKET_MASK];
  std::memset(frame->areabits, 0, sizeof(frame->areabits));
  frame->areabytes = 0;
  frame->num_entities = 0;
  entityNumbers.numSnapshotEntities = 0;
  std::memset(entityNumbers.taken, 0, sizeof(entityNumbers.taken));

  sharedEntity_t *clent = client->gentity;
  if (!clent || client->state == CS_ZOMBIE) return;

  const playerState_t *ps = SV_GameClientNum(SV_ClientNum(client));
  frame->ps = *ps;

  const int clientNum = frame->ps.clientNum;
  if (clientNum < 0 || clientNum >= MAX_GENTITIES) {
    Com_RaiseError(ERRK_DROP, "SV_SvEntityForGentity: bad gEnt");
  }
  SV_Take(&entityNumbers, clientNum);

  vector3_t org;
  if (clent->r.serverFlags & SVF_CLIENT_VIEW_AT_ORIGIN2) {
    Vec3_Copy(clent->s.origin2, org);
  } else {
    Vec3_Copy(ps->origin, org);
  }
  org[2] += ps->viewheight;
  if (ps->leanf != 0) {
    vector3_t angles = {ps->viewangles[0], ps->viewangles[1], ps->viewangles[2] + ps->leanf * 0.5f};
    vector3_t forward, right, up;
    Angles_ToVectors(angles, forward, right, up);
    Vec3_MA(org, ps->leanf, right, org);
  }

  // Outside a send round every build gathers for itself.
  if (!snapshotRound.open || !SV_CandidatesHold()) SV_GatherCandidates();
  SV_AddEntitiesVisibleFromPoint(org, frame, &entityNumbers, false);

  int *list = entityNumbers.snapshotEntities;
  const int count = entityNumbers.numSnapshotEntities;
  if (std::adjacent_find(list, list + count, std::greater_equal<int>()) != list + count) {
    std::sort(list, list + count);
    for (int i = 1; i < count; i++) {
      if (list[i] == list[i - 1]) Com_RaiseError(ERRK_DROP, "SV_QsortEntityStates: duplicated entity");
    }
  }

  // the client is told the areas it cannot see
  for (int i = 0; i < MAX_MAP_AREA_BYTES; i++) frame->areabits[i] ^= 0xff;

  frame->first_entity = svs.nextSnapshotEntities;
  SV_StoreSnapshotEntities(list, count);
  frame->num_entities = count;
}

void SV_WriteSnapshot(client_t *client, msg_t *msg) {
  const int outgoing = client->netchan.outgoingSequence;
  clientSnapshot_t *frame = &client->frames[outgoing & PACKET_MASK];
  const clientSnapshot_t *oldframe = nullptr;
  int lastframe = 0;

  if (client->deltaMessage > 0 && client->state == CS_ACTIVE) {
    lastframe = outgoing - client->deltaMessage;
    if (lastframe >= PACKET_BACKUP - 3) {
      Com_DevPrint("%s: Delta request from out of date packet.\n", client->name);
      lastframe = 0;
    } else {
      oldframe = &client->frames[client->deltaMessage & PACKET_MASK];
      if (oldframe->first_entity <= svs.nextSnapshotEntities - svs.numSnapshotEntities) {
        Com_DevPrint("%s: Delta request from out of date entities.\n", client->name);
        oldframe = nullptr;
        lastframe = 0;
      }
    }
  }

  MSG_WriteByte(msg, svc_snapshot);
  MSG_WriteLong(msg, svs.time);
  MSG_WriteByte(msg, lastframe);

  int snapFlags = svs.snapFlagServerBit;
  if (client->rateDelayed) snapFlags |= SNAPF_RATE_DELAYED;
  if (client->state != CS_ACTIVE) snapFlags |= SNAPF_NOT_ACTIVE;
  MSG_WriteByte(msg, snapFlags);

  MSG_WriteByte(msg, frame->areabytes);
  MSG_WriteData(msg, frame->areabits, frame->areabytes);

  MSG_WriteDeltaPlayerstate(msg, oldframe ? &oldframe->ps : nullptr, &frame->ps);
  SV_EmitPacketEntities(oldframe, frame, msg);

  for (int i = 0; i < sv_padPackets->integer; i++) MSG_WriteByte(msg, svc_nop);
}
