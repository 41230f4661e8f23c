// The chat data files: synonyms, random strings, match templates, reply
// chats and per-bot chat files with their cache; the message grammar they
// share and the developer integrity check.
#include "botlib/ai_chat.h"

#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_log.h"
#include "botlib/bl_memory.h"
#include "botlib/bl_precomp.h"
#include "core/strings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Parses the chat data files into linked lists and keeps per-bot chats in a table of 64 entries.
// The loaders share one message grammar, in which BotReadChatMessage turns strings, variable
// numbers and random list names into a single text with escape codes. They link a record into its
// list before filling it, so an error can free everything by freeing the list. BotLoadChatFile
// looks in the cache first and gives several chat states the same chat. In developer mode loaded
// messages are checked against bc_randomstrings, so the random strings should be loaded before the
// chats.
struct ChatFileCacheEntry {
  BotChat *chat;
  int inuse;
  char filename[64];
  char chatname[64];
};
ChatFileCacheEntry ichatdata[MAX_CHATFILE_CACHE];

char *CopyText(const char *text) {
  char *s = (char *)GetBotMemory((int)strlen(text) + 1);
  strcpy(s, text);
  return s;
}

template <typename T>
T *NewRecord() {
  // Cleared memory gives null pointers and zero counts, so a half-filled record can already be
  // linked in and walked by the free functions.
  return (T *)GetClearedBotMemory(sizeof(T));
}

// Takes next before freeing the node, as the other free functions here do, because the node cannot
// be read afterwards.
void FreeChatLines(ChatLine *line) {
  while (line) {
    ChatLine *next = line->next;
    FreeBotMemory(line->chatmessage);
    FreeBotMemory(line);
    line = next;
  }
}

// Appends one component; 0 after "chat message too long".
int AppendComponent(PCSource *source, char *buf, const char *text) {
  // Leaves room for the NUL: 149 characters fit in the 150-byte buffer. The check comes before
  // strcat, so buf is still intact when it fails.
  if (strlen(buf) + strlen(text) > MAX_MESSAGE_SIZE - 1) {
    SourceError(source, "chat message too long\n");
    return 0;
  }
  strcat(buf, text);
  return 1;
}

// Skips a braced block whose '{' has been read.
int SkipBlock(PCSource *source) {
  ScriptToken token;
  // Nested braces are counted; the loop ends when the depth returns to 0. Tokens in between are
  // not checked for sense.
  for (int indent = 1; indent;) {
    if (!PC_ExpectAnyToken(source, &token)) return 0;
    if (!strcmp(token.string, "{")) indent++;
    else if (!strcmp(token.string, "}")) indent--;
  }
  return 1;
}

// Reads messages up to the closing '}' into a newest-first list.
int ReadChatLines(PCSource *source, ChatLine **first, int *count) {
  char buf[MAX_MESSAGE_SIZE];
  while (!PC_CheckTokenString(source, "}")) {
    if (!BotReadChatMessage(source, buf)) return 0;
    ChatLine *line = NewRecord<ChatLine>();
    line->chatmessage = CopyText(buf);
    // Gives -40, which lies before any game time from 0 on, so a fresh line can be chosen at once.
    line->time = -2 * CHAT_REUSE_SECONDS;
    line->next = *first;
    *first = line;
    (*count)++;
  }
  return 1;
}

// A list that exists but has no strings counts as missing, since nothing could be chosen from it.
int HasRandomList(const char *name) {
  for (const RandomList *l = bc_randomstrings; l; l = l->next) {
    if (!strcmp(l->name, name) && l->firstrandomstring) return 1;
  }
  return 0;
}

// Walks the escape codes of one message and logs each random list name that has no strings. The
// missing vector is shared across a whole file, so a name used in ten messages is logged once.
void CheckMessageIntegrity(const char *message, std::vector<std::string> &missing) {
  for (const char *p = message; *p; p++) {
    if (*p != CHAT_ESCAPE) continue;
    p++;
    if (*p == 'r') {
      std::string name;
      // Collects the name up to the closing escape. p then rests on that escape, and the outer
      // loop's p++ steps past it.
      for (p++; *p && *p != CHAT_ESCAPE; p++) name += *p;
      if (!HasRandomList(name.c_str())) {
        bool listed = false;
        for (const std::string &m : missing) listed = listed || m == name;
        if (!listed) {
          Log_Write("%s = {\"%s\"} //MISSING RANDOM\r\n", name.c_str(), name.c_str());
          missing.push_back(name);
        }
      }
    } else if (*p == 'v') {
      // Variables need no lookup, so the number is merely skipped to its closing escape.
      for (p++; *p && *p != CHAT_ESCAPE; p++) {
      }
    } else {
      bl_import.Print(PRT_FATAL, "BotCheckChatMessageIntegrety: message \"%s\" invalid escape char\n",
                      message);
    }
    // A code without its closing escape leaves p on the NUL. Without this return the loop's p++
    // would step beyond the end of the text.
    if (!*p) return;
  }
}

