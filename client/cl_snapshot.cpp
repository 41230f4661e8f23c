// Snapshots: rebuilt by delta against an older snapshot and the entity
// baselines into the ring of 32, with the ping and the player-visibility test.
#include "client/client.h"

#include "collision/cm_public.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "core/strings.h"

#include <cstring>

// Turns a snapshot message into the client's newest view of the game. CL_ParseSnapshot reads the
// header, picks the older snapshot the message is a delta from and checks that it can still be
// used, then CL_ParsePacketEntities merges that snapshot's entities with the changes in the
// message. CL_DeltaEntity appends each result to one ring of entity states shared by the
// snapshots, which hold just a start number and a count. An accepted snapshot becomes cl.snap and
// is stored in cl.snapshots, where later deltas look for it.
enum {
  PARSE_ENTITIES_DELTA_LIMIT = MAX_PARSE_ENTITIES - 128,
  EF_HIDDEN_PLAYER = 0x40,  // eFlags bit: not seen for a while
  PLAYER_HIDE_MS = 600,
};

// Tests whether the local player could see another player: traces run from the eye to seven points
// spread over the body, and the first one that meets nothing solid gives 1.
int CL_UpdatePlayerVisibility(const entityState_t *es) {
  vector3_t eye = {cl.visibilityOrigin[0], cl.visibilityOrigin[1],
                   cl.visibilityOrigin[2] + cl.snap.ps.viewheight - 1};
  if (cl.snap.ps.leanf != 0) {
    // A lean moves the eye sideways by leanf units along the view's right vector, with half the
    // lean added to the roll.
    vector3_t angles = {cl.snap.ps.viewangles[0], cl.snap.ps.viewangles[1],
                        cl.snap.ps.viewangles[2] + cl.snap.ps.leanf * 0.5f};
    vector3_t right;
    Angles_ToVectors(angles, nullptr, right, nullptr);
    Vec3_MA(eye, cl.snap.ps.leanf, right, eye);
  }

  const float *t = es->pos.trBase;
  vector3_t dir, side;
  Vec3_Subtract(t, eye, dir);
  Vec3_NormalizeFast(dir);
  // Crossing the line of sight with the up axis gives a horizontal direction, so the side offsets
  // spread across the body as seen from the eye.
  const vector3_t up = {0, 0, 1};
  Vec3_Cross(dir, up, side);
  Vec3_NormalizeFast(side);

  const bool low = es->animMovetype != 0;  // crouching or prone
  const float h = low ? 16.0f : 40.0f;
  const struct {
    float side, z;
  } points[7] = {{0, h}, {0, h + 16}, {0, 0}, {18, 8}, {10, low ? 28.0f : 52.0f},
                 {-10, 2}, {-18, low ? 16.0f : 36.0f}};
  for (const auto &p : points) {
    vector3_t end;
    Vec3_MA(t, p.side, side, end);
    end[2] += p.z;
    trace_t tr;
    CM_BoxTrace(&tr, eye, end, nullptr, nullptr, 0, CONTENTS_SOLID, 0);
    if (tr.fraction == 1.0f) return 1;
  }
  return 0;
}

void CL_DeltaEntity(msg_t *msg, clSnapshot_t *frame, int newnum, const entityState_t *old,
                    int unchanged) {
  entityState_t *state = &cl.parseEntities[cl.parseEntitiesNum & (MAX_PARSE_ENTITIES - 1)];
  if (unchanged) {
    *state = *old;
  } else {
    MSG_ReadDeltaEntity(msg, old, state, newnum);
  }
  // The ring position has not moved yet, so the next entity overwrites this slot and the removed
  // one never enters the frame.
  if (state->number == ENTNUM_NONE) return;  // removed

  if (clc.onlyVisibleClients && state->number >= 0 && state->number < MAX_CLIENTS) {
    if (CL_UpdatePlayerVisibility(state)) {
      state->eFlags &= ~EF_HIDDEN_PLAYER;
      // Between the last sighting and the limit the flag keeps the value it came with. Last seen
      // at 1000, a player is still left alone at 1600, as 1000 < 1000 is false, and is hidden from
      // 1601 on.
      cl.clientLastSeen[state->number] = frame->serverTime;
    } else if (cl.clientLastSeen[state->number] < frame->serverTime - PLAYER_HIDE_MS) {
      state->eFlags |= EF_HIDDEN_PLAYER;
    }
  }
  cl.parseEntitiesNum++;
  frame->numEntities++;
}

