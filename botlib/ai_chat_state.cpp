// Chat states, the shared console message heap, chat AI setup and shutdown,
// and the pending message's way out.
#include "botlib/ai_chat.h"

#include "botlib/aas_world.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "botlib/bl_modules.h"
#include "botlib/bl_script.h"
#include "core/strings.h"

#include <cstring>

// Keeps a table of chat states and one shared heap of console messages that all of them draw from.
// BotSetupChatAI loads the chat data and links the heap into a free list, so it must run before
// messages can be queued. BotQueueConsoleMessage moves an entry from the free list to the tail of
// a state's list, BotNextConsoleMessage copies the head without removing it, and
// BotRemoveConsoleMessage gives an entry back by number. The pending text in chatmessage leaves
// through BotEnterChat or BotGetChatMessage, and both empty it.
SynonymGroup *bc_synonyms;
RandomList *bc_randomstrings;
MatchTemplate *bc_matchtemplates;
ReplyChat *bc_replychats;

// Handles index this table directly and start at 1, so entry 0 stays unused and BotAllocChatState
// can return 0 when the table is full.
static BotChatState *botchatstates[MAX_CHATSTATES + 1];
static BotConsoleMessage *consolemessageheap;
static BotConsoleMessage *freeconsolemessages;

enum { MAX_MESSAGE_NUMBER = 8192 };

BotChatState *BotChatStateFromHandle(int handle) {
  return BotStateFromHandle(botchatstates, MAX_CHATSTATES, handle, "chat state");
}

int BotSetupChatAI(void) {
  // The base folder applies to the script loads below, so it has to be set before them and changed
  // again after the last one.
  Script_SetBaseFolder("botfiles");
  bc_synonyms = BotLoadSynonyms(LibVarString("synfile", "syn.c"));
  bc_randomstrings = BotLoadRandomStrings(LibVarString("rndfile", "rnd.c"));
  bc_matchtemplates = BotLoadMatchTemplates(LibVarString("matchfile", "match.c"));
  if (!LibVarValue("nochat", "0")) bc_replychats = BotLoadReplyChat(LibVarString("rchatfile", "rchat.c"));
  Script_SetBaseFolder("");

  int max = (int)LibVarValue("max_messages", "1024");
  // At least one entry must exist, because entry 0 is written and becomes the head of the free
  // list.
  if (max < 1) max = 1;
  consolemessageheap =
      (BotConsoleMessage *)GetClearedBotMemory(max * (int)sizeof(BotConsoleMessage));
  consolemessageheap[0].prev = nullptr;
  // Links the entries both ways in array order: with max 3, entry 1 points to 0 and 2, and entry 2
  // ends the list with null.
  for (int i = 0; i < max; i++) {
    if (i > 0) consolemessageheap[i].prev = &consolemessageheap[i - 1];
    consolemessageheap[i].next = i + 1 < max ? &consolemessageheap[i + 1] : nullptr;
  }
  freeconsolemessages = consolemessageheap;
  return BLERR_NOERROR;
}

void BotShutdownChatAI(void) {
  // States go first, since freeing one returns its queued messages to the heap, which must still
  // exist then.
  for (int h = 1; h <= MAX_CHATSTATES; h++) {
    if (botchatstates[h]) BotFreeChatState(h);
  }
  BotFreeChatFileCache();
  FreeBotMemory(consolemessageheap);
  consolemessageheap = freeconsolemessages = nullptr;
  BotFreeMatchTemplates(bc_matchtemplates);
  BotFreeRandomStrings(bc_randomstrings);
  BotFreeSynonyms(bc_synonyms);
  BotFreeReplyChats(bc_replychats);
  bc_matchtemplates = nullptr;
  bc_randomstrings = nullptr;
  bc_synonyms = nullptr;
  bc_replychats = nullptr;
}

int BotAllocChatState(void) {
  for (int h = 1; h <= MAX_CHATSTATES; h++) {
    if (!botchatstates[h]) {
      botchatstates[h] = (BotChatState *)GetClearedBotMemory(sizeof(BotChatState));
      return h;
    }
  }
  return 0;
}

void BotFreeChatFile(int handle) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  if (!cs) return;
  BotFreeChat(cs->chat);
  cs->chat = nullptr;
}

void BotFreeChatState(int handle) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  if (!cs) return;
  // The loop below removes the head until the list is empty. It works through the handle, so the
  // table entry may only be cleared afterwards.
  if (cs->chat && LibVarGetValue("bot_reloadcharacters")) BotFreeChatFile(handle);
  while (cs->firstmessage) BotRemoveConsoleMessage(handle, cs->firstmessage->number);
  FreeBotMemory(cs);
  botchatstates[handle] = nullptr;
}