void BotCheckChatFileMessages(const BotChat *chat) {
  std::vector<std::string> missing;
  for (const ChatType *t = chat->types; t; t = t->next) {
    for (const ChatLine *l = t->firstchatmessage; l; l = l->next)
      CheckMessageIntegrity(l->chatmessage, missing);
  }
}

void BotCheckReplyChatMessages(const ReplyChat *rchats) {
  std::vector<std::string> missing;
  for (const ReplyChat *r = rchats; r; r = r->next) {
    for (const ChatLine *l = r->firstchatmessage; l; l = l->next)
      CheckMessageIntegrity(l->chatmessage, missing);
  }
}

// Prints the error itself, so callers only need to return on null.
PCSource *OpenChatSource(const char *filename) {
  PCSource *source = PC_LoadSourceFile(filename);
  if (!source) bl_import.Print(PRT_ERROR, "counldn't load %s\n", filename);
  return source;
}

}  // namespace

// Reads components separated by commas up to a semicolon and joins them in buf. With \1 for the
// escape character, "hi ", 0, weapon; becomes hi \1v0\1\1rweapon\1. On failure buf may hold the
// components read so far, so callers must not use it.
int BotReadChatMessage(PCSource *source, char *buf) {
  ScriptToken token;
  buf[0] = 0;
  for (;;) {
    if (!PC_ExpectAnyToken(source, &token)) return 0;
    char component[MAX_TOKEN + 8];
    if (token.type == TOKEN_STRING) {
      StripDoubleQuotes(token.string);
      Xs_strncpyz(component, token.string, sizeof(component));
    } else if (token.type == TOKEN_NUMBER && (token.subtype & NUM_INTEGER)) {
      // A number is a variable reference; it is written as the escape, the letter v, the digits
      // and a closing escape.
      snprintf(component, sizeof(component), "%cv%ld%c", CHAT_ESCAPE, (long)token.intvalue,
               CHAT_ESCAPE);
    } else if (token.type == TOKEN_NAME) {
      // A bare name refers to a random string list and is marked with the letter r. Whether the
      // list exists is not checked here.
      snprintf(component, sizeof(component), "%cr%s%c", CHAT_ESCAPE, token.string, CHAT_ESCAPE);
    } else {
      SourceError(source, "unknown message component %s\n", token.string);
      return 0;
    }
    if (!AppendComponent(source, buf, component)) return 0;
    // At least one component has been read by now, so an empty message consisting of just a
    // semicolon is an error.
    if (PC_CheckTokenString(source, ";")) return 1;
    if (!PC_ExpectTokenString(source, ",")) return 0;
  }
}

void BotFreeSynonyms(SynonymGroup *groups) {
  while (groups) {
    SynonymGroup *next = groups->next;
    for (SynonymEntry *s = groups->firstsynonym; s;) {
      SynonymEntry *n = s->next;
      FreeBotMemory(s->string);
      FreeBotMemory(s);
      s = n;
    }
    FreeBotMemory(groups);
    groups = next;
  }
}

