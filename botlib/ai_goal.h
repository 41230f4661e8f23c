// Goal AI: the item configuration, level items, map locations and camp
// spots, goal states with their goal stacks and avoid lists, and the
// choice of item goals by fuzzy weight and travel time.
#pragma once

#include <cstddef>
#include <cstdint>

// Declares the shared records of the goal code and the calls that fill them. A level item stores
// the position of its definition in the item configuration, and a goal built from a level item
// combines data of both. BotSetupGoalAI has to load the configuration before BotInitLevelItems can
// turn map entities into level items; BotUpdateEntityItems then keeps that list in step with the
// entities of the running game.
struct WeightConfig;

enum {
  GOALF_ITEM = 0x1,
  GOALF_NO_SLOW_APPROACH = 0x4,
  GOALF_DEBUG_ROUTE = 0x20,
  MAX_GOALSTATES = 64,
  MAX_GOALSTACK = 8,
  MAX_AVOIDGOALS = 64,
  BLERR_CANNOTLOADITEMWEIGHTS = 28,
  BLERR_CANNOTLOADITEMCONFIG = 29,
  ENTNUM_WORLD = 1022,
};

// Exchanged with the game module and the movement AI; 64 bytes.
struct BotGoal {
  float origin[3];
  int32_t areanum;
  float mins[3], maxs[3];
  int32_t entitynum;
  int32_t number;
  int32_t flags;
  int32_t iteminfo;
  uint8_t spare[8];
};
// The fields before flags take 48 bytes (12 + 4 + 24 + 4 + 4), flags and iteminfo add 8, and spare
// pads the record to 64. Moving or resizing a field would break the exchange.
static_assert(sizeof(BotGoal) == 64 && offsetof(BotGoal, flags) == 48, "BotGoal layout");

struct ItemInfo {
  char classname[32];
  char name[80];
  char model[80];
  // Ties a game entity to its definition. A definition with 0 here matches no entity, since
  // entities without a model are passed over.
  int modelindex;
  int type;
  int index;
  float respawntime;
  float mins[3];
  float maxs[3];
  int number;
};

struct ItemConfig {
  int numiteminfo;
  ItemInfo *iteminfo;
};

// Items sit in one preallocated block. The next pointer serves both the list of level items and
// the free list, so an item can be on at most one of them.
struct LevelItem {
  int number;
  int iteminfo;
  int notteam, notfree, notsingle;
  float origin[3];
  int goalareanum;
  // The reachable point found along with goalareanum. Item goals take this point as their origin,
  // not the item's own origin.
  float goalorigin[3];
  int entitynum;
  // 0 marks an item that does not expire; a dropped item holds the time after which it is removed.
  float timeout;
  LevelItem *prev, *next;
};

struct BotGoalState {
  WeightConfig *itemweightconfig;
  int *itemweightindex;
  int client;
  int lastreachabilityarea;
  BotGoal goalstack[MAX_GOALSTACK];
  int goalstacktop;
  int avoidgoals[MAX_AVOIDGOALS];
  float avoidgoaltimes[MAX_AVOIDGOALS];
};

// Items (ai_items.cpp).
extern ItemConfig *itemconfig;
extern LevelItem *levelitems;
int BotSetupGoalAI(int singleplayer);
void BotShutdownGoalAI(void);
ItemConfig *LoadItemConfig(const char *filename);
int BotGoalAISinglePlayer(void);
void BotInitLevelItems(void);
void BotUpdateEntityItems(void);
int BotGetLevelItemGoal(int index, const char *name, BotGoal *goal);
int BotGetMapLocationGoal(const char *name, BotGoal *goal);
int BotGetNextCampSpotGoal(int num, BotGoal *goal);
void BotGoalName(int number, char *name, int size);

// Goal states (ai_goal.cpp).
// The travel-time query of item choice; AAS_AreaTravelTime unless a test
// puts its own.
extern int (*BotGoal_TravelTime)(int areanum, const float *origin, int goalareanum,
                                 int travelflags);
BotGoalState *BotGoalStateFromHandle(int handle);
int BotAllocGoalState(int client);
void BotFreeGoalState(int handle);
void BotFreeAllGoalStates(void);
void BotResetGoalState(int handle);
void BotResetAvoidGoals(int handle);
void BotRemoveFromAvoidGoals(int handle, int number);
void BotPushGoal(int handle, const BotGoal *goal);
void BotPopGoal(int handle);
void BotEmptyGoalStack(int handle);
void BotDumpAvoidGoals(int handle);
void BotDumpGoalStack(int handle);
int BotGetTopGoal(int handle, BotGoal *goal);
int BotGetSecondGoal(int handle, BotGoal *goal);
int BotChooseLongTermItemGoal(int handle, const float *origin, const int *inventory,
                              int travelflags);
int BotChooseNearbyItemGoal(int handle, const float *origin, const int *inventory, int travelflags,
                            const BotGoal *ltg, float maxtime);
int BotTouchingGoal(const float *origin, const BotGoal *goal);
int BotItemGoalVisibleButAbsent(int viewer, const float *eye, const float *viewangles,
                                const BotGoal *goal);
float BotAvoidGoalTime(int handle, int number);
int BotLoadItemWeights(int handle, const char *filename);
void BotFreeItemWeights(int handle);
void BotInterbreedGoalFuzzyLogic(int parent1, int parent2, int child);
void BotSaveGoalFuzzyLogic(int handle, const char *filename);
void BotMutateGoalFuzzyLogic(int handle);
