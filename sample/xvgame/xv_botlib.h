// The bot library as the stand-in game reaches it: the system calls that
// forward to its export slots and the records they exchange, laid out as the
// library lays them out (checked by size).
#pragma once

#include "xv_local.h"

#include <cstdint>

enum {
  BOTAI_AAS_INITIALIZED = 304,
  BOTAI_VIEW = 425,
  BOTAI_GET_INPUT = 428,
  BOTAI_RESET_INPUT = 429,
  BOTAI_LOAD_CHARACTER = 500,
  BOTAI_FREE_CHARACTER = 501,
  BOTAI_CHARACTERISTIC_STRING = 506,
  BOTAI_ALLOC_CHAT_STATE = 507,
  BOTAI_FREE_CHAT_STATE = 508,
  BOTAI_QUEUE_CONSOLE_MESSAGE = 509,
  BOTAI_REMOVE_CONSOLE_MESSAGE = 510,
  BOTAI_NEXT_CONSOLE_MESSAGE = 511,
  BOTAI_INITIAL_CHAT = 513,
  BOTAI_REPLY_CHAT = 514,
  BOTAI_ENTER_CHAT = 516,
  BOTAI_LOAD_CHAT_FILE = 522,
  BOTAI_SET_CHAT_GENDER = 523,
  BOTAI_SET_CHAT_NAME = 524,
  BOTAI_POP_GOAL = 528,
  BOTAI_GOAL_NAME = 532,
  BOTAI_GET_TOP_GOAL = 533,
  BOTAI_CHOOSE_LTG_ITEM = 535,
  BOTAI_TOUCHING_GOAL = 537,
  BOTAI_UPDATE_ENTITY_ITEMS = 542,
  BOTAI_LOAD_ITEM_WEIGHTS = 543,
  BOTAI_ALLOC_GOAL_STATE = 546,
  BOTAI_FREE_GOAL_STATE = 547,
  BOTAI_MOVE_TO_GOAL = 549,
  BOTAI_RESET_AVOID_REACH = 551,
  BOTAI_REACHABILITY_AREA = 553,
  BOTAI_ALLOC_MOVE_STATE = 555,
  BOTAI_FREE_MOVE_STATE = 556,
  BOTAI_INIT_MOVE_STATE = 557,
};

// The library's answer to calls before its setup.
enum { BOTLIB_NOT_SETUP = 1 };

// Travel flags of the routes bots take: walking, jumps and ledges, ladders,
// swimming, teleporters, movers and jump pads (no grapple, no weapon jumps).
enum { XV_TRAVEL_FLAGS = 0x13c0fbe };

struct BotGoalRecord {  // 64 bytes
  float origin[3];
  int32_t areanum;
  float mins[3], maxs[3];
  int32_t entitynum, number, flags, iteminfo;
  uint8_t spare[8];
};
static_assert(sizeof(BotGoalRecord) == 64, "goal record layout");

struct BotConsoleMessageRecord {  // 184 bytes
  int32_t number;
  float time;
  int32_t type;
  char message[150];
  char pad[6];
  void *prev, *next;
};
static_assert(sizeof(BotConsoleMessageRecord) == 184, "console message layout");

struct BotEntityStateRecord {  // 112 bytes
  int32_t type, flags;
  float origin[3], angles[3], oldOrigin[3], mins[3], maxs[3];
  int32_t groundent, solid, modelindex, modelindex2, frame, unread, eventParm, powerups, weapon;
  int32_t legsAnim, torsoAnim;
};
static_assert(sizeof(BotEntityStateRecord) == 112, "entity state layout");

struct BotInitMoveRecord {  // 72 bytes
  float origin[3], velocity[3], viewoffset[3];
  int32_t entitynum, client;
  float thinktime;
  int32_t presencetype;
  float viewangles[3];
  int32_t moveflags, areanum;
};
static_assert(sizeof(BotInitMoveRecord) == 72, "init move layout");

struct BotMoveResultRecord {  // 52 bytes
  int32_t failure, type, blocked, blockentity, traveltype, flags, weapon;
  float movedir[3], idealViewangles[3];
};
static_assert(sizeof(BotMoveResultRecord) == 52, "move result layout");

struct BotInputRecord {  // 40 bytes
  float thinktime;
  float dir[3];
  float speed;
  float viewangles[3];
  int32_t actionflags, weapon;
};
static_assert(sizeof(BotInputRecord) == 40, "bot input layout");

enum {
  BOT_PRESENCE_NORMAL = 2,
  BOT_MOVE_ON_GROUND = 0x2,  // move state flag of the init record
  BOT_RESULT_VIEW = 0x1 | 0x2 | 0x8,  // the movement wants (or set) a view of its own
  BOTACT_JUMP = 0x8,
  BOTACT_CROUCH = 0x10,
  BOTACT_FORWARD = 0x20,
  BOTACT_BACK = 0x40,
  BOTACT_LEFT = 0x80,  // also the library's jumped-last-think marker
  BOTACT_RIGHT = 0x100,
  BOTACT_DELAYED_JUMP = 0x200,
};

// xv_botmove.cpp
struct xvBotMove_t {
  int moveState;
  int lastActionFlags;  // of the previous think's input
};
// Hands every linked entity to the library; once per bot frame.
void Xv_BotUpdateEntities(void);
// One think toward the goal (none: stand): the library's movement sets the
// bot's input, which becomes cmd. Returns the move result's failure flag.
int Xv_BotMoveToGoal(int clientNum, xvBotMove_t *move, const BotGoalRecord *goal, float seconds,
                     usercmd_t *cmd);