// Numbers followed by { open nested contexts, and each bracketed group gets the combined bits of
// those open around it. Groups and their entries keep file order, which matters because the first
// entry of a group is its main word.
SynonymGroup *BotLoadSynonyms(const char *filename) {
  PCSource *source = OpenChatSource(filename);
  if (!source) return nullptr;
  // tail points at the link to fill next, so the first record needs no special case and appending
  // takes no walk through the list.
  SynonymGroup *first = nullptr, **tail = &first;
  unsigned contextstack[32];
  int contextlevel = 0;
  unsigned context = 0;
  ScriptToken token;
  while (PC_ReadToken(source, &token)) {
    if (token.type == TOKEN_NUMBER) {
      if (contextlevel >= 31) {
        SourceError(source, "more than 32 context levels");
        goto fail;
      }
      contextstack[contextlevel++] = (unsigned)token.intvalue;
      context |= (unsigned)token.intvalue;
      if (!PC_ExpectTokenString(source, "{")) goto fail;
    } else if (token.type == TOKEN_PUNCTUATION) {
      if (!strcmp(token.string, "}")) {
        if (contextlevel <= 0) {
          SourceError(source, "too many }");
          goto fail;
        }
        contextlevel--;
        context = 0;
        // The bits are rebuilt from the levels still open, because clearing the closed level's
        // bits could also remove bits an outer level set. With 1 { 3 { } the result must return to
        // 1, not 0.
        for (int i = 0; i < contextlevel; i++) context |= contextstack[i];
      } else if (!strcmp(token.string, "[")) {
        SynonymGroup *group = NewRecord<SynonymGroup>();
        group->context = context;
        *tail = group;
        tail = &group->next;
        SynonymEntry **stail = &group->firstsynonym;
        int count = 0;
        do {
          if (!PC_ExpectTokenString(source, "(")) goto fail;
          if (!PC_ExpectTokenType(source, TOKEN_STRING, 0, &token)) goto fail;
          StripDoubleQuotes(token.string);
          // An empty word is refused before its entry is allocated.
          if (!token.string[0]) {
            SourceError(source, "empty string");
            goto fail;
          }
          SynonymEntry *s = NewRecord<SynonymEntry>();
          s->string = CopyText(token.string);
          *stail = s;
          stail = &s->next;
          count++;
          if (!PC_ExpectTokenString(source, ",")) goto fail;
          if (!PC_ExpectTokenType(source, TOKEN_NUMBER, 0, &token)) goto fail;
          s->weight = (float)token.floatvalue;
          // Kept in step with the list, entry by entry, so the total is right however many entries
          // follow.
          group->totalweight += s->weight;
          if (!PC_ExpectTokenString(source, ")")) goto fail;
        } while (PC_CheckTokenString(source, ","));
        if (!PC_ExpectTokenString(source, "]")) goto fail;
        // A single word would have nothing to be exchanged with. The group is already linked, so
        // the failure path frees it.
        if (count < 2) {
          SourceError(source, "synonym must have at least two entries\n");
          goto fail;
        }
      } else {
        SourceError(source, "unexpected %s", token.string);
        goto fail;
      }
    }
  }
  // Catches a context still open when the file ends, which the loop itself cannot notice.
  if (contextlevel > 0) {
    SourceError(source, "missing }");
    goto fail;
  }
  PC_FreeSource(source);
  bl_import.Print(PRT_MESSAGE, "loaded %s\n", filename);
  return first;
// first reaches all groups read so far, including one that broke off in the middle, so a single
// call frees them all.
fail:
  PC_FreeSource(source);
  BotFreeSynonyms(first);
  return nullptr;
}

void BotFreeRandomStrings(RandomList *lists) {
  while (lists) {
    RandomList *next = lists->next;
    for (RandomString *s = lists->firstrandomstring; s;) {
      RandomString *n = s->next;
      FreeBotMemory(s->string);
      FreeBotMemory(s);
      s = n;
    }
    FreeBotMemory(lists->name);
    FreeBotMemory(lists);
    lists = next;
  }
}

// Each entry has the form name = { message; ... }. The strings use the chat message grammar, so
// they may themselves contain variables and names of other random lists.
RandomList *BotLoadRandomStrings(const char *filename) {
  PCSource *source = OpenChatSource(filename);
  if (!source) return nullptr;
  RandomList *first = nullptr, **tail = &first;
  ScriptToken token;
  char buf[MAX_MESSAGE_SIZE];
  while (PC_ReadToken(source, &token)) {
    if (token.type != TOKEN_NAME) {
      SourceError(source, "unknown random %s", token.string);
      goto fail;
    }
    {
      RandomList *list = NewRecord<RandomList>();
      list->name = CopyText(token.string);
      *tail = list;
      tail = &list->next;
      if (!PC_ExpectTokenString(source, "=") || !PC_ExpectTokenString(source, "{")) goto fail;
      while (!PC_CheckTokenString(source, "}")) {
        if (!BotReadChatMessage(source, buf)) goto fail;
        RandomString *s = NewRecord<RandomString>();
        s->string = CopyText(buf);
        // Strings are put in front, so they end up in reverse file order, while the lists
        // themselves keep theirs. An index into the strings thus counts from the last one in the
        // file.
        s->next = list->firstrandomstring;
        list->firstrandomstring = s;
        list->numstrings++;
      }
    }
  }
  PC_FreeSource(source);
  bl_import.Print(PRT_MESSAGE, "loaded %s\n", filename);
  return first;
fail:
  PC_FreeSource(source);
  BotFreeRandomStrings(first);
  return nullptr;
}

