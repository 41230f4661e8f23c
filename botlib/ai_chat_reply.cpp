// Initial chats from a bot's chat file and reply chats from the shared
// reply table; a chosen line rests for 20 seconds.
#include "botlib/ai_chat.h"

#include "botlib/aas_world.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_random.h"
#include "core/strings.h"

#include <cstring>

// Picks a chat line for a bot and leaves the expanded text in its cs->chatmessage. Initial chats
// look up a type in the bot's own chat, while BotReplyChat tests the keys of each shared reply
// chat against the message and keeps the best one. Both draw through ChooseAvailableLine and then
// stamp the line with the time at which it becomes available again. Caller variables are put into
// a BotMatch before BotExpandChatMessage runs. Bad handles and unknown types end quietly, with
// nothing written.
static const ChatType *FindChatType(const BotChatState *cs, const char *type) {
  if (!cs->chat) return nullptr;
  for (const ChatType *t = cs->chat->types; t; t = t->next) {
    if (!Xs_stricmp(t->name, type)) return t;
  }
  return nullptr;
}

// A random available line (time not later than now), or null.
static ChatLine *ChooseAvailableLine(ChatLine *first, float now) {
  int count = 0;
  for (const ChatLine *l = first; l; l = l->next) count += l->time <= now;
  if (!count) return nullptr;
  int n = (int)(BotLib_RandomFraction() * (float)count);
  for (ChatLine *l = first; l; l = l->next) {
    if (l->time > now) continue;
    if (--n < 0) return l;
  }
  return nullptr;
}

// Null entries leave a variable as it was, so values captured by a reply pattern survive. vars
// needs MAX_MATCHVARIABLES entries, and its strings are only pointed to, so they must last until
// the expansion is done.
static void SetVariables(BotMatch *match, const char *const *vars) {
  for (int i = 0; i < MAX_MATCHVARIABLES; i++) {
    if (!vars || !vars[i]) continue;
    match->variables[i].ptr = const_cast<char *>(vars[i]);
    match->variables[i].length = (int)strlen(vars[i]);
  }
}

void BotInitialChat(int handle, const char *type, unsigned mcontext, const char *const *vars) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  if (!cs) return;
  const ChatType *t = FindChatType(cs, type);
  if (!t) return;
  const float now = AAS_Time();
  int available = 0;
  for (const ChatLine *l = t->firstchatmessage; l; l = l->next) available += l->time <= now;
  ChatLine *line = nullptr;
  if (available) {
    line = ChooseAvailableLine(t->firstchatmessage, now);
    if (!line) return;
    line->time = now + CHAT_REUSE_SECONDS;
  } else {
    // All lines are resting, so the one that would become available soonest is used: at time 100,
    // with 112, 105 and 118, that is 105. Its time is left unchanged. Zero in besttime means none
    // chosen yet.
    float besttime = 0;
    for (ChatLine *l = t->firstchatmessage; l; l = l->next) {
      if (!besttime || l->time < besttime) {
        line = l;
        besttime = l->time;
      }
    }
    if (!line) return;
  }
  BotMatch match;
  // Zeroed pointers mark variables as unset, and BotConstructChat inserts nothing for those.
  memset(&match, 0, sizeof(match));
  SetVariables(&match, vars);
  // A variable context of 0 matches no synonym group, so the caller's variables go in unaltered.
  BotExpandChatMessage(cs->chatmessage, line->chatmessage, mcontext, &match, 0, 0);
}

// Resting lines are counted too. An unknown handle or type gives 0.
int BotNumInitialChats(int handle, const char *type) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  if (!cs) return 0;
  const ChatType *t = FindChatType(cs, type);
  if (!t) return 0;
  if (LibVarGetValue("bot_testichat")) {
    bl_import.Print(PRT_MESSAGE, "%s has %d chat lines\n", type, t->numchatmessages);
    bl_import.Print(PRT_MESSAGE, "-------------------\n");
  }
  return t->numchatmessages;
}

