// Goal states: the goal stack, avoid goals, item weights and the choice of
// long-term and nearby item goals; touching and visible-but-absent tests.
#include "botlib/ai_goal.h"

#include "botlib/aas_bsp.h"
#include "botlib/aas_entity.h"
#include "botlib/aas_reach.h"
#include "botlib/aas_route.h"
#include "botlib/aas_sample.h"
#include "botlib/ai_weight.h"
#include "botlib/bl_local.h"
#include "botlib/bl_log.h"
#include "botlib/bl_memory.h"
#include "botlib/bl_move.h"
#include "botlib/bl_script.h"

#include <cstring>

// Keeps a table of goal states, each with a goal stack, a list of avoided goals and item weights,
// and picks level items as goals. ChooseItemGoal finds the bot's area, ChooseItem scores the items
// by weight over travel time, and TakeItemGoal pushes the winner and marks it avoided, so the next
// choice turns elsewhere. Travel times come through the BotGoal_TravelTime pointer, which starts
// as AAS_AreaTravelTime. A choice needs loaded item weights and itemconfig; without either it
// returns 0 and pushes nothing.
int (*BotGoal_TravelTime)(int, const float *, int, int) = AAS_AreaTravelTime;

// Entry 0 is never filled, so BotAllocGoalState can return 0 when all states are taken.
static BotGoalState *botgoalstates[MAX_GOALSTATES + 1];

BotGoalState *BotGoalStateFromHandle(int handle) {
  return BotStateFromHandle(botgoalstates, MAX_GOALSTATES, handle, "goal state");
}

int BotAllocGoalState(int client) {
  for (int h = 1; h <= MAX_GOALSTATES; h++) {
    if (botgoalstates[h]) continue;
    botgoalstates[h] = (BotGoalState *)GetClearedBotMemory(sizeof(BotGoalState));
    botgoalstates[h]->client = client;
    return h;
  }
  return 0;
}

void BotFreeGoalState(int handle) {
  if (handle <= 0 || handle > MAX_GOALSTATES || !botgoalstates[handle]) {
    bl_import.Print(PRT_FATAL, "invalid goal state handle %d\n", handle);
    return;
  }
  // Freeing the weights looks the state up by its handle, so it has to happen before the table
  // entry is cleared.
  BotFreeItemWeights(handle);
  FreeBotMemory(botgoalstates[handle]);
  botgoalstates[handle] = nullptr;
}

void BotFreeAllGoalStates(void) {
  for (int h = 1; h <= MAX_GOALSTATES; h++) {
    if (botgoalstates[h]) BotFreeGoalState(h);
  }
}

void BotResetAvoidGoals(int handle) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  if (!gs) return;
  // A time of 0 lies in the past once the clock runs, so zeroed entries count as free for
  // AddAvoidGoal.
  memset(gs->avoidgoals, 0, sizeof(gs->avoidgoals));
  memset(gs->avoidgoaltimes, 0, sizeof(gs->avoidgoaltimes));
}

void BotResetGoalState(int handle) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  if (!gs) return;
  memset(gs->goalstack, 0, sizeof(gs->goalstack));
  gs->goalstacktop = 0;
  BotResetAvoidGoals(handle);
}

void BotRemoveFromAvoidGoals(int handle, int number) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  if (!gs) return;
  const float now = AAS_Time();
  for (int i = 0; i < MAX_AVOIDGOALS; i++) {
    if (gs->avoidgoals[i] == number && gs->avoidgoaltimes[i] >= now) {
      // Only the time is cleared, which is enough to free the entry; its old number no longer
      // matters. Just the first live match is ended.
      gs->avoidgoaltimes[i] = 0;
      return;
    }
  }
}

static float AvoidGoalTime(const BotGoalState *gs, int number) {
  const float now = AAS_Time();
  for (int i = 0; i < MAX_AVOIDGOALS; i++) {
    // An entry counts only until its end time: one ending at 130 gives 30 when the clock shows
    // 100, and nothing once 130 has passed.
    if (gs->avoidgoals[i] == number && gs->avoidgoaltimes[i] >= now)
      return gs->avoidgoaltimes[i] - now;
  }
  return 0;
}

float BotAvoidGoalTime(int handle, int number) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  return gs ? AvoidGoalTime(gs, number) : 0;
}

