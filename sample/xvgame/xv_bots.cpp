// Bots of the stand-in game: set up through the bot library when bot_enable
// is set, added with the console command "addbot [character] [skill]". Each
// bot greets, picks item goals by its weights (and says which), and answers
// what players say. Bots do not move: movement needs routing.
#include "xv_local.h"

#include <cstdio>
#include <cstring>

namespace {

// The bot library's calls (forwarded to its export slots).
enum {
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
  BOTAI_LOAD_ITEM_WEIGHTS = 543,
  BOTAI_ALLOC_GOAL_STATE = 546,
  BOTAI_FREE_GOAL_STATE = 547,
};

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

enum { CHAT_ALL = 0, MESSAGE_CHAT = 1, CONTEXT_ALL = 0x7fffffff, GOAL_SECONDS = 5 };

struct xvBot_t {
  int inuse;
  int character, chatState, goalState;
  int lastGoal;  // goal number last announced
  int nextGoalTime;
  int inventory[INVENTORY_SIZE];
};

struct BotGoalRecord {  // the library's goal record; 64 bytes
  float origin[3];
  int32_t areanum;
  float mins[3], maxs[3];
  int32_t entitynum, number, flags, iteminfo;
  uint8_t spare[8];
};
static_assert(sizeof(BotGoalRecord) == 64, "goal record layout");

struct BotConsoleMessageRecord {  // the library's console message; 184 bytes
  int32_t number;
  float time;
  int32_t type;
  char message[150];
  char pad[6];
  void *prev, *next;
};
static_assert(sizeof(BotConsoleMessageRecord) == 184, "console message layout");

xvBot_t xv_bots[MAX_CLIENTS];
int xv_botLibraryUp;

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

void ChooseGoal(int clientNum, xvBot_t *bot) {
  if (xv_level.time < bot->nextGoalTime) return;
  bot->nextGoalTime = xv_level.time + GOAL_SECONDS * 1000;
  XvSys_Call(BOTAI_POP_GOAL, bot->goalState);
  const xvEntity_t *ent = &xv_level.entities[clientNum];
  if (!XvSys_Call(BOTAI_CHOOSE_LTG_ITEM, bot->goalState, W(ent->r.currentOrigin), W(bot->inventory), 0))
    return;
  BotGoalRecord goal;
  XvSys_Call(BOTAI_GET_TOP_GOAL, bot->goalState, W(&goal));
  if (goal.number == bot->lastGoal) return;
  bot->lastGoal = goal.number;
  char name[32];
  XvSys_Call(BOTAI_GOAL_NAME, goal.number, W(name), sizeof(name));
  Xv_Print("xvgame: %s goes for the %s\n", xv_level.clients[clientNum].name, name);
  InitialChat(clientNum, bot, "goal", name);
}

void FreeBot(int clientNum) {
  xvBot_t *bot = &xv_bots[clientNum];
  if (!bot->inuse) return;
  XvSys_Call(BOTAI_FREE_GOAL_STATE, bot->goalState);
  XvSys_Call(BOTAI_FREE_CHAT_STATE, bot->chatState);
  XvSys_Call(BOTAI_FREE_CHARACTER, bot->character);
  memset(bot, 0, sizeof(*bot));
}

}  // namespace

void Xv_BotInit(void) {
  memset(xv_bots, 0, sizeof(xv_bots));
  xv_botLibraryUp = 0;
  if (!XvSys_Call(G_CVAR_INTEGER, W("bot_enable"))) return;
  if (XvSys_Call(G_BOTLIB_SETUP)) {
    Xv_Print("xvgame: the bot library did not set up\n");
    return;
  }
  char map[64];
  XvSys_Call(G_CVAR_STRING, W("mapname"), W(map), sizeof(map));
  if (XvSys_Call(G_BOTLIB_LOAD_MAP, W(map))) Xv_Print("xvgame: no area file for %s\n", map);
  xv_botLibraryUp = 1;
}