void BotFreeMatchPieces(MatchPiece *pieces) {
  while (pieces) {
    MatchPiece *next = pieces->next;
    for (MatchString *s = pieces->firststring; s;) {
      MatchString *n = s->next;
      FreeBotMemory(s->string);
      FreeBotMemory(s);
      s = n;
    }
    FreeBotMemory(pieces);
    pieces = next;
  }
}

// Builds the pieces in file order until the end token, which is "=" for templates and ")" for
// reply keys. The opening token must already have been read, and at least one piece is required.
MatchPiece *BotReadMatchPieces(PCSource *source, const char *endtoken) {
  MatchPiece *first = nullptr, **tail = &first;
  int lastwasvariable = 0;
  ScriptToken token;
  while (PC_ReadToken(source, &token)) {
    MatchPiece *piece;
    if (token.type == TOKEN_NUMBER && (token.subtype & NUM_INTEGER)) {
      // The number later indexes the eight variables of a BotMatch, so only 0 to 7 can be allowed.
      if (token.intvalue < 0 || token.intvalue >= MAX_MATCHVARIABLES) {
        SourceError(source, "can't have more than %d match variables\n", MAX_MATCHVARIABLES);
        goto fail;
      }
      // Two variables in a row have no text between them that could tell where the first ends.
      if (lastwasvariable) {
        SourceError(source, "not allowed to have adjacent variables\n");
        goto fail;
      }
      lastwasvariable = 1;
      piece = NewRecord<MatchPiece>();
      piece->type = MT_VARIABLE;
      piece->variable = token.intvalue;
      *tail = piece;
      tail = &piece->next;
    } else if (token.type == TOKEN_STRING) {
      piece = NewRecord<MatchPiece>();
      piece->type = MT_STRING;
      *tail = piece;
      tail = &piece->next;
      MatchString **stail = &piece->firststring;
      int emptystring = 0;
      // One string piece holds all alternatives joined by |, in file order, as in "hi"|"hello".
      for (;;) {
        StripDoubleQuotes(token.string);
        MatchString *s = NewRecord<MatchString>();
        s->string = CopyText(token.string);
        *stail = s;
        stail = &s->next;
        if (!token.string[0]) emptystring = 1;
        if (!PC_CheckTokenString(source, "|")) break;
        if (!PC_ExpectTokenType(source, TOKEN_STRING, 0, &token)) goto fail;
      }
      // An empty alternative can match nothing at all, which would put the variables on both sides
      // next to each other. So 0, "a"|"", 1 is rejected just like 0, 1.
      if (!emptystring) lastwasvariable = 0;
    } else {
      SourceError(source, "invalid token %s\n", token.string);
      goto fail;
    }
    if (PC_CheckTokenString(source, endtoken)) return first;
    if (!PC_ExpectTokenString(source, ",")) goto fail;
  }
  // Reached when the file ends before the end token; it runs on into the failure path and frees
  // the pieces.
  SourceError(source, "expected %s\n", endtoken);
fail:
  BotFreeMatchPieces(first);
  return nullptr;
}

void BotFreeMatchTemplates(MatchTemplate *templates) {
  while (templates) {
    MatchTemplate *next = templates->next;
    BotFreeMatchPieces(templates->first);
    FreeBotMemory(templates);
    templates = next;
  }
}

