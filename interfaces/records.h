// Records that the game modules share with the engine and that the engine
// carries over the wire: entity state, player state, user command. Their
// layouts are part of the module interface; every field is a 32-bit
// little-endian word unless noted.
#pragma once

#include "interfaces/basic_types.h"

// Fixes the byte layout of three plain records and has no code of its own. The constants here size
// arrays inside the entity and player records, so a change to one moves each field behind the
// array it sizes. An entity record embeds two trajectories, and both the entity and the player
// record carry an event queue of the same shape. The static_asserts after each record compare its
// size, and in the larger ones chosen field offsets, with fixed numbers, so a layout change stops
// the build instead of reaching a module built against the old layout.
enum {
  MAX_PS_EVENTS = 4,
  MAX_STATS = 16,
  MAX_PERSISTANT = 16,
  MAX_POWERUPS = 16,
  MAX_HOLDABLE = 16,
  MAX_WEAPONS = 64,
  MAX_WEAPONS_WORDS = 2,  // weapons bit set
};

// Motion record; only the game modules evaluate it.
struct trajectory_t {
  int32_t trType;
  int32_t trTime;      // ms
  int32_t trDuration;  // ms
  vector3_t trBase;
  vector3_t trDelta;
};
// Three words and two 12-byte vectors: 12 + 24 = 36. The record is embedded twice in
// entityState_t, so one extra word here would move apos from 48 to 52 and time from 84 to 92.
static_assert(sizeof(trajectory_t) == 36, "trajectory_t layout");

// 72 words without padding, since each member is a 4-byte word or is made of them. The order is
// part of the interface: a field inserted in the middle shifts everything after it for modules
// already built.
struct entityState_t {
  int32_t number;  // 0..1023
  int32_t eType;
  int32_t eFlags;
  // The two trajectories lie back to back, pos at bytes 12 to 47 and apos at 48 to 83.
  trajectory_t pos;
  trajectory_t apos;
  int32_t time;
  int32_t time2;
  vector3_t origin;
  vector3_t origin2;
  vector3_t angles;
  vector3_t angles2;
  int32_t otherEntityNum;
  int32_t otherEntityNum2;
  int32_t groundEntityNum;
  int32_t constantLight;
  int32_t dl_intensity;
  int32_t loopSound;
  int32_t modelindex;
  int32_t modelindex2;
  int32_t clientNum;
  int32_t frame;
  int32_t solid;
  int32_t event;
  int32_t eventParm;
  int32_t eventSequence;
  // Both arrays are sized by MAX_PS_EVENTS, so an event and its parameter can share an index.
  // playerState_t holds the same pair with the same length.
  int32_t events[MAX_PS_EVENTS];
  int32_t eventParms[MAX_PS_EVENTS];
  // A single word here, while playerState_t has MAX_POWERUPS words under the same name, so the two
  // cannot be copied onto each other directly.
  int32_t powerups;
  int32_t weapon;
  int32_t legsAnim;
  int32_t torsoAnim;
  int32_t density;
  int32_t dmgFlags;
  int32_t onFireStart;
  int32_t onFireEnd;
  int32_t nextWeapon;
  int32_t teamNum;
  int32_t effect1Time;
  int32_t effect2Time;
  int32_t effect3Time;
  int32_t aiState;
  int32_t animMovetype;
};

// The size alone would not notice two fields trading places, which is why offsets are checked too.
// Not each field has its own check: swapping modelindex and modelindex2, between loopSound at 160
// and clientNum at 172, would still compile, so keep the order by hand.
static_assert(sizeof(entityState_t) == 288, "entityState_t layout");
static_assert(offsetof(entityState_t, eType) == 4, "entityState_t layout");
static_assert(offsetof(entityState_t, pos) == 12, "entityState_t layout");
static_assert(offsetof(entityState_t, apos) == 48, "entityState_t layout");
static_assert(offsetof(entityState_t, time) == 84, "entityState_t layout");
static_assert(offsetof(entityState_t, origin) == 92, "entityState_t layout");
static_assert(offsetof(entityState_t, angles2) == 128, "entityState_t layout");
static_assert(offsetof(entityState_t, otherEntityNum) == 140, "entityState_t layout");
static_assert(offsetof(entityState_t, constantLight) == 152, "entityState_t layout");
static_assert(offsetof(entityState_t, loopSound) == 160, "entityState_t layout");
static_assert(offsetof(entityState_t, clientNum) == 172, "entityState_t layout");
static_assert(offsetof(entityState_t, frame) == 176, "entityState_t layout");
static_assert(offsetof(entityState_t, events) == 196, "entityState_t layout");
static_assert(offsetof(entityState_t, eventParms) == 212, "entityState_t layout");
static_assert(offsetof(entityState_t, powerups) == 228, "entityState_t layout");
static_assert(offsetof(entityState_t, density) == 244, "entityState_t layout");
static_assert(offsetof(entityState_t, teamNum) == 264, "entityState_t layout");
static_assert(offsetof(entityState_t, aiState) == 280, "entityState_t layout");
static_assert(offsetof(entityState_t, animMovetype) == 284, "entityState_t layout");