// Merges two lists sorted by entity number. Old entities the message skips are carried over, those
// it names are read as a delta from the old state, and new ones as a delta from their baseline.
void CL_ParsePacketEntities(msg_t *msg, const clSnapshot_t *oldframe, clSnapshot_t *newframe) {
  newframe->parseEntitiesNum = cl.parseEntitiesNum;
  newframe->numEntities = 0;

  int oldindex = 0;
  const entityState_t *oldstate = nullptr;
  // Larger than any entity number the message can hold, so once the old list has run out the
  // comparisons below treat the next new entity as having no old state.
  int oldnum = 99999;
  auto nextOld = [&]() {
    if (!oldframe || oldindex >= oldframe->numEntities) {
      oldnum = 99999;
      return;
    }
    oldstate = &cl.parseEntities[(oldframe->parseEntitiesNum + oldindex) &
                                 (MAX_PARSE_ENTITIES - 1)];
    oldnum = oldstate->number;
  };
  nextOld();

  int lastnum = -1;
  for (;;) {
    const int newnum = MSG_ReadBits(msg, GENTITYNUM_BITS);
    if (newnum == ENTNUM_NONE) break;
    if (msg->readcount > msg->cursize) {
      Com_RaiseError(ERRK_DROP, "CL_ParsePacketEntities: end of message");
    }
    // Numbers ascend; anything else would let one snapshot hold an entity
    // twice and overrun the parse ring.
    if (newnum <= lastnum) {
      Com_RaiseError(ERRK_DROP, "CL_ParsePacketEntities: entity %i after %i", newnum, lastnum);
    }
    lastnum = newnum;

    while (oldnum < newnum) {
      if (cl_shownet->integer == 3) Com_Print("%3i:  unchanged: %i\n", msg->readcount, oldnum);
      CL_DeltaEntity(msg, newframe, oldnum, oldstate, 1);
      oldindex++;
      nextOld();
    }
    if (oldnum == newnum) {
      if (cl_shownet->integer == 3) Com_Print("%3i:  delta: %i\n", msg->readcount, newnum);
      CL_DeltaEntity(msg, newframe, newnum, oldstate, 0);
      oldindex++;
      nextOld();
      continue;
    }
    if (cl_shownet->integer == 3) Com_Print("%3i:  baseline: %i\n", msg->readcount, newnum);
    CL_DeltaEntity(msg, newframe, newnum, &cl.entityBaselines[newnum], 0);
  }

  // The message has ended, so what remains of the old list is unchanged and still has to be copied
  // into this frame.
  while (oldnum != 99999) {
    if (cl_shownet->integer == 3) Com_Print("%3i:  unchanged: %i\n", msg->readcount, oldnum);
    CL_DeltaEntity(msg, newframe, oldnum, oldstate, 1);
    oldindex++;
    nextOld();
  }
  if (cl_shownuments->integer) Com_Print("Entities in packet: %i\n", newframe->numEntities);
}

// "demos/<map>_<day>_<month>.dm_84" for cl_autorecord.
static void CL_AutoRecord(void) {
  char map[MAX_QPATH];
  // Cuts the folder and the extension: "maps/abc.bsp" becomes "abc". The month gets 1 added below
  // because tm_mon counts from 0.
  const char *slash = std::strchr(cl.mapname, '/');
  Xs_strncpyz(map, slash ? slash + 1 : cl.mapname, sizeof(map));
  char *dot = std::strchr(map, '.');
  if (dot) *dot = 0;
  timeFields_t now;
  Com_LocalTime(&now);
  CL_BeginDemoRecording(
      va("demos/%s_%i_%i.dm_%d", map, now.tm_mday, now.tm_mon + 1, PROTOCOL_VERSION));
}

