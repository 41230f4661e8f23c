// Bots of the stand-in game: set up through the bot library when bot_enable
// is set, added with the console command "addbot [character] [skill]". Each
// bot greets, picks item goals by its weights (and says which), walks to
// them through the library's movement AI, says when it reached one, and
// answers what players say.
#include "xv_botlib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Characteristics of our character files.
enum {
  CHAR_NAME = 0,
  CHAR_GENDER = 1,
  CHAR_CHATFILE = 2,
  CHAR_CHATNAME = 3,
  CHAR_ITEMWEIGHTS = 4,
};

// Inventory entries the item weights test.
enum { INVENTORY_HEALTH = 1, INVENTORY_ARMOR = 2, INVENTORY_BLASTER = 3, INVENTORY_SIZE = 256 };

enum { CHAT_ALL = 0, MESSAGE_CHAT = 1, CONTEXT_ALL = 0x7fffffff };

// A goal not reached in this time is given up; with none chosen, the bot
// tries again after a second.
enum { GOAL_MSEC = 30000, RETRY_MSEC = 1000 };
// A character file name as addbot writes it into the user info and the bot's
// connection reads it back.
enum { XV_CHARACTER_FILE_CHARS = 72 };

struct xvBot_t {
  int inuse;
  int character, chatState, goalState;
  xvBotMove_t move;
  int lastThinkTime;
  int nextGoalTime;  // when to choose again while there is no goal
  int goalEndTime;   // when the current goal is given up
  usercmd_t cmd;     // sent every frame, renewed every think
  int inventory[INVENTORY_SIZE];
};

xvBot_t xv_bots[MAX_CLIENTS];
int xv_botLibraryUp;
int xv_botAreas;  // the map's area file loaded (a restart asks the library instead)

intptr_t W(const void *p) { return reinterpret_cast<intptr_t>(p); }

const char *Text(int character, int index, char *buffer, int size) {
  buffer[0] = 0;
  XvSys_Call(BOTAI_CHARACTERISTIC_STRING, character, index, W(buffer), size);
  return buffer;
}

void Say(int clientNum, const xvBot_t *bot) {
  XvSys_Call(BOTAI_ENTER_CHAT, bot->chatState, clientNum, CHAT_ALL);
}

void InitialChat(int clientNum, xvBot_t *bot, const char *type, const char *var0) {
  XvSys_Call(BOTAI_INITIAL_CHAT, bot->chatState, W(type), CONTEXT_ALL, W(var0), 0, 0, 0, 0, 0, 0, 0);
  Say(clientNum, bot);
}

bool IsBotName(const char *line) {
  for (int i = 0; i < MAX_CLIENTS; i++) {
    if (!xv_bots[i].inuse) continue;
    const char *name = xv_level.clients[i].name;
    if (name[0] && !strncmp(line, name, strlen(name))) return true;
  }
  return false;
}

// Chat lines the server sent to the bot become console messages; lines of
// players (not of bots) get a reply.
void ReadServerCommands(int clientNum, xvBot_t *bot) {
  char command[1024];
  while (XvSys_Call(G_BOT_SERVER_COMMAND, clientNum, W(command), sizeof(command))) {
    if (strncmp(command, "chat \"", 6)) continue;
    char line[150];
    size_t n = strlen(command + 6);
    if (n > sizeof(line) - 1) n = sizeof(line) - 1;
    memcpy(line, command + 6, n);
    line[n] = 0;
    char *end = strrchr(line, '"');
    if (end) *end = 0;
    const size_t len = strlen(line);
    if (len && line[len - 1] == '\n') line[len - 1] = 0;
    if (IsBotName(line)) continue;
    XvSys_Call(BOTAI_QUEUE_CONSOLE_MESSAGE, bot->chatState, MESSAGE_CHAT, W(line));
  }
  BotConsoleMessageRecord m;
  while (XvSys_Call(BOTAI_NEXT_CONSOLE_MESSAGE, bot->chatState, W(&m))) {
    if (XvSys_Call(BOTAI_REPLY_CHAT, bot->chatState, W(m.message), CONTEXT_ALL, CONTEXT_ALL, 0, 0, 0,
                   0, 0, 0, 0, 0)) {
      Say(clientNum, bot);
    }
    XvSys_Call(BOTAI_REMOVE_CONSOLE_MESSAGE, bot->chatState, m.number);
  }
}