// Player state. The localNNN words (named by their offset) are never sent:
// a receiver keeps them from its base.
struct playerState_t {
  int32_t commandTime;
  int32_t pm_type;
  int32_t bobCycle;
  int32_t pm_flags;
  int32_t pm_time;
  vector3_t origin;
  vector3_t velocity;
  int32_t weaponTime;
  int32_t weaponDelay;
  int32_t grenadeTimeLeft;
  int32_t gravity;
  float leanf;
  int32_t speed;
  // Integers like usercmd_t::angles, unlike viewangles below, which is a vector3_t.
  int32_t delta_angles[3];
  int32_t groundEntityNum;
  int32_t legsTimer;
  int32_t legsAnim;
  int32_t torsoTimer;
  int32_t torsoAnim;
  int32_t movementDir;
  int32_t eFlags;
  int32_t eventSequence;
  int32_t events[MAX_PS_EVENTS];
  int32_t eventParms[MAX_PS_EVENTS];
  // The number in the name is the byte offset: four words fill 144 to 159 and clientNum follows at
  // 160. A word added earlier in the record would make this name and the later ones wrong.
  int32_t local144[4];
  int32_t clientNum;
  int32_t weapon;
  int32_t weaponstate;
  int32_t local172;
  vector3_t viewangles;
  int32_t viewheight;
  int32_t damageEvent;
  int32_t damageYaw;
  int32_t damagePitch;
  int32_t damageCount;
  int32_t stats[MAX_STATS];
  int32_t persistant[MAX_PERSISTANT];
  int32_t powerups[MAX_POWERUPS];
  // One word for each weapon number, 64 * 4 = 256 bytes per array: ammo covers 400 to 655 and
  // ammoclip 656 to 911.
  int32_t ammo[MAX_WEAPONS];
  int32_t ammoclip[MAX_WEAPONS];
  int32_t holdable[MAX_HOLDABLE];
  int32_t local976;
  // 64 weapons at 32 bits a word need two words. MAX_WEAPONS_WORDS is a separate literal, so it
  // does not follow when MAX_WEAPONS changes.
  int32_t weapons[MAX_WEAPONS_WORDS];
  vector3_t mins;
  vector3_t maxs;
  float crouchMaxZ;
  float crouchViewHeight;
  float standViewHeight;
  float deadViewHeight;
  float runSpeedScale;
  float sprintSpeedScale;
  float crouchSpeedScale;
  int32_t viewlocked;
  int32_t viewlocked_entNum;
  float friction;
  int32_t nextWeapon;
  int32_t teamNum;
  int32_t onFireStart;
  int32_t serverCursorHint;
  int32_t serverCursorHintVal;
  // 18 words, 72 bytes, reach from 1072 to classWeaponTime at 1144.
  int32_t local1072[18];
  int32_t classWeaponTime;
  int32_t local1148;
  int32_t weapAnim;
  int32_t local1156[2];
  int32_t aimSpreadScale;
  // The longest unsent run: 67 words, 268 bytes, end at 1436, where curWeapHeat starts.
  int32_t local1168[67];
  int32_t curWeapHeat;
  int32_t identifyClient;
  int32_t identifyClientHealth;
  int32_t aiState;
};