// One context number covers all templates in its braces, each written as pieces = (type,
// subtype);. Contexts do not nest here, unlike in the synonym file.
MatchTemplate *BotLoadMatchTemplates(const char *filename) {
  PCSource *source = OpenChatSource(filename);
  if (!source) return nullptr;
  MatchTemplate *first = nullptr, **tail = &first;
  ScriptToken token;
  while (PC_ReadToken(source, &token)) {
    if (token.type != TOKEN_NUMBER || !(token.subtype & NUM_INTEGER)) {
      SourceError(source, "expected integer, found %s\n", token.string);
      goto fail;
    }
    {
      const unsigned context = (unsigned)token.intvalue;
      if (!PC_ExpectTokenString(source, "{")) goto fail;
      for (;;) {
        if (!PC_ExpectAnyToken(source, &token)) goto fail;
        if (!strcmp(token.string, "}")) break;
        // The token was read only to look for the closing brace. It is the first token of the
        // pieces, so it goes back for BotReadMatchPieces.
        PC_UnreadSourceToken(source, &token);
        MatchTemplate *mt = NewRecord<MatchTemplate>();
        mt->context = context;
        *tail = mt;
        tail = &mt->next;
        mt->first = BotReadMatchPieces(source, "=");
        // Null means the error has been reported and the pieces are gone. The template is still in
        // the list, where its empty piece list is harmless to free.
        if (!mt->first) goto fail;
        if (!PC_ExpectTokenString(source, "(")) goto fail;
        if (!PC_ExpectTokenType(source, TOKEN_NUMBER, NUM_INTEGER, &token)) goto fail;
        mt->type = token.intvalue;
        if (!PC_ExpectTokenString(source, ",")) goto fail;
        if (!PC_ExpectTokenType(source, TOKEN_NUMBER, NUM_INTEGER, &token)) goto fail;
        mt->subtype = token.intvalue;
        if (!PC_ExpectTokenString(source, ")") || !PC_ExpectTokenString(source, ";")) goto fail;
      }
    }
  }
  PC_FreeSource(source);
  bl_import.Print(PRT_MESSAGE, "loaded %s\n", filename);
  return first;
fail:
  PC_FreeSource(source);
  BotFreeMatchTemplates(first);
  return nullptr;
}

void BotFreeReplyChats(ReplyChat *rchats) {
  while (rchats) {
    ReplyChat *next = rchats->next;
    for (ReplyKey *k = rchats->keys; k;) {
      ReplyKey *n = k->next;
      FreeBotMemory(k->string);
      BotFreeMatchPieces(k->match);
      FreeBotMemory(k);
      k = n;
    }
    FreeChatLines(rchats->firstchatmessage);
    FreeBotMemory(rchats);
    rchats = next;
  }
}

// One key of a reply entry.
static int ReadReplyKey(PCSource *source, ScriptToken *token, ReplyKey *key) {
  // At most one prefix is accepted, so a key cannot be both & and !. Without a prefix neither flag
  // is set.
  if (!strcmp(token->string, "&")) {
    key->flags |= RCKFL_AND;
    if (!PC_ExpectAnyToken(source, token)) return 0;
  } else if (!strcmp(token->string, "!")) {
    key->flags |= RCKFL_NOT;
    if (!PC_ExpectAnyToken(source, token)) return 0;
  }
  if (token->type == TOKEN_NAME && !strcmp(token->string, "name")) {
    key->flags |= RCKFL_NAME;
  } else if (token->type == TOKEN_NAME && !strcmp(token->string, "female")) {
    key->flags |= RCKFL_GENDERFEMALE;
  } else if (token->type == TOKEN_NAME && !strcmp(token->string, "male")) {
    key->flags |= RCKFL_GENDERMALE;
  } else if (token->type == TOKEN_NAME && !strcmp(token->string, "it")) {
    key->flags |= RCKFL_GENDERLESS;
  } else if (!strcmp(token->string, "(")) {
    key->flags |= RCKFL_VARIABLES;
    // The opening parenthesis is consumed already, as the piece reader expects, and it consumes
    // the closing one.
    key->match = BotReadMatchPieces(source, ")");
    if (!key->match) return 0;
  } else if (!strcmp(token->string, "<")) {
    key->flags |= RCKFL_BOTNAMES;
    std::string names;
    for (;;) {
      if (!PC_ExpectTokenType(source, TOKEN_STRING, 0, token)) return 0;
      StripDoubleQuotes(token->string);
      // The names are joined with a backslash, so <"anna","bob"> is stored as anna\bob. None is
      // added before the first.
      if (!names.empty()) names += '\\';
      names += token->string;
      if (PC_CheckTokenString(source, ">")) break;
      if (!PC_ExpectTokenString(source, ",")) return 0;
    }
    key->string = CopyText(names.c_str());
  } else if (token->type == TOKEN_STRING) {
    key->flags |= RCKFL_STRING;
    StripDoubleQuotes(token->string);
    key->string = CopyText(token->string);
  } else {
    SourceError(source, "unknown key %s\n", token->string);
    return 0;
  }
  // The comma between keys is optional, so the result is ignored on purpose; it is only taken away
  // if present.
  PC_CheckTokenString(source, ",");
  return 1;
}