static void AddAvoidGoal(BotGoalState *gs, int number, float avoidtime) {
  const float now = AAS_Time();
  for (int i = 0; i < MAX_AVOIDGOALS; i++) {
    // Reuses the first expired entry. When all entries are still live, the call changes nothing.
    if (gs->avoidgoaltimes[i] < now) {
      gs->avoidgoals[i] = number;
      gs->avoidgoaltimes[i] = now + avoidtime;
      return;
    }
  }
}

static void GoalNameOf(int number, char *name) {
  // Makes the buffer a valid empty string before the lookup. The size 32 matches the name arrays
  // of both callers.
  name[0] = 0;
  BotGoalName(number, name, 32);
}

void BotDumpAvoidGoals(int handle) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  if (!gs) return;
  const float now = AAS_Time();
  char name[32];
  for (int i = 0; i < MAX_AVOIDGOALS; i++) {
    if (gs->avoidgoaltimes[i] < now) continue;
    GoalNameOf(gs->avoidgoals[i], name);
    Log_Write("avoid goal %s, number %d for %f seconds", name, gs->avoidgoals[i],
              gs->avoidgoaltimes[i] - now);
  }
}

static void DumpGoalStack(const BotGoalState *gs) {
  char name[32];
  // Goals sit at 1 to goalstacktop; entry 0 never holds one.
  for (int i = 1; i <= gs->goalstacktop; i++) {
    GoalNameOf(gs->goalstack[i].number, name);
    Log_Write("%d: %s", i, name);
  }
}

void BotDumpGoalStack(int handle) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  if (gs) DumpGoalStack(gs);
}

void BotPushGoal(int handle, const BotGoal *goal) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  if (!gs) return;
  // goalstacktop is the index of the top goal and 0 means empty, so the stack holds at most
  // MAX_GOALSTACK - 1 goals. A goal beyond that is dropped and the stack is written to the log.
  if (gs->goalstacktop >= MAX_GOALSTACK - 1) {
    bl_import.Print(PRT_ERROR, "goal heap overflow\n");
    DumpGoalStack(gs);
    return;
  }
  gs->goalstacktop++;
  // Stores a copy, so the caller's goal may go away after the call, as the local one in
  // TakeItemGoal does.
  memcpy(&gs->goalstack[gs->goalstacktop], goal, sizeof(BotGoal));
}

void BotPopGoal(int handle) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  // Popping an empty stack does nothing, which keeps the index from going negative.
  if (gs && gs->goalstacktop > 0) gs->goalstacktop--;
}

void BotEmptyGoalStack(int handle) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  if (gs) gs->goalstacktop = 0;
}

int BotGetTopGoal(int handle, BotGoal *goal) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  // On failure the caller's goal is left as it was, so the return value has to be checked before
  // reading it.
  if (!gs || !gs->goalstacktop) return 0;
  memcpy(goal, &gs->goalstack[gs->goalstacktop], sizeof(BotGoal));
  return 1;
}

int BotGetSecondGoal(int handle, BotGoal *goal) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  if (!gs || gs->goalstacktop < 2) return 0;
  memcpy(goal, &gs->goalstack[gs->goalstacktop - 1], sizeof(BotGoal));
  return 1;
}

// The area item goals are chosen from, remembered across calls.
static int ChoiceArea(BotGoalState *gs, const float *origin) {
  int area = BotReachabilityArea(origin, gs->client);
  // Where the bot's position gives no area with reachabilities, the last good one stands in.
  // Before any has been found this is 0, and ChooseItemGoal gives up.
  if (!area || !AAS_AreaReachability(area)) area = gs->lastreachabilityarea;
  gs->lastreachabilityarea = area;
  return area;
}

struct ItemChoice {
  int nearby;          // apply maxtime and the long-term goal test
  const BotGoal *ltg;  // long-term goal of a nearby choice, or null
  // Travel time from the bot's area to ltg. ChooseItemGoal fills it in, so the public callers pass
  // 0.
  int ltgtime;
  // Upper limit on travel time, read only when nearby is set.
  float maxtime;
};