void GoalName(const BotGoalRecord *goal, char *name, int size) {
  name[0] = 0;
  XvSys_Call(BOTAI_GOAL_NAME, goal->number, W(name), size);
}

// The best item of the level by the bot's weights and the way there; true
// when one was pushed as the bot's goal.
bool ChooseGoal(int clientNum, xvBot_t *bot, BotGoalRecord *goal) {
  if (xv_level.time < bot->nextGoalTime) return false;
  bot->nextGoalTime = xv_level.time + RETRY_MSEC;
  const xvEntity_t *ent = &xv_level.entities[clientNum];
  if (!XvSys_Call(BOTAI_CHOOSE_LTG_ITEM, bot->goalState, W(ent->r.currentOrigin), W(bot->inventory), XV_TRAVEL_FLAGS))
    return false;
  if (!XvSys_Call(BOTAI_GET_TOP_GOAL, bot->goalState, W(goal))) return false;
  bot->goalEndTime = xv_level.time + GOAL_MSEC;
  char name[32];
  GoalName(goal, name, sizeof(name));
  Xv_Print("xvgame: %s goes for the %s\n", xv_level.clients[clientNum].name, name);
  InitialChat(clientNum, bot, "goal", name);
  return true;
}

// The goal on top of the bot's stack, dropped once reached or given up.
bool CurrentGoal(int clientNum, xvBot_t *bot, BotGoalRecord *goal) {
  if (!XvSys_Call(BOTAI_GET_TOP_GOAL, bot->goalState, W(goal))) return false;
  const char *name = xv_level.clients[clientNum].name;
  char goalName[32];
  GoalName(goal, goalName, sizeof(goalName));
  if (XvSys_Call(BOTAI_TOUCHING_GOAL, W(xv_level.clients[clientNum].ps.origin), W(goal))) {
    Xv_Print("xvgame: %s reached the %s\n", name, goalName);
  } else if (xv_level.time >= bot->goalEndTime) {
    Xv_Print("xvgame: %s gives up on the %s\n", name, goalName);
    XvSys_Call(BOTAI_RESET_AVOID_REACH, bot->move.moveState);
  } else {
    return true;
  }
  XvSys_Call(BOTAI_POP_GOAL, bot->goalState);
  bot->nextGoalTime = 0;
  return false;
}

void Think(int clientNum, xvBot_t *bot, float seconds) {
  BotGoalRecord goal;
  const bool haveGoal = CurrentGoal(clientNum, bot, &goal) || ChooseGoal(clientNum, bot, &goal);
  Xv_BotMoveToGoal(clientNum, &bot->move, haveGoal ? &goal : nullptr, seconds, &bot->cmd);
}

void FreeBot(int clientNum) {
  xvBot_t *bot = &xv_bots[clientNum];
  if (!bot->inuse) return;
  XvSys_Call(BOTAI_FREE_MOVE_STATE, bot->move.moveState);
  XvSys_Call(BOTAI_FREE_GOAL_STATE, bot->goalState);
  XvSys_Call(BOTAI_FREE_CHAT_STATE, bot->chatState);
  XvSys_Call(BOTAI_FREE_CHARACTER, bot->character);
  memset(bot, 0, sizeof(*bot));
}

}  // namespace

// A restart keeps the library and its map (level data stays on the hunk,
// which takes no new blocks then): the map only starts over.
void Xv_BotInit(int restart) {
  memset(xv_bots, 0, sizeof(xv_bots));
  xv_botLibraryUp = 0;
  xv_botAreas = 0;
  if (!XvSys_Call(G_CVAR_INTEGER, W("bot_enable"))) return;
  if (restart && !XvSys_Call(G_BOTLIB_LOAD_MAP, 0)) {
    xv_botLibraryUp = 1;
    return;
  }
  if (XvSys_Call(G_BOTLIB_SETUP)) {
    Xv_Print("xvgame: the bot library did not set up\n");
    return;
  }
  char map[64];
  XvSys_Call(G_CVAR_STRING, W("mapname"), W(map), sizeof(map));
  const int code = (int)XvSys_Call(G_BOTLIB_LOAD_MAP, W(map));
  // the server reports success without setting the library up when bots
  // were off at its start; the library then refuses the map
  if (code == BOTLIB_NOT_SETUP) return;
  xv_botAreas = !code;
  if (!xv_botAreas) Xv_Print("xvgame: no area file for %s\n", map);
  xv_botLibraryUp = 1;
}

