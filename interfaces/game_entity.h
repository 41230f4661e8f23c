// The engine-visible part of a server-game entity, and the bits of its server
// flags the engine reads. The server game lays out its entities with this
// record first; the layout is part of the module interface.
#pragma once

#include "interfaces/records.h"

#include <cstddef>

// serverFlags bits
enum : int32_t {
  SVF_NEVER_SENT = 0x1,                  // never in a snapshot
  SVF_VISDUMMY = 0x4,                    // sends the entity named by otherEntityNum instead
  SVF_BOT = 0x8,                         // the client is a bot
  SVF_ALWAYS_SENT = 0x20,                // sent to every client without a visibility test
  SVF_SEES_FROM_ORIGIN2 = 0x40,          // what is visible from origin2 is added too
  SVF_CAPSULE = 0x200,                   // clip against a capsule instead of a box
  SVF_VISDUMMY_MULTIPLE = 0x400,         // sends every entity whose otherEntityNum is this one
  SVF_SINGLECLIENT_ONLY = 0x800,         // sent only to singleClient
  SVF_NO_SERVERINFO = 0x1000,            // a client entity: config string 0 is not pushed
  SVF_NOT_SINGLECLIENT = 0x2000,         // not sent to singleClient
  SVF_ORIGIN_CLUSTER_ONLY = 0x4000,      // visible by its origin's cluster alone
  SVF_CLIENT_SEES_FROM_ORIGIN2 = 0x8000, // a client entity: also sees from its origin2
  SVF_CLIENT_VIEW_AT_ORIGIN2 = 0x10000,  // a client entity: views from its origin2
};

struct sharedEntityInfo_t {
  int32_t linked;  // set by the link call, cleared by the unlink call
  int32_t linkCount;
  int32_t serverFlags;
  int32_t singleClient;
  int32_t brushModel;  // set by the brush-model call
  vector3_t mins, maxs;
  int32_t contents;  // CONTENTS_ bits; 0 is not solid
  vector3_t absMins, absMaxs;  // set by the link call
  vector3_t currentOrigin;
  vector3_t currentAngles;
  int32_t ownerNum;  // ENTITYNUM_NONE when none
  int32_t reserved[2];
  int32_t snapshotCallback;  // non-zero: ask the game before sending
};

struct sharedEntity_t {
  entityState_t s;
  sharedEntityInfo_t r;
};

static_assert(sizeof(sharedEntityInfo_t) == 112, "sharedEntityInfo_t layout");
static_assert(offsetof(sharedEntityInfo_t, mins) == 20, "sharedEntityInfo_t layout");
static_assert(offsetof(sharedEntityInfo_t, contents) == 44, "sharedEntityInfo_t layout");
static_assert(offsetof(sharedEntityInfo_t, currentOrigin) == 72, "sharedEntityInfo_t layout");
static_assert(offsetof(sharedEntityInfo_t, ownerNum) == 96, "sharedEntityInfo_t layout");
static_assert(offsetof(sharedEntityInfo_t, snapshotCallback) == 108, "sharedEntityInfo_t layout");
static_assert(sizeof(sharedEntity_t) == 400, "sharedEntity_t layout");