void Xv_BotShutdown(void) {
  if (!xv_botLibraryUp) return;
  for (int i = 0; i < MAX_CLIENTS; i++) FreeBot(i);
  XvSys_Call(G_BOTLIB_SHUTDOWN);
  xv_botLibraryUp = 0;
}

void Xv_AddBot(const char *characterFile, int skill) {
  if (!xv_botLibraryUp) {
    Xv_Print("addbot: bots are not enabled\n");
    return;
  }
  const int character = (int)XvSys_Call(BOTAI_LOAD_CHARACTER, W(characterFile), skill);
  if (!character) {
    Xv_Print("addbot: no character %s\n", characterFile);
    return;
  }
  const int clientNum = (int)XvSys_Call(G_BOT_ALLOCATE_CLIENT, 0);
  if (clientNum < 0 || clientNum >= MAX_CLIENTS) {
    Xv_Print("addbot: no free client slot\n");
    return;
  }
  xvBot_t *bot = &xv_bots[clientNum];
  memset(bot, 0, sizeof(*bot));
  bot->inuse = 1;
  bot->character = character;
  char name[64], gender[16], chatfile[64], chatname[64], weights[64];
  Text(character, CHAR_NAME, name, sizeof(name));
  Text(character, CHAR_GENDER, gender, sizeof(gender));
  Text(character, CHAR_CHATFILE, chatfile, sizeof(chatfile));
  Text(character, CHAR_CHATNAME, chatname, sizeof(chatname));
  Text(character, CHAR_ITEMWEIGHTS, weights, sizeof(weights));

  char userinfo[128];
  snprintf(userinfo, sizeof(userinfo), "\\name\\%s", name);
  XvSys_Call(G_SET_USERINFO, clientNum, W(userinfo));
  if (Xv_ClientConnect(clientNum, 1, 1)) {
    XvSys_Call(G_BOT_FREE_CLIENT, clientNum);
    memset(bot, 0, sizeof(*bot));
    return;
  }
  Xv_ClientBegin(clientNum);

  bot->chatState = (int)XvSys_Call(BOTAI_ALLOC_CHAT_STATE);
  XvSys_Call(BOTAI_LOAD_CHAT_FILE, bot->chatState, W(chatfile), W(chatname));
  XvSys_Call(BOTAI_SET_CHAT_NAME, bot->chatState, W(name));
  XvSys_Call(BOTAI_SET_CHAT_GENDER, bot->chatState, !strcmp(gender, "female") ? 1 : !strcmp(gender, "male") ? 2 : 0);
  bot->goalState = (int)XvSys_Call(BOTAI_ALLOC_GOAL_STATE, clientNum);
  if (XvSys_Call(BOTAI_LOAD_ITEM_WEIGHTS, bot->goalState, W(weights)))
    Xv_Print("addbot: no item weights %s\n", weights);
  bot->inventory[INVENTORY_HEALTH] = 100;
  Xv_Print("xvgame: bot %s joins\n", name);
  InitialChat(clientNum, bot, "game_enter", name);
}

void Xv_BotDisconnect(int clientNum) {
  if (clientNum >= 0 && clientNum < MAX_CLIENTS && xv_bots[clientNum].inuse) FreeBot(clientNum);
}

void Xv_BotFrame(int time) {
  if (!xv_botLibraryUp) return;
  XvSys_Call(G_BOTLIB_START_FRAME, VM_FloatToWord(time * 0.001f));
  for (int i = 0; i < MAX_CLIENTS; i++) {
    xvBot_t *bot = &xv_bots[i];
    if (!bot->inuse) continue;
    ReadServerCommands(i, bot);
    ChooseGoal(i, bot);
    usercmd_t cmd;
    memset(&cmd, 0, sizeof(cmd));
    cmd.serverTime = time;
    XvSys_Call(G_BOT_USER_COMMAND, i, W(&cmd));
  }
}
