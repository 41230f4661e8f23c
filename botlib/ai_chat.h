// Bot chat: the records of the shared chat tables, chat files and chat
// states, and the operations of the chat AI.
#pragma once

#include <cstddef>
#include <cstdint>

// Lays out the records that the chat loaders build and that matching and chat construction read.
// Most are singly linked lists whose nodes own their text: a chat holds types and these hold
// lines, while a reply chat holds keys and lines. Match pieces serve both the match templates and
// the variable keys of reply chats. A chat state ties one bot to its chat and to its queue of
// console messages. Two records are shared with the game module, so their byte layout is fixed by
// assertions.
enum {
  MAX_MESSAGE_SIZE = 150,  // chat texts, NUL included
  MAX_CHATTYPE_NAME = 32,
  MAX_MATCHVARIABLES = 8,
  MAX_CHATSTATES = 64,
  MAX_CLIENTNAME = 32,
  MAX_CHATFILE_CACHE = 64,
  CHAT_ESCAPE = 1,
  CHAT_REUSE_SECONDS = 20,
  MT_VARIABLE = 1,
  MT_STRING = 2,
  BLERR_CANNOTLOADICHAT = 27,
};

// Reply key flags.
enum {
  // AND and NOT are modifiers, set by the prefixes & and ! in the file. The other flags give the
  // kind of key and so tell whether string or match holds its data.
  RCKFL_AND = 0x001,
  RCKFL_NOT = 0x002,
  RCKFL_NAME = 0x004,
  RCKFL_STRING = 0x008,
  RCKFL_VARIABLES = 0x010,
  RCKFL_BOTNAMES = 0x020,
  RCKFL_GENDERFEMALE = 0x040,
  RCKFL_GENDERMALE = 0x080,
  RCKFL_GENDERLESS = 0x100,
};

// Shared with the game module (export slot 72); 184 bytes.
struct BotConsoleMessage {
  int32_t number;
  float time;
  int32_t type;
  char message[MAX_MESSAGE_SIZE];
  // The fields before it take 12 + 150 = 162 bytes; 6 more put prev at 168, a multiple of 8.
  char pad[6];
  BotConsoleMessage *prev;
  BotConsoleMessage *next;
};
// Holds only with 8-byte pointers: 168 + 8 + 8 = 184.
static_assert(sizeof(BotConsoleMessage) == 184, "BotConsoleMessage layout");
static_assert(offsetof(BotConsoleMessage, prev) == 168, "BotConsoleMessage layout");

struct BotMatchVariableRef {
  // Points into the string of the match it belongs to, so it is not a separate allocation, and a
  // byte copy of a match would still point into the first one.
  char *ptr;  // inside the message, null when unset
  int32_t length;
  int32_t pad;
};

// Shared with the game module (export slots 81 and 82); 288 bytes.
struct BotMatch {
  char string[MAX_MESSAGE_SIZE];
  char pad[2];
  int32_t type;
  int32_t subtype;
  BotMatchVariableRef variables[MAX_MATCHVARIABLES];
};
// 150 + 2 + 4 + 4 puts the variables at 160, and eight of 16 bytes each end at 288.
static_assert(sizeof(BotMatch) == 288 && offsetof(BotMatch, variables) == 160, "BotMatch layout");

struct SynonymEntry {
  char *string;
  float weight;
  SynonymEntry *next;
};

struct SynonymGroup {
  // All context bits of the braces around the group in the file, combined.
  unsigned context;
  // Sum of the entries' weights, built up while loading; it has to be kept in step if an entry is
  // added or its weight changes.
  float totalweight;
  SynonymEntry *firstsynonym;  // the main word
  SynonymGroup *next;
};

struct RandomString {
  char *string;
  RandomString *next;
};

struct RandomList {
  char *name;
  int numstrings;
  RandomString *firstrandomstring;  // newest first
  RandomList *next;
};

struct MatchString {
  // One of the alternatives that the file separates with |.
  char *string;
  MatchString *next;
};

struct MatchPiece {
  // Tells which field is in use: variable for MT_VARIABLE, firststring for MT_STRING.
  int type;  // MT_VARIABLE, MT_STRING
  MatchString *firststring;
  int variable;
  MatchPiece *next;
};

struct MatchTemplate {
  unsigned context;
  int type, subtype;
  MatchPiece *first;
  MatchTemplate *next;
};

struct ChatLine {
  char *chatmessage;
  float time;  // not chosen again before this
  ChatLine *next;
};

struct ReplyKey {
  int flags;
  // Set for string keys and for bot name keys; the latter keep all their names in one text,
  // separated by backslashes.
  char *string;
  // Set only for keys with RCKFL_VARIABLES.
  MatchPiece *match;
  ReplyKey *next;
};

