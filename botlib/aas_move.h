// Movement physics: the fixed physics settings and the prediction of a
// player box frame by frame under gravity, friction, acceleration, stepping
// and sliding, with its stop events.
#pragma once

#include "interfaces/botlib_api.h"

struct AASReachability;

// The physics settings, stored at every map load (fixed values).
struct AASSettings {
  float phys_friction_swim;   // 6
  float phys_stopspeed;       // 100
  float phys_gravity;         // 800
  float phys_friction;        // 1
  float phys_gravity_swim;    // 400
  float phys_maxvelocity;     // 320: fastest horizontal jump
  float phys_maxwalkvelocity; // 300
  float phys_maxcrouchvelocity;
  float phys_maxswimvelocity;
  float phys_walkaccelerate;
  float phys_airaccelerate;
  float phys_swimaccelerate;
  float phys_maxstep;         // 18
  float phys_maxsteepness;    // 0.7
  float phys_maxwaterjump;    // 17
  float phys_maxbarrier;      // 49
  float phys_jumpvel;         // 270
};
extern AASSettings aassettings;

// The result of a prediction; 128 bytes.
struct AASClientMove {
  float endpos[3];
  float velocity[3];
  BotTrace trace;
  int32_t presencetype;
  int32_t stopevent;
  float endcontents;
  float time;
  int32_t frames;
};
static_assert(sizeof(AASClientMove) == 128, "AASClientMove layout");

enum {
  PREDICT_STOP_GROUND = 0x1,
  PREDICT_STOP_LEFTGROUND = 0x2,
  PREDICT_STOP_WATER = 0x4,
  PREDICT_STOP_SLAG = 0x8,
  PREDICT_STOP_LAVA = 0x10,
  PREDICT_STOP_HARDLANDING = 0x20,
  PREDICT_STOP_DROP = 0x40,
  PREDICT_STOP_JUMPPAD = 0x80,
  PREDICT_STOP_TELEPORTER = 0x100,
  PREDICT_STOP_ENTERAREA = 0x200,
  PREDICT_STOP_GROUNDINAREA = 0x400,
  PREDICT_STOP_HITENTITY = 0x800,
  PREDICT_STOP_WALL = 0x1000,
};

enum {
  AAS_MOVE_MASK = 0x10001,  // solid and player clip
  CONTENTS_LAVA_BIT = 0x8,
  CONTENTS_SLIME_BIT = 0x10,
  CONTENTS_WATER_BIT = 0x20,
};

void AAS_InitSettings(void);
int AAS_PredictClientMovement(AASClientMove *move, int entnum, const float *origin, int hitent,
                              int onground, const float *velocity, const float *cmdmove,
                              int cmdframes, int maxframes, float frametime, int stopevent,
                              int stopareanum, int visualize);
int AAS_Swimming(const float *origin);
int AAS_StandsOnGround(const float *origin, int presencetype, int passent);
int AAS_TouchingLadder(const float *origin, int areanum);
int AAS_SettleOnFloor(float *origin, const float *mins, const float *maxs);
int AAS_HorizontalVelocityForJump(float zvel, const float *start, const float *end,
                                  float *velocity);
void AAS_JumpRunUpStart(const AASReachability *reach, float *runstart);
float AAS_WeaponJumpUpSpeed(const float *origin, float radiusdamage);
float AAS_RocketJumpUpSpeed(const float *origin);
