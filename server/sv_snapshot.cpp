// Snapshots: the entities a client may see (areas, PVS clusters, server
// flags, portal views, the game's callback), the snapshot-entity store and
// the delta-coded svc_snapshot message.
#include "server/sv_net_local.h"

#include "core/common.h"
#include "core/mathlib.h"
#include "core/vm.h"

#include <algorithm>
#include <cstring>

namespace {

struct snapshotEntityNumbers_t {
  int numSnapshotEntities;
  int snapshotEntities[MAX_SNAPSHOT_ENTITIES];
};

bool SV_ClusterVisible(const byte *pvs, int cluster) {
  return cluster >= 0 && (pvs[cluster >> 3] & (1 << (cluster & 7)));
}

void SV_SnapshotAddEntity(int clientEntityNum, svEntity_t *svEnt, const sharedEntity_t *gEnt,
                          int number, snapshotEntityNumbers_t *eNums) {
  svEnt->snapshotCounter = sv.snapshotCounter;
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
struct areaConnections_t {
  int clientArea;
  int8_t known[256];  // -1 not asked yet
};

bool SV_AreaConnectedSlow(areaConnections_t *c, int area) {
  if (area < 0 || area >= (int)sizeof(c->known)) return CM_AreasConnected(c->clientArea, area) != 0;
  c->known[area] = (int8_t)(CM_AreasConnected(c->clientArea, area) != 0);
  return c->known[area] != 0;
}

inline bool SV_AreaConnected(areaConnections_t *c, int area) {
  if ((unsigned)area < sizeof(c->known) && c->known[area] >= 0) return c->known[area] != 0;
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

// nested: a portal's view, which does not repeat the client's own second view.
void SV_AddEntitiesVisibleFromPoint(const vector3_t origin, clientSnapshot_t *frame,
                                    snapshotEntityNumbers_t *eNums, bool nested) {
  if (sv.state == SS_IDLE) return;

  const int leafnum = CM_PointLeafnum(origin);
  const int clientarea = CM_LeafArea(leafnum);
  const int clientcluster = CM_LeafCluster(leafnum);
  SV_AddAreaBits(frame, clientarea);
  const byte *pvs = CM_ClusterPVS(clientcluster);
  areaConnections_t connections;
  connections.clientArea = clientarea;
  std::memset(connections.known, -1, sizeof(connections.known));

  const int clientNum = frame->ps.clientNum;
  if (!nested && clientNum >= 0 && clientNum < sv.num_entities) {
    sharedEntity_t *playerEnt = SV_GentityNum(clientNum);
    if (playerEnt->r.serverFlags & SVF_CLIENT_SEES_FROM_ORIGIN2) {
      SV_AddEntitiesVisibleFromPoint(playerEnt->s.origin2, frame, eNums, true);
    }
  }

  // The game's entity array, walked by address (SV_GentityNum checks each
  // number; these are in range by construction).
  byte *const gentities = (byte *)sv.gentities;
  const intptr_t gentitySize = sv.gentitySize;
  const int count = gentities ? sv.num_entities : 0;
  const int counter = sv.snapshotCounter;
  for (int e = 0; e < count; e++) {
    sharedEntity_t *ent = (sharedEntity_t *)(gentities + gentitySize * e);
    if (!ent->r.linked) continue;
    if (ent->s.number != e) {
      Com_DevPrint("FIXING ENT->S.NUMBER!!!\n");
      ent->s.number = e;
    }
    const int flags = ent->r.serverFlags;

    if (flags & (SVF_NEVER_SENT | SVF_SINGLECLIENT_ONLY | SVF_NOT_SINGLECLIENT)) {
      if (flags & SVF_NEVER_SENT) continue;
      if ((flags & SVF_SINGLECLIENT_ONLY) && ent->r.singleClient != clientNum) continue;
      if ((flags & SVF_NOT_SINGLECLIENT) && ent->r.singleClient == clientNum) continue;
    }

    svEntity_t *svEnt = &sv.svEntities[e];
    if (svEnt->snapshotCounter == counter) continue;

    if (flags & (SVF_ALWAYS_SENT | SVF_ORIGIN_CLUSTER_ONLY)) {
      if ((flags & SVF_ALWAYS_SENT) || SV_ClusterVisible(pvs, svEnt->originCluster)) {
        SV_SnapshotAddEntity(clientNum, svEnt, ent, e, eNums);
      }
      continue;
    }

    if (!SV_AreaConnected(&connections, svEnt->areanum) && !SV_AreaConnected(&connections, svEnt->areanum2)) {
      continue;
    }

    if (!svEnt->numClusters) continue;
    const int first = svEnt->clusternums[0];
    if (!SV_ClusterVisible(pvs, first) && !SV_EntityClustersVisible(pvs, svEnt)) continue;

    if (flags & SVF_VISDUMMY) {
      const int other = ent->s.otherEntityNum;
      if (other < 0 || other >= sv.num_entities) continue;
      sharedEntity_t *ment = SV_GentityNum(other);
      svEntity_t *master = &sv.svEntities[other];
      if (ment->r.linked && master->snapshotCounter != sv.snapshotCounter) {
        ment->s.number = other;
        SV_SnapshotAddEntity(clientNum, master, ment, other, eNums);
      }
      continue;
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
        svEntity_t *master = &sv.svEntities[h];
        if (master->snapshotCounter == sv.snapshotCounter) continue;
        if (ment->s.otherEntityNum == e) SV_SnapshotAddEntity(clientNum, master, ment, h, eNums);
      }
      continue;
    }

    SV_SnapshotAddEntity(clientNum, svEnt, ent, e, eNums);
    if (flags & SVF_SEES_FROM_ORIGIN2) {
      SV_AddEntitiesVisibleFromPoint(ent->s.origin2, frame, eNums, true);
    }
  }
}

entityState_t *SV_SnapshotEntity(int index) {
  return &svs.snapshotEntities[index % svs.numSnapshotEntities];
}

void SV_PrefetchEntity(const entityState_t *ent) {
  const char *p = reinterpret_cast<const char *>(ent);
  for (size_t at = 0; at < sizeof(*ent); at += 64) __builtin_prefetch(p + at);
  __builtin_prefetch(p + sizeof(*ent) - 1);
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

void SV_BuildClientSnapshot(client_t *client) {
  static snapshotEntityNumbers_t entityNumbers;
  sv.snapshotCounter++;

  clientSnapshot_t *frame = &client->frames[client->netchan.outgoingSequence & PACKET_MASK];
  std::memset(frame->areabits, 0, sizeof(frame->areabits));
  frame->areabytes = 0;
  frame->num_entities = 0;
  entityNumbers.numSnapshotEntities = 0;

  sharedEntity_t *clent = client->gentity;
  if (!clent || client->state == CS_ZOMBIE) return;

  const playerState_t *ps = SV_GameClientNum(SV_ClientNum(client));
  frame->ps = *ps;

  const int clientNum = frame->ps.clientNum;
  if (clientNum < 0 || clientNum >= MAX_GENTITIES) {
    Com_RaiseError(ERRK_DROP, "SV_SvEntityForGentity: bad gEnt");
  }
  sv.svEntities[clientNum].snapshotCounter = sv.snapshotCounter;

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

  SV_AddEntitiesVisibleFromPoint(org, frame, &entityNumbers, false);

  int *list = entityNumbers.snapshotEntities;
  const int count = entityNumbers.numSnapshotEntities;
  std::sort(list, list + count);
  for (int i = 1; i < count; i++) {
    if (list[i] == list[i - 1]) Com_RaiseError(ERRK_DROP, "SV_QsortEntityStates: duplicated entity");
  }

  // the client is told the areas it cannot see
  for (int i = 0; i < MAX_MAP_AREA_BYTES; i++) frame->areabits[i] ^= 0xff;

  frame->first_entity = svs.nextSnapshotEntities;
  for (int i = 0; i < count; i++) {
    const sharedEntity_t *ent = SV_GentityNum(list[i]);
    *SV_SnapshotEntity(svs.nextSnapshotEntities) = ent->s;
    svs.nextSnapshotEntities++;
    if (svs.nextSnapshotEntities >= 0x7ffffffe) {
      Com_RaiseError(ERRK_FATAL, "svs.nextSnapshotEntities wrapped");
    }
  }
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