void BotQueueConsoleMessage(int handle, int type, const char *message) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  if (!cs) return;
  BotConsoleMessage *m = freeconsolemessages;
  if (!m) {
    bl_import.Print(PRT_ERROR, "empty console message heap\n");
    return;
  }
  freeconsolemessages = m->next;
  if (freeconsolemessages) freeconsolemessages->prev = nullptr;
  cs->messagecounter++;
  // Numbers run from 1 to 8192 and then start again at 1. Zero is never given out, because
  // BotNextConsoleMessage returns 0 for an empty list.
  if (cs->messagecounter <= 0 || cs->messagecounter > MAX_MESSAGE_NUMBER) cs->messagecounter = 1;
  m->number = cs->messagecounter;
  m->time = AAS_Time();
  m->type = type;
  Xs_strncpyz(m->message, message ? message : "", MAX_MESSAGE_SIZE);
  m->next = nullptr;
  // Appending at the tail keeps the list in order of arrival, so the head is the oldest message.
  m->prev = cs->lastmessage;
  if (cs->lastmessage) cs->lastmessage->next = m;
  else cs->firstmessage = m;
  cs->lastmessage = m;
  cs->numconsolemessages++;
}

void BotRemoveConsoleMessage(int handle, int number) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  if (!cs) return;
  for (BotConsoleMessage *m = cs->firstmessage; m; m = m->next) {
    if (m->number != number) continue;
    // A missing neighbour means the message was at an end of the list, so the state's own first or
    // last pointer moves instead.
    if (m->next) m->next->prev = m->prev;
    else cs->lastmessage = m->prev;
    if (m->prev) m->prev->next = m->next;
    else cs->firstmessage = m->next;
    m->prev = nullptr;
    m->next = freeconsolemessages;
    if (freeconsolemessages) freeconsolemessages->prev = m;
    freeconsolemessages = m;
    cs->numconsolemessages--;
    return;
  }
}

int BotNextConsoleMessage(int handle, BotConsoleMessage *cm) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  if (!cs || !cs->firstmessage) return 0;
  // The caller gets a copy with its links cleared. The message stays queued and comes back on the
  // next call until it is removed by its number.
  memcpy(cm, cs->firstmessage, sizeof(*cm));
  cm->prev = cm->next = nullptr;
  return cm->number;
}

int BotNumConsoleMessages(int handle) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  return cs ? cs->numconsolemessages : 0;
}

int BotChatLength(int handle) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  return cs ? (int)strlen(cs->chatmessage) : 0;
}

// Chat lines carry text other players typed: nothing in it may end the
// "say" command or start another one where the command is run as text.
static void BotMakeSayText(char *text) {
  for (char *p = text; *p; p++) {
    // The cast keeps bytes above 127, which a signed char would make negative and so less than a
    // space. Replacing one for one leaves the length unchanged: "a;b" becomes "a b".
    if ((unsigned char)*p < ' ' || *p == ';' || *p == '"') *p = ' ';
  }
}

void BotEnterChat(int handle, int client, int sendto) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  if (!cs || !cs->chatmessage[0]) return;
  BotRemoveTildes(cs->chatmessage);
  // With bot_testichat set the line is only printed, and no say command is issued.
  if (LibVarGetValue("bot_testichat")) {
    bl_import.Print(PRT_MESSAGE, "%s\n", cs->chatmessage);
  } else {
    BotMakeSayText(cs->chatmessage);
    if (sendto == 1) EA_SayTeam(client, cs->chatmessage);
    else EA_Say(client, cs->chatmessage);
  }
  cs->chatmessage[0] = 0;
}

void BotGetChatMessage(int handle, char *buf, int size) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  if (!cs) return;
  BotRemoveTildes(cs->chatmessage);
  if (buf && size > 0) Xs_strncpyz(buf, cs->chatmessage, size);
  // The pending text is dropped even when buf is null or size is not positive.
  cs->chatmessage[0] = 0;
}

void BotSetChatGender(int handle, int gender) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  if (!cs) return;
  cs->gender = (gender == 1 || gender == 2) ? gender : 0;
}

void BotSetChatName(int handle, const char *name) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  if (!cs) return;
  memset(cs->name, 0, sizeof(cs->name));
  if (name) Xs_strncpyz(cs->name, name, sizeof(cs->name));
}