// The level item with the best weight over travel time.
static LevelItem *ChooseItem(BotGoalState *gs, int area, const float *origin, const int *inventory,
                             int travelflags, const ItemChoice &choice) {
  LevelItem *best = nullptr;
  double bestscore = 0;
  for (LevelItem *li = levelitems; li; li = li->next) {
    if (BotGoalAISinglePlayer() && li->notsingle) continue;
    if (!li->goalareanum) continue;
    const int weightnum = gs->itemweightindex[itemconfig->iteminfo[li->iteminfo].number];
    // A negative index means that the weight configuration has nothing for this item, so it can't
    // be scored.
    if (weightnum < 0) continue;
    // Passes over items that were chosen a short while ago, as recorded by TakeItemGoal.
    if (AvoidGoalTime(gs, li->number) > 0) continue;
    float weight = FuzzyWeightUndecided(inventory, gs->itemweightconfig, weightnum);
    // The bonus puts items with a timeout ahead of nearly all others: at travel time 200 a weight
    // of 50 scores 25, and with the bonus 525.
    if (li->timeout) weight += 1000;
    if (weight <= 0) continue;
    const int t = BotGoal_TravelTime(area, origin, li->goalareanum, travelflags);
    // Also keeps the division below from having a zero divisor.
    if (t <= 0) continue;
    if (choice.nearby && !(t < choice.maxtime)) continue;
    const double score = weight / (t * 0.01);
    // A tie keeps the item found earlier in the list.
    if (best && score <= bestscore) continue;
    if (choice.ltg && !li->timeout) {
      // Skips an item that lies farther from the long-term goal than the bot does now: with the
      // goal 300 away, an item 350 from it is passed over. Items with a timeout are exempt. The
      // test comes last, so the extra route query is made only for items that would otherwise take
      // the lead.
      const int t2 = BotGoal_TravelTime(li->goalareanum, li->goalorigin, choice.ltg->areanum, travelflags);
      if (t2 > choice.ltgtime) continue;
    }
    bestscore = score;
    best = li;
  }
  return best;
}

// Pushes the item as the bot's goal and avoids it for a while.
static void TakeItemGoal(int handle, BotGoalState *gs, const LevelItem *li) {
  const ItemInfo *ii = &itemconfig->iteminfo[li->iteminfo];
  BotGoal goal;
  // Clears the fields that are not set below, since the whole struct is copied onto the stack.
  memset(&goal, 0, sizeof(goal));
  memcpy(goal.origin, li->goalorigin, sizeof(goal.origin));
  goal.areanum = li->goalareanum;
  memcpy(goal.mins, ii->mins, sizeof(goal.mins));
  memcpy(goal.maxs, ii->maxs, sizeof(goal.maxs));
  goal.entitynum = li->entitynum;
  goal.number = li->number;
  // BotItemGoalVisibleButAbsent accepts only goals that carry this flag.
  goal.flags = GOALF_ITEM;
  goal.iteminfo = li->iteminfo;
  float avoidtime;
  if (li->timeout) {
    avoidtime = 5;
  } else {
    // Avoids the item for half its respawn time, but a half below 10 becomes 30: a respawn time of
    // 60 gives 30, 25 gives 12.5, and 15 gives 7.5 and so 30.
    avoidtime = ii->respawntime * 0.5f;
    if (avoidtime < 10) avoidtime = 30;
  }
  AddAvoidGoal(gs, goal.number, avoidtime);
  BotPushGoal(handle, &goal);
}

static int ChooseItemGoal(int handle, const float *origin, const int *inventory, int travelflags,
                          ItemChoice choice) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  if (!gs || !gs->itemweightconfig) return 0;
  const int area = ChoiceArea(gs, origin);
  if (!area || !itemconfig) return 0;
  if (choice.nearby) {
    // Measured once here rather than for each item. Without a long-term goal the value goes
    // unused, because ChooseItem tests ltg first.
    choice.ltgtime =
        choice.ltg ? BotGoal_TravelTime(area, origin, choice.ltg->areanum, travelflags) : 99999;
  }
  const LevelItem *best = ChooseItem(gs, area, origin, inventory, travelflags, choice);
  if (!best) return 0;
  TakeItemGoal(handle, gs, best);
  return 1;
}

int BotChooseLongTermItemGoal(int handle, const float *origin, const int *inventory,
                              int travelflags) {
  // Without nearby set, neither the time limit nor the long-term goal test applies.
  return ChooseItemGoal(handle, origin, inventory, travelflags, ItemChoice{0, nullptr, 0, 0});
}

int BotChooseNearbyItemGoal(int handle, const float *origin, const int *inventory, int travelflags,
                            const BotGoal *ltg, float maxtime) {
  return ChooseItemGoal(handle, origin, inventory, travelflags, ItemChoice{1, ltg, 0, maxtime});
}