void Xv_BotShutdown(int restart) {
  if (!xv_botLibraryUp) return;
  for (int i = 0; i < MAX_CLIENTS; i++) FreeBot(i);
  xv_botLibraryUp = 0;
  if (!restart) XvSys_Call(G_BOTLIB_SHUTDOWN);
}

// The bot's AI from its user info ("characterfile", "skill"): character,
// chat, goal and move states. Also when a map change or restart readmits it.
// Without the library or the character the bot stays in the game, standing.
void Xv_BotConnect(int clientNum) {
  FreeBot(clientNum);
  if (!xv_botLibraryUp) return;
  char file[XV_CHARACTER_FILE_CHARS], skill[16];
  Xv_InfoValue(xv_level.clients[clientNum].userinfo, "characterfile", file, sizeof(file));
  Xv_InfoValue(xv_level.clients[clientNum].userinfo, "skill", skill, sizeof(skill));
  const int character = (int)XvSys_Call(BOTAI_LOAD_CHARACTER, W(file), atoi(skill));
  if (!character) {
    Xv_Print("xvgame: bot %i has no character %s\n", clientNum, file);
    return;
  }
  xvBot_t *bot = &xv_bots[clientNum];
  bot->inuse = 1;
  bot->character = character;
  char name[64], gender[16], chatfile[64], chatname[64], weights[64];
  Text(character, CHAR_NAME, name, sizeof(name));
  Text(character, CHAR_GENDER, gender, sizeof(gender));
  Text(character, CHAR_CHATFILE, chatfile, sizeof(chatfile));
  Text(character, CHAR_CHATNAME, chatname, sizeof(chatname));
  Text(character, CHAR_ITEMWEIGHTS, weights, sizeof(weights));
  bot->chatState = (int)XvSys_Call(BOTAI_ALLOC_CHAT_STATE);
  XvSys_Call(BOTAI_LOAD_CHAT_FILE, bot->chatState, W(chatfile), W(chatname));
  XvSys_Call(BOTAI_SET_CHAT_NAME, bot->chatState, W(name));
  XvSys_Call(BOTAI_SET_CHAT_GENDER, bot->chatState, !strcmp(gender, "female") ? 1 : !strcmp(gender, "male") ? 2 : 0);
  bot->goalState = (int)XvSys_Call(BOTAI_ALLOC_GOAL_STATE, clientNum);
  if (XvSys_Call(BOTAI_LOAD_ITEM_WEIGHTS, bot->goalState, W(weights)))
    Xv_Print("xvgame: no item weights %s\n", weights);
  bot->move.moveState = (int)XvSys_Call(BOTAI_ALLOC_MOVE_STATE);
  bot->inventory[INVENTORY_HEALTH] = 100;
}

namespace {

// A bare name ("sparks") is the character file "bots/<name>_c.c"; anything
// with a folder or an extension is a file name below botfiles/.
void CharacterFile(const char *given, char *file, int size) {
  if (strchr(given, '/') || strchr(given, '.')) {
    snprintf(file, size, "%s", given);
  } else {
    snprintf(file, size, "bots/%s_c.c", given);
  }
}

// Asked before the library, whose fallback for a missing file is the
// default character under the default name.
bool CharacterFileExists(const char *file) {
  char path[96];
  snprintf(path, sizeof(path), "botfiles/%s", file);
  fileHandle_t f = 0;
  const int length = (int)XvSys_Call(G_FS_OPEN, W(path), W(&f), FS_READ);
  if (f) XvSys_Call(G_FS_CLOSE, f);
  return f && length >= 0;
}

}  // namespace