struct ReplyChat {
  ReplyKey *keys;
  float priority;
  int numchatmessages;
  ChatLine *firstchatmessage;
  ReplyChat *next;
};

struct ChatType {
  char name[MAX_CHATTYPE_NAME];
  int numchatmessages;
  ChatLine *firstchatmessage;
  ChatType *next;
};

struct BotChat {
  ChatType *types;  // newest first
};

struct BotChatState {
  int gender;
  char name[MAX_CLIENTNAME];
  char chatmessage[MAX_MESSAGE_SIZE];
  int messagecounter;
  BotConsoleMessage *firstmessage;
  BotConsoleMessage *lastmessage;
  int numconsolemessages;
  // May be the same object that the file cache and other chat states point to, so it must not be
  // changed or freed for one bot alone.
  BotChat *chat;
};

// Shared tables (ai_chat_state.cpp).
extern SynonymGroup *bc_synonyms;
extern RandomList *bc_randomstrings;
extern MatchTemplate *bc_matchtemplates;
extern ReplyChat *bc_replychats;

// Chat states and console messages (ai_chat_state.cpp).
int BotSetupChatAI(void);
void BotShutdownChatAI(void);
BotChatState *BotChatStateFromHandle(int handle);
int BotAllocChatState(void);
void BotFreeChatState(int handle);
void BotQueueConsoleMessage(int handle, int type, const char *message);
void BotRemoveConsoleMessage(int handle, int number);
int BotNextConsoleMessage(int handle, BotConsoleMessage *cm);
int BotNumConsoleMessages(int handle);
int BotChatLength(int handle);
void BotEnterChat(int handle, int client, int sendto);
void BotGetChatMessage(int handle, char *buf, int size);
void BotSetChatGender(int handle, int gender);
void BotSetChatName(int handle, const char *name);
void BotFreeChatFile(int handle);

// Chat data files (ai_chat_files.cpp).
struct PCSource;
SynonymGroup *BotLoadSynonyms(const char *filename);
RandomList *BotLoadRandomStrings(const char *filename);
MatchTemplate *BotLoadMatchTemplates(const char *filename);
ReplyChat *BotLoadReplyChat(const char *filename);
BotChat *BotLoadInitialChat(const char *chatfile, const char *chatname);
int BotLoadChatFile(int handle, const char *chatfile, const char *chatname);
// Writes up to MAX_MESSAGE_SIZE bytes including the NUL, so buf must be at least that large.
int BotReadChatMessage(PCSource *source, char *buf);
// The end token is consumed on success. Null means an error, and the pieces read before it are
// already freed.
MatchPiece *BotReadMatchPieces(PCSource *source, const char *endtoken);
void BotFreeSynonyms(SynonymGroup *groups);
void BotFreeRandomStrings(RandomList *lists);
void BotFreeMatchPieces(MatchPiece *pieces);
void BotFreeMatchTemplates(MatchTemplate *templates);
void BotFreeReplyChats(ReplyChat *replychats);
void BotFreeChat(BotChat *chat);
void BotFreeChatFileCache(void);

// Matching and construction (ai_chat_match.cpp). Texts changed in place
// never grow past MAX_MESSAGE_SIZE - 1 characters.
int StringContains(const char *str1, const char *str2, int casesensitive);
char *StringFindWord(char *str, const char *word, int casesensitive);
void StringReplaceWholeWords(char *str, int size, const char *word, const char *replacement);
void UnifyWhiteSpaces(char *string);
void BotRemoveTildes(char *message);
void BotReplaceSynonyms(char *string, unsigned context);
void BotReplaceWordStartSynonyms(char *string, unsigned context);
void BotChooseWeightedSynonyms(char *string, unsigned context);
char *BotRandomString(const char *name);
int BotMatchPieces(const MatchPiece *pieces, BotMatch *match);
int BotFindMatch(const char *str, BotMatch *match, unsigned context);
void BotMatchVariable(const BotMatch *match, int variable, char *buf, int size);
int BotConstructChat(char *output, const char *message, unsigned mcontext, const BotMatch *match,
                     unsigned vcontext, int reply);
void BotExpandChatMessage(char *output, const char *message, unsigned mcontext,
                          const BotMatch *match, unsigned vcontext, int reply);

// Initial and reply chats (ai_chat_reply.cpp).
void BotInitialChat(int handle, const char *type, unsigned mcontext, const char *const *vars);
int BotNumInitialChats(int handle, const char *type);
int BotReplyChat(int handle, const char *message, unsigned mcontext, unsigned vcontext,
                 const char *const *vars);