// 363 words in all, 94 of them in the localNNN members. The asserts pin the start of each localNNN
// block, which keeps the offsets in their names true.
static_assert(sizeof(playerState_t) == 1452, "playerState_t layout");
static_assert(offsetof(playerState_t, leanf) == 60, "playerState_t layout");
static_assert(offsetof(playerState_t, groundEntityNum) == 80, "playerState_t layout");
static_assert(offsetof(playerState_t, legsAnim) == 88, "playerState_t layout");
static_assert(offsetof(playerState_t, torsoTimer) == 92, "playerState_t layout");
static_assert(offsetof(playerState_t, eventParms) == 128, "playerState_t layout");
static_assert(offsetof(playerState_t, local144) == 144, "playerState_t layout");
static_assert(offsetof(playerState_t, clientNum) == 160, "playerState_t layout");
static_assert(offsetof(playerState_t, local172) == 172, "playerState_t layout");
static_assert(offsetof(playerState_t, viewangles) == 176, "playerState_t layout");
static_assert(offsetof(playerState_t, damageCount) == 204, "playerState_t layout");
static_assert(offsetof(playerState_t, stats) == 208, "playerState_t layout");
static_assert(offsetof(playerState_t, persistant) == 272, "playerState_t layout");
static_assert(offsetof(playerState_t, powerups) == 336, "playerState_t layout");
static_assert(offsetof(playerState_t, ammo) == 400, "playerState_t layout");
static_assert(offsetof(playerState_t, ammoclip) == 656, "playerState_t layout");
static_assert(offsetof(playerState_t, holdable) == 912, "playerState_t layout");
static_assert(offsetof(playerState_t, local976) == 976, "playerState_t layout");
static_assert(offsetof(playerState_t, weapons) == 980, "playerState_t layout");
static_assert(offsetof(playerState_t, mins) == 988, "playerState_t layout");
static_assert(offsetof(playerState_t, crouchMaxZ) == 1012, "playerState_t layout");
static_assert(offsetof(playerState_t, viewlocked) == 1040, "playerState_t layout");
static_assert(offsetof(playerState_t, friction) == 1048, "playerState_t layout");
static_assert(offsetof(playerState_t, serverCursorHintVal) == 1068, "playerState_t layout");
static_assert(offsetof(playerState_t, local1072) == 1072, "playerState_t layout");
static_assert(offsetof(playerState_t, classWeaponTime) == 1144, "playerState_t layout");
static_assert(offsetof(playerState_t, local1148) == 1148, "playerState_t layout");
static_assert(offsetof(playerState_t, weapAnim) == 1152, "playerState_t layout");
static_assert(offsetof(playerState_t, local1156) == 1156, "playerState_t layout");
static_assert(offsetof(playerState_t, aimSpreadScale) == 1164, "playerState_t layout");
static_assert(offsetof(playerState_t, local1168) == 1168, "playerState_t layout");
static_assert(offsetof(playerState_t, curWeapHeat) == 1436, "playerState_t layout");
static_assert(offsetof(playerState_t, aiState) == 1448, "playerState_t layout");

// One user command: 28 bytes.
struct usercmd_t {
  int32_t serverTime;
  // Four single bytes fill one word, which keeps angles aligned at offset 8 without hidden
  // padding.
  uint8_t buttons;
  uint8_t buttons2;
  uint8_t cgameValue;
  uint8_t cgameValue2;
  // A quarter turn is 65536 / 4 = 16384. The units need 16 bits, but each angle takes a full
  // 32-bit word in this record.
  int32_t angles[3];  // 16-bit angle units, 65536 to the full turn
  // Signed bytes, so a movement value must lie within -128 to 127 before it is stored.
  int8_t forwardMove;
  int8_t rightMove;
  int8_t upMove;
  uint8_t doubleTap;  // 0..7, 3 bits on the wire
  uint8_t cgameValue3;
  // The fields before this use 25 bytes, and the 4-byte alignment of the record rounds that up to
  // 28. Naming the three bytes lets code clear them like any other member.
  uint8_t pad[3];
};

static_assert(sizeof(usercmd_t) == 28, "usercmd_t layout");
static_assert(offsetof(usercmd_t, buttons) == 4, "usercmd_t layout");
static_assert(offsetof(usercmd_t, cgameValue2) == 7, "usercmd_t layout");
static_assert(offsetof(usercmd_t, angles) == 8, "usercmd_t layout");
static_assert(offsetof(usercmd_t, forwardMove) == 20, "usercmd_t layout");
static_assert(offsetof(usercmd_t, doubleTap) == 23, "usercmd_t layout");
static_assert(offsetof(usercmd_t, cgameValue3) == 24, "usercmd_t layout");