void CL_ParseSnapshot(msg_t *msg) {
  static clSnapshot_t newSnap;
  std::memset(&newSnap, 0, sizeof(newSnap));
  newSnap.serverCommandNum = clc.serverCommandSequence;
  newSnap.serverTime = MSG_ReadLong(msg);
  newSnap.messageNum = clc.serverMessageSequence;
  const int deltaNum = MSG_ReadByte(msg);
  // The byte says how many messages back the base lies: in message 100 a 3 means snapshot 97. Zero
  // means no base.
  newSnap.deltaNum = deltaNum ? newSnap.messageNum - deltaNum : -1;
  newSnap.snapFlags = MSG_ReadByte(msg);

  const clSnapshot_t *old = nullptr;
  if (newSnap.deltaNum <= 0) {
    newSnap.valid = 1;  // a full snapshot
    if (clc.demorecording) {
      clc.demowaiting = 0;
    } else if (cl_autorecord->integer) {
      CL_AutoRecord();
    }
  } else {
    old = &cl.snapshots[newSnap.deltaNum & PACKET_MASK];
    // A base that fails one of these tests leaves valid at 0, yet parsing goes on, so the message
    // is read to the end of its entities before the snapshot is dropped.
    if (!old->valid) {
      Com_Print("Delta from invalid frame (not supposed to happen!).\n");
    } else if (old->messageNum != newSnap.deltaNum) {
      Com_DevPrint("Delta frame too old.\n");
    } else if (cl.parseEntitiesNum - old->parseEntitiesNum > PARSE_ENTITIES_DELTA_LIMIT) {
      Com_DevPrint("Delta parseEntitiesNum too old.\n");
    } else {
      newSnap.valid = 1;
    }
  }

  const int len = MSG_ReadByte(msg);
  // The length comes from the message and is checked before that many bytes are read into the
  // fixed areamask.
  if (len < 0 || len > MAX_AREAMASK_BYTES) {
    Com_RaiseError(ERRK_DROP, "CL_ParseSnapshot: Invalid size %d for areamask.", len);
  }
  MSG_ReadData(msg, newSnap.areamask, len);

  if (cl_shownet->integer >= 2) Com_Print("%3i:%s\n", msg->readcount, "playerstate");
  MSG_ReadDeltaPlayerstate(msg, old ? &old->ps : nullptr, &newSnap.ps);

  if (cl_shownet->integer >= 2) Com_Print("%3i:%s\n", msg->readcount, "packet entities");
  CL_ParsePacketEntities(msg, old, &newSnap);

  if (!newSnap.valid) return;

  // The ring slots of skipped messages no longer hold their snapshots.
  int oldMessageNum = cl.snap.messageNum + 1;
  // One lap of the ring is enough. Going from message 10 to 100 with 32 slots, the start moves
  // from 11 to 69, and 69 to 99 are marked invalid.
  if (newSnap.messageNum - oldMessageNum >= PACKET_BACKUP) {
    oldMessageNum = newSnap.messageNum - (PACKET_BACKUP - 1);
  }
  for (; oldMessageNum < newSnap.messageNum; oldMessageNum++) {
    cl.snapshots[oldMessageNum & PACKET_MASK].valid = 0;
  }

  cl.snap = newSnap;
  cl.snap.ping = 999;
  // Walks from the newest packet back to the first whose last command the server has already run;
  // the time since it was sent is the ping. If none fits, 999 stays.
  for (int i = 0; i < PACKET_BACKUP; i++) {
    const int packetNum = (clc.netchan.outgoingSequence - 1 - i) & PACKET_MASK;
    if (cl.snap.ps.commandTime >= cl.outPackets[packetNum].p_serverTime) {
      cl.snap.ping = cls.realtime - cl.outPackets[packetNum].p_realtime;
      break;
    }
  }
  // Copied after the ping is known, so that the ring's copy carries it too.
  cl.snapshots[cl.snap.messageNum & PACKET_MASK] = cl.snap;
  if (cl_shownet->integer == 3) {
    Com_Print("   snapshot:%i  delta:%i  ping:%i\n", cl.snap.messageNum, cl.snap.deltaNum,
              cl.snap.ping);
  }
  cl.newSnapshots = 1;
}