void Xv_AddBot(const char *given, int skill) {
  if (!xv_botLibraryUp) {
    Xv_Print("addbot: bots are not enabled\n");
    return;
  }
  if (strpbrk(given, "\\;\"")) {  // it goes into the user info
    Xv_Print("addbot: bad character file name\n");
    return;
  }
  char characterFile[XV_CHARACTER_FILE_CHARS];
  CharacterFile(given, characterFile, sizeof(characterFile));
  if (!CharacterFileExists(characterFile)) {
    Xv_Print("addbot: no character file botfiles/%s\n", characterFile);
    return;
  }
  const int character = (int)XvSys_Call(BOTAI_LOAD_CHARACTER, W(characterFile), skill);
  if (!character) {
    Xv_Print("addbot: no character %s\n", characterFile);
    return;
  }
  char name[64];
  Text(character, CHAR_NAME, name, sizeof(name));
  XvSys_Call(BOTAI_FREE_CHARACTER, character);
  const int clientNum = (int)XvSys_Call(G_BOT_ALLOCATE_CLIENT, 0);
  if (clientNum < 0 || clientNum >= MAX_CLIENTS) {
    Xv_Print("addbot: no free client slot\n");
    return;
  }
  char userinfo[256];
  snprintf(userinfo, sizeof(userinfo), "\\name\\%s\\characterfile\\%s\\skill\\%i", name, characterFile, skill);
  XvSys_Call(G_SET_USERINFO, clientNum, W(userinfo));
  // no SVF_BOT on its entity: the server's broadcasts (chat) skip those
  if (const char *refusal = Xv_ClientConnect(clientNum, 1, 1)) {
    Xv_Print("addbot: %s\n", refusal);
    XvSys_Call(G_BOT_FREE_CLIENT, clientNum);
    return;
  }
  Xv_ClientBegin(clientNum);
  Xv_Print("xvgame: bot %s joins\n", name);
  InitialChat(clientNum, &xv_bots[clientNum], "game_enter", name);
}

void Xv_BotDisconnect(int clientNum) {
  if (clientNum >= 0 && clientNum < MAX_CLIENTS && xv_bots[clientNum].inuse) FreeBot(clientNum);
}

void Xv_BotPickup(int clientNum, int item) {
  if (clientNum < 0 || clientNum >= MAX_CLIENTS || !xv_bots[clientNum].inuse) return;
  int *inventory = xv_bots[clientNum].inventory;
  switch (item) {  // the item table's order: health, armor, blaster
    case 0:
      inventory[INVENTORY_HEALTH] = inventory[INVENTORY_HEALTH] + 25 > 200 ? 200 : inventory[INVENTORY_HEALTH] + 25;
      break;
    case 1:
      inventory[INVENTORY_ARMOR] = inventory[INVENTORY_ARMOR] + 50 > 200 ? 200 : inventory[INVENTORY_ARMOR] + 50;
      break;
    case 2:
      inventory[INVENTORY_BLASTER] = 1;
      break;
  }
}

// Every frame: the library's start of frame and entity table, then each
// bot's chat, a think when its think time has passed, and its user command.
void Xv_BotFrame(int time) {
  if (!xv_botLibraryUp) return;
  XvSys_Call(G_BOTLIB_START_FRAME, VM_FloatToWord(time * 0.001f));
  // Entities go to the library once it has area data (it refuses them
  // before); the AI runs once the routes are ready. Until then bots only chat.
  const bool ready = XvSys_Call(BOTAI_AAS_INITIALIZED) != 0;
  if (ready || xv_botAreas) Xv_BotUpdateEntities();
  if (ready) XvSys_Call(BOTAI_UPDATE_ENTITY_ITEMS);
  int thinkMsec = (int)XvSys_Call(G_CVAR_INTEGER, W("bot_thinktime"));
  thinkMsec = thinkMsec < 10 ? 10 : thinkMsec > 200 ? 200 : thinkMsec;
  for (int i = 0; i < MAX_CLIENTS; i++) {
    xvBot_t *bot = &xv_bots[i];
    if (!bot->inuse || xv_level.clients[i].connected != PLAYER_CONNECTED) continue;
    ReadServerCommands(i, bot);
    const int elapsed = time - bot->lastThinkTime;
    if (ready && (!bot->lastThinkTime || elapsed >= thinkMsec)) {
      const float seconds = (!bot->lastThinkTime || elapsed > 200 ? thinkMsec : elapsed) * 0.001f;
      bot->lastThinkTime = time;
      Think(i, bot, seconds);
    }
    bot->cmd.serverTime = time;
    XvSys_Call(G_BOT_USER_COMMAND, i, W(&bot->cmd));
  }
}
