// Elementary actions: the per-client input record the movement AI and the
// game module fill, and the client commands the bots send.
#pragma once

#include "interfaces/botlib_api.h"

#include <cstdint>

enum {
  BOTACT_ATTACK = 0x1,
  BOTACT_BIT1 = 0x2,
  BOTACT_BIT2 = 0x4,
  BOTACT_JUMP = 0x8,
  BOTACT_CROUCH = 0x10,
  BOTACT_FORWARD = 0x20,
  BOTACT_BACK = 0x40,
  BOTACT_LEFT = 0x80,  // also the jumped-last-think marker after a reset
  BOTACT_RIGHT = 0x100,
  BOTACT_DELAYED_JUMP = 0x200,
  BOTACT_BIT10 = 0x400,
  BOTACT_BIT11 = 0x800,
  BOTACT_WALK = 0x1000,
  BOTACT_BIT13 = 0x2000,
  BOTACT_BIT14 = 0x4000,
};

// 40 bytes, little-endian.
struct BotInput {
  float thinktime;
  float dir[3];
  float speed;
  float viewangles[3];
  int32_t actionflags;
  int32_t weapon;
};
static_assert(sizeof(BotInput) == 40, "BotInput layout");

int EA_Setup(void);
void EA_Shutdown(void);

void EA_Say(int client, const char *str);
void EA_SayTeam(int client, const char *str);
void EA_UseItem(int client, const char *it);
void EA_DropItem(int client, const char *it);
void EA_UseInv(int client, const char *inv);
void EA_DropInv(int client, const char *inv);
void EA_Command(int client, const char *command);
void EA_SelectWeapon(int client, int weapon);
void EA_Attack(int client);
void EA_ActionBit1(int client);
void EA_ActionBit2(int client);
void EA_ActionBit10(int client);
void EA_ActionBit11(int client);
void EA_ActionBit13(int client);
void EA_ActionBit14(int client);
void EA_Jump(int client);
void EA_DelayedJump(int client);
void EA_Crouch(int client);
void EA_Walk(int client);
void EA_MoveUp(int client);
void EA_MoveForward(int client);
void EA_MoveBack(int client);
void EA_MoveLeft(int client);
void EA_MoveRight(int client);
void EA_Move(int client, const float *dir, float speed);
void EA_View(int client, const float *viewangles);
void EA_GetInput(int client, float thinktime, BotInput *input);
void EA_ResetInput(int client, const BotInput *init);
// The client's record, null for a client number outside 0..maxclients-1.
BotInput *EA_Input(int client);