// The first flag that is set in this order decides how the key is tested; RCKFL_AND and RCKFL_NOT
// are left to the caller. A variables key also writes its captures into match.
static int ReplyKeyFound(const ReplyKey *key, const BotChatState *cs, const char *message,
                         BotMatch *match) {
  if (key->flags & RCKFL_NAME) return StringContains(message, cs->name, 0) != -1;
  // The search is reversed here: the bot's name is looked for in the key's string, not in the
  // message.
  if (key->flags & RCKFL_BOTNAMES) return StringContains(key->string, cs->name, 0) != -1;
  if (key->flags & RCKFL_GENDERFEMALE) return cs->gender == 1;
  if (key->flags & RCKFL_GENDERMALE) return cs->gender == 2;
  if (key->flags & RCKFL_GENDERLESS) return cs->gender == 0;
  if (key->flags & RCKFL_VARIABLES) return BotMatchPieces(key->match, match);
  if (key->flags & RCKFL_STRING) return StringFindWord(match->string, key->string, 0) != nullptr;
  return 0;
}

// Returns 1 when a reply was found and 0 otherwise, in which case cs->chatmessage is untouched.
int BotReplyChat(int handle, const char *message, unsigned mcontext, unsigned vcontext,
                 const char *const *vars) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  if (!cs) return 0;
  BotMatch match;
  memset(&match, 0, sizeof(match));
  Xs_strncpyz(match.string, message, MAX_MESSAGE_SIZE);
  const float now = AAS_Time();
  int bestpriority = -1;
  BotMatch bestmatch;
  memset(&bestmatch, 0, sizeof(bestmatch));
  ChatLine *bestline = nullptr;
  const ReplyChat *bestrchat = nullptr;
  for (const ReplyChat *rchat = bc_replychats; rchat; rchat = rchat->next) {
    int found = 0;
    for (const ReplyKey *key = rchat->keys; key; key = key->next) {
      const int res = ReplyKeyFound(key, cs, match.string, &match);
      // A failed AND key or a NOT key that hits rejects the chat at once. Passing such keys is not
      // enough: at least one plain key must hit, so an AND key that holds beside a plain key that
      // misses still gives no reply.
      if (key->flags & RCKFL_AND) {
        if (!res) {
          found = 0;
          break;
        }
      } else if (key->flags & RCKFL_NOT) {
        if (res) {
          found = 0;
          break;
        }
      } else if (res) {
        found = 1;
      }
    }
    if (!found || !(rchat->priority > (float)bestpriority)) continue;
    // A chat whose lines are all resting is passed over, so one of lower priority can still
    // answer. Drawing a line here does not stamp it, as a better chat may follow.
    ChatLine *line = ChooseAvailableLine(rchat->firstchatmessage, now);
    if (!line) continue;
    // The copied variable pointers still refer to match.string, so match must stay alive and its
    // text unchanged until the expansion below.
    bestmatch = match;
    bestline = line;
    bestrchat = rchat;
    bestpriority = (int)rchat->priority;
  }
  if (!bestline) return 0;
  // This comes after matching so that the caller's values take precedence over captured ones.
  SetVariables(&bestmatch, vars);
  if (!LibVarGetValue("bot_testrchat")) {
    // Only the line really used is put to rest.
    bestline->time = now + CHAT_REUSE_SECONDS;
    BotExpandChatMessage(cs->chatmessage, bestline->chatmessage, mcontext, &bestmatch, vcontext, 1);
    return 1;
  }
  // In test mode the winning chat's lines are all expanded and printed, resting ones included, and
  // none is stamped. cs->chatmessage ends up with the last of them.
  for (const ChatLine *l = bestrchat->firstchatmessage; l; l = l->next) {
    BotExpandChatMessage(cs->chatmessage, l->chatmessage, mcontext, &bestmatch, vcontext, 1);
    BotRemoveTildes(cs->chatmessage);
    bl_import.Print(PRT_MESSAGE, "%s\n", cs->chatmessage);
  }
  return 1;
}