// Each entry is [keys] = priority { messages }. Entries, keys and messages are all put at the
// front of their lists, so each list runs opposite to the file.
ReplyChat *BotLoadReplyChat(const char *filename) {
  PCSource *source = OpenChatSource(filename);
  if (!source) return nullptr;
  ReplyChat *list = nullptr;
  ScriptToken token;
  while (PC_ReadToken(source, &token)) {
    if (strcmp(token.string, "[")) {
      SourceError(source, "expected [, found %s", token.string);
      goto fail;
    }
    {
      ReplyChat *rchat = NewRecord<ReplyChat>();
      rchat->next = list;
      list = rchat;
      for (;;) {
        if (!PC_ExpectAnyToken(source, &token)) goto fail;
        if (!strcmp(token.string, "]")) break;
        ReplyKey *key = NewRecord<ReplyKey>();
        key->next = rchat->keys;
        rchat->keys = key;
        // The key is linked before it is read, so a string or pieces it already holds are freed if
        // this fails.
        if (!ReadReplyKey(source, &token, key)) goto fail;
      }
      if (!PC_ExpectTokenString(source, "=")) goto fail;
      if (!PC_ExpectTokenType(source, TOKEN_NUMBER, 0, &token)) goto fail;
      rchat->priority = (float)token.floatvalue;
      if (!PC_ExpectTokenString(source, "{")) goto fail;
      if (!ReadChatLines(source, &rchat->firstchatmessage, &rchat->numchatmessages)) goto fail;
    }
  }
  PC_FreeSource(source);
  bl_import.Print(PRT_MESSAGE, "loaded %s\n", filename);
  // Runs after the whole file has parsed and only writes to the log and console; the reply chats
  // are not changed by it.
  if (bl_globals.developer) BotCheckReplyChatMessages(list);
  // An empty file returns null just like a failed load, and only the printed messages tell the two
  // apart.
  if (!list) bl_import.Print(PRT_MESSAGE, "no rchats\n");
  return list;
fail:
  PC_FreeSource(source);
  BotFreeReplyChats(list);
  return nullptr;
}

// Frees types, lines and the chat itself. Chats from the cache are shared, so freeing one here
// would leave the other holders with a dead pointer.
void BotFreeChat(BotChat *chat) {
  if (!chat) return;
  for (ChatType *t = chat->types; t;) {
    ChatType *n = t->next;
    FreeChatLines(t->firstchatmessage);
    FreeBotMemory(t);
    t = n;
  }
  FreeBotMemory(chat);
}