int BotTouchingGoal(const float *origin, const BotGoal *goal) {
  float boxmins[3], boxmaxs[3];
  AAS_PresenceTypeBoundingBox(PRESENCE_NORMAL, boxmins, boxmaxs);
  for (int i = 0; i < 3; i++) {
    // Growing the goal's box by the bot's box turns the overlap of two boxes into a test of one
    // point. With a goal at 100, maxs of 15 and a bot box reaching down to -15, the upper limit is
    // 130. Positions exactly on a limit count as touching.
    const float lo = goal->origin[i] + goal->mins[i] - boxmaxs[i];
    const float hi = goal->origin[i] + goal->maxs[i] - boxmins[i];
    if (origin[i] < lo || origin[i] > hi) return 0;
  }
  return 1;
}

int BotItemGoalVisibleButAbsent(int viewer, const float *eye, const float *, const BotGoal *goal) {
  if (!(goal->flags & GOALF_ITEM)) return 0;
  float middle[3];
  // The box need not be centred on the origin: with mins 0 and maxs 20 the point aimed at lies 10
  // beyond it.
  for (int i = 0; i < 3; i++) middle[i] = goal->origin[i] + (goal->mins[i] + goal->maxs[i]) * 0.5f;
  const float zero[3] = {0, 0, 0};
  const BotTrace trace = AAS_Trace(eye, zero, zero, middle, viewer, 1);
  // A fraction below 1 means the line from the eye was stopped before the middle, so nothing can
  // be said about the item.
  if (trace.fraction < 1) return 0;
  if (goal->entitynum <= 0) return 0;
  AASEntityInfo info;
  AAS_EntityInfo(goal->entitynum, &info);
  // With the spot in view, an entity not updated for over half a second is taken as gone. At time
  // 20 an ltime of 19.25 gives 1, and 19.75 gives 0.
  return info.ltime < AAS_Time() - 0.5f;
}

int BotLoadItemWeights(int handle, const char *filename) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  if (!gs) return BLERR_CANNOTLOADITEMWEIGHTS;
  gs->itemweightconfig = ReadBotFilesWeightConfig(filename);
  if (!gs->itemweightconfig) {
    bl_import.Print(PRT_FATAL, "couldn't load weights\n");
    return BLERR_CANNOTLOADITEMWEIGHTS;
  }
  // The weight configuration stays loaded in this case, but no index is built from it.
  if (!itemconfig) return BLERR_CANNOTLOADITEMWEIGHTS;
  FreeBotMemory(gs->itemweightindex);
  // One entry more than there are items, so the size is never zero.
  gs->itemweightindex = (int *)GetClearedBotMemory((itemconfig->numiteminfo + 1) * (int)sizeof(int));
  for (int i = 0; i < itemconfig->numiteminfo; i++) {
    const char *classname = itemconfig->iteminfo[i].classname;
    // Maps each item to its weight by class name, so ChooseItem needs no string search. A negative
    // result is kept and makes ChooseItem skip the item.
    gs->itemweightindex[i] = FindFuzzyWeight(gs->itemweightconfig, classname);
    if (gs->itemweightindex[i] < 0) Log_Write("item info %d \"%s\" has no fuzzy weight\r\n", i, classname);
  }
  return BLERR_NOERROR;
}

void BotFreeItemWeights(int handle) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  if (!gs) return;
  if (gs->itemweightconfig) FreeWeightConfig(gs->itemweightconfig);
  FreeBotMemory(gs->itemweightindex);
  // With the pointer null, ChooseItemGoal returns 0 until weights are loaded again.
  gs->itemweightconfig = nullptr;
  gs->itemweightindex = nullptr;
}

void BotInterbreedGoalFuzzyLogic(int parent1, int parent2, int child) {
  BotGoalState *p1 = BotGoalStateFromHandle(parent1);
  BotGoalState *p2 = BotGoalStateFromHandle(parent2);
  BotGoalState *c = BotGoalStateFromHandle(child);
  if (!p1 || !p2 || !c) return;
  // The child must have weights of its own loaded, just as both parents must; otherwise nothing
  // happens.
  if (!p1->itemweightconfig || !p2->itemweightconfig || !c->itemweightconfig) return;
  InterbreedWeightConfigs(p1->itemweightconfig, p2->itemweightconfig, c->itemweightconfig);
}

void BotSaveGoalFuzzyLogic(int handle, const char *) { BotGoalStateFromHandle(handle); }

void BotMutateGoalFuzzyLogic(int handle) {
  BotGoalState *gs = BotGoalStateFromHandle(handle);
  if (gs && gs->itemweightconfig) MutateWeightConfig(gs->itemweightconfig);
}