// Reads the named chat out of a file that may hold several. The result belongs to the caller, and
// null is returned on a syntax error anywhere in the file or when no chat has the name.
BotChat *BotLoadInitialChat(const char *chatfile, const char *chatname) {
  // The base folder is global script state, so it has to be reset on every way out, including the
  // early return below.
  Script_SetBaseFolder("botfiles");
  PCSource *source = OpenChatSource(chatfile);
  if (!source) {
    Script_SetBaseFolder("");
    return nullptr;
  }
  BotChat *chat = NewRecord<BotChat>();
  int found = 0, ok = 1;
  ScriptToken token;
  while (ok && PC_ReadToken(source, &token)) {
    // Failure is assumed at the start of each definition. Any break then leaves ok at 0, and only
    // a completely read or skipped block sets it again.
    ok = 0;
    if (strcmp(token.string, "chat")) {
      SourceError(source, "unknown definition %s\n", token.string);
      break;
    }
    if (!PC_ExpectTokenType(source, TOKEN_STRING, 0, &token)) break;
    StripDoubleQuotes(token.string);
    if (!PC_ExpectTokenString(source, "{")) break;
    // The token still holds the chat name, since the brace check does not write to it. Case is
    // ignored here, while the cache in BotLoadChatFile compares names exactly.
    if (Xs_stricmp(token.string, chatname)) {
      ok = SkipBlock(source);
      continue;
    }
    // The loop does not stop at the first match: a second block of the same name adds its types to
    // the same chat.
    found = 1;
    for (;;) {
      if (!PC_ExpectAnyToken(source, &token)) break;
      if (!strcmp(token.string, "}")) {
        ok = 1;
        break;
      }
      if (strcmp(token.string, "type")) {
        SourceError(source, "expected type found %s\n", token.string);
        break;
      }
      if (!PC_ExpectTokenType(source, TOKEN_STRING, 0, &token)) break;
      StripDoubleQuotes(token.string);
      if (!PC_ExpectTokenString(source, "{")) break;
      ChatType *type = NewRecord<ChatType>();
      Xs_strncpyz(type->name, token.string, sizeof(type->name));
      // Types go to the front, so of two with the same name the later one in the file comes first
      // in the list.
      type->next = chat->types;
      chat->types = type;
      // This break leaves only the inner loop; ok is still 0 and ends the outer one too.
      if (!ReadChatLines(source, &type->firstchatmessage, &type->numchatmessages)) break;
    }
  }
  PC_FreeSource(source);
  Script_SetBaseFolder("");
  if (!ok) {
    BotFreeChat(chat);
    return nullptr;
  }
  if (!found) {
    bl_import.Print(PRT_ERROR, "couldn't find chat %s in %s\n", chatname, chatfile);
    BotFreeChat(chat);
    return nullptr;
  }
  if (bl_globals.developer) BotCheckChatFileMessages(chat);
  return chat;
}

// Gives a chat state its chat, either shared from the cache or newly read. On failure the state is
// left without a chat and BLERR_CANNOTLOADICHAT is returned.
int BotLoadChatFile(int handle, const char *chatfile, const char *chatname) {
  BotChatState *cs = BotChatStateFromHandle(handle);
  if (!cs) return BLERR_CANNOTLOADICHAT;
  const int reload = LibVarGetValue("bot_reloadcharacters") != 0;
  // With reload on, the newly read chat is not entered in the cache, so the state drops its old
  // one before reading again.
  if (reload) BotFreeChatFile(handle);
  cs->chat = nullptr;
  int avail = -1;
  if (!reload) {
    for (int i = 0; i < MAX_CHATFILE_CACHE; i++) {
      ChatFileCacheEntry &e = ichatdata[i];
      if (!e.inuse) {
        // Remembers the first free entry but keeps searching, because a match may still come after
        // it.
        if (avail == -1) avail = i;
        continue;
      }
      if (!strcmp(e.filename, chatfile) && !strcmp(e.chatname, chatname)) {
        cs->chat = e.chat;
        return BLERR_NOERROR;
      }
    }
    // Checked before reading the file, so a full table costs no parsing. A chat that is already
    // cached was returned above and does not need a free entry.
    if (avail == -1) {
      bl_import.Print(PRT_FATAL, "ichatdata table full; couldn't load chat %s from %s\n", chatname,
                      chatfile);
      return BLERR_CANNOTLOADICHAT;
    }
  }
  BotChat *chat = BotLoadInitialChat(chatfile, chatname);
  if (!chat) {
    bl_import.Print(PRT_FATAL, "couldn't load chat %s from %s\n", chatname, chatfile);
    return BLERR_CANNOTLOADICHAT;
  }
  // The entry is filled only after a successful load, so a failed one does not use up a place.
  if (!reload) {
    ChatFileCacheEntry &e = ichatdata[avail];
    e.chat = chat;
    Xs_strncpyz(e.filename, chatfile, sizeof(e.filename));
    Xs_strncpyz(e.chatname, chatname, sizeof(e.chatname));
    e.inuse = 1;
  }
  cs->chat = chat;
  return BLERR_NOERROR;
}

// Chat states hold the same pointers as the cache, so none of them may use its chat after this
// call.
void BotFreeChatFileCache(void) {
  for (ChatFileCacheEntry &e : ichatdata) {
    if (e.inuse) BotFreeChat(e.chat);
    // Resets the whole entry, so the table can be filled again from the start.
    e = ChatFileCacheEntry();
  }
}
