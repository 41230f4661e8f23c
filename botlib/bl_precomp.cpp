// Precompiler sources: the script stack, pushed-back tokens, preprocessed
// reading and the expect helpers.
#include "botlib/bl_precomp.h"

#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "core/common.h"
#include "core/strings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Delivers tokens from a stack of scripts and a list of pushed-back tokens, running directives and
// expanding defines on the way. PC_ReadToken takes its tokens from the preprocessed reader, which
// in turn draws on PC_ReadSourceToken; that one empties the pushed-back list before it touches the
// top script, so whatever was pushed back, a define's expansion included, is what comes next. The
// expect and check helpers are built on PC_ReadToken, and errors are printed with the file and
// line of the script on top of the stack.
static void SourceMessage(PCSource *source, int type, const char *fmt, va_list ap) {
  char text[1024];
  vsnprintf(text, sizeof(text), fmt, ap);
  const Script *s = source->scriptstack;
  bl_import.Print(type, "file %s, line %d: %s\n", s ? s->filename : source->filename,
                  s ? s->line : 0, text);
}

void SourceError(PCSource *source, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  SourceMessage(source, PRT_ERROR, fmt, ap);
  va_end(ap);
}

void SourceWarning(PCSource *source, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  SourceMessage(source, PRT_WARNING, fmt, ap);
  va_end(ap);
}

// Tokens made by PC_CopyToken and not yet freed, counted over all sources and the global defines
// together.
static int pc_liveTokens;

ScriptToken *PC_CopyToken(const ScriptToken *token) {
  ScriptToken *t = (ScriptToken *)GetBotMemory((int)sizeof(ScriptToken));
  if (!t) Com_RaiseError(ERRK_FATAL, "out of token space\n");
  memcpy(t, token, sizeof(ScriptToken));
  t->next = nullptr;
  pc_liveTokens++;
  return t;
}

void PC_FreeToken(ScriptToken *token) {
  if (!token) return;
  pc_liveTokens--;
  FreeBotMemory(token);
}

// Callers test this after adding tokens, so the count may pass the limit for a moment: 8192 live
// tokens still give 0, 8193 give the error.
int PC_TooManyTokens(PCSource *source, const char *name) {
  if (pc_liveTokens <= MAX_PRECOMPILER_TOKENS) return 0;
  SourceError(source, "%s: more than %d tokens in defines and expansions", name,
              MAX_PRECOMPILER_TOKENS);
  return 1;
}

void PC_FreeTokenList(ScriptToken *list) {
  while (list) {
    ScriptToken *next = list->next;
    PC_FreeToken(list);
    list = next;
  }
}

// Works in place, since the output is never longer than the input read so far: a//b/\c becomes
// a\b\c.
void PC_ConvertPath(char *path) {
  char *out = path;
  for (const char *in = path; *in;) {
    if (*in == '/' || *in == '\\') {
      *out++ = '\\';
      while (*in == '/' || *in == '\\') in++;
    } else {
      *out++ = *in++;
    }
  }
  *out = 0;
}

// The script is loaded first, so a failed load returns null with nothing else to free. The caller
// releases the source with PC_FreeSource.
PCSource *PC_LoadSourceFile(const char *filename) {
  Script *script = Script_LoadFile(filename);
  if (!script) return nullptr;
  script->next = nullptr;
  PCSource *source = (PCSource *)GetClearedBotMemory((int)sizeof(PCSource));
  Xs_strncpyz(source->filename, filename, sizeof(source->filename));
  source->scriptstack = script;
  source->definehash =
      (PCDefine **)GetClearedBotMemory((int)(DEFINE_HASH_SIZE * sizeof(PCDefine *)));
  PC_AddGlobalDefinesToSource(source);
  return source;
}

// Takes each popped level's share out of source->skip, which must stay the sum over the levels
// left on the stack. Otherwise an unclosed #if 0 in an included script would go on hiding the text
// of the script that included it.
static void PC_PopLevelsOfScript(PCSource *source, const Script *script) {
  while (source->indentstack && source->indentstack->script == script) {
    ConditionLevel *level = source->indentstack;
    source->skip -= level->skip;
    source->indentstack = level->next;
    FreeBotMemory(level);
  }
}

void PC_FreeSource(PCSource *source) {
  if (!source) return;
  while (source->scriptstack) {
    Script *s = source->scriptstack;
    source->scriptstack = s->next;
    Script_Free(s);
  }
  PC_FreeTokenList(source->tokens);
  if (source->definehash) {
    for (int i = 0; i < DEFINE_HASH_SIZE; i++) {
      while (source->definehash[i]) {
        PCDefine *d = source->definehash[i];
        source->definehash[i] = d->hashnext;
        PC_FreeDefineRecord(d);
      }
    }
    FreeBotMemory(source->definehash);
  }
  while (source->indentstack) {
    ConditionLevel *level = source->indentstack;
    source->indentstack = level->next;
    FreeBotMemory(level);
  }
  FreeBotMemory(source);
}

int PC_ReadSourceToken(PCSource *source, ScriptToken *token) {
  for (;;) {
    if (source->tokens) {
      ScriptToken *t = source->tokens;
      source->tokens = t->next;
      memcpy(token, t, sizeof(ScriptToken));
      token->next = nullptr;
      PC_FreeToken(t);
      return 1;
    }
    Script *top = source->scriptstack;
    if (!top) return 0;
    if (Script_ReadToken(top, token)) return 1;
    // A script at its end with levels still open lacks their #endif. Popping them at once keeps
    // the warning from coming again on the next read.
    if (Script_EndOfScript(top) && source->indentstack && source->indentstack->script == top) {
      SourceWarning(source, "missing #endif");
      PC_PopLevelsOfScript(source, top);
    }
    // The outermost script stays on the stack, so messages can still name its file and line.
    if (!top->next) return 0;
    // levels of a script that stopped on an error go with it
    PC_PopLevelsOfScript(source, top);
    source->scriptstack = top->next;
    Script_Free(top);
  }
}

// Last in, first out: several tokens must be pushed back in reverse to be read in their old order.
// A copy goes on the list, so the caller keeps its own token.
void PC_UnreadSourceToken(PCSource *source, const ScriptToken *token) {
  ScriptToken *t = PC_CopyToken(token);
  t->next = source->tokens;
  source->tokens = t;
}

// Returns 0 at the end of the line and leaves the next line's first token for the next read. A
// backslash is swallowed and raises crossline to 1, so the token after it may stand one line
// further down, but not two.
int PC_ReadLineToken(PCSource *source, ScriptToken *token) {
  int crossline = 0;
  for (;;) {
    if (!PC_ReadSourceToken(source, token)) return 0;
    if (token->linescrossed > crossline) {
      PC_UnreadSourceToken(source, token);
      return 0;
    }
    if (token->type != TOKEN_PUNCTUATION || strcmp(token->string, "\\")) return 1;
    crossline = 1;
  }
}

// Steps of PC_ReadToken without the joining of strings.
static int PC_ReadPreprocessedToken(PCSource *source, ScriptToken *token) {
  for (;;) {
    if (!PC_ReadSourceToken(source, token)) return 0;
    if (token->type == TOKEN_PUNCTUATION && token->string[0] == '#') {
      if (!PC_ReadDirective(source)) return 0;
      continue;
    }
    if (token->type == TOKEN_PUNCTUATION && token->string[0] == '$' && !token->string[1]) {
      if (!PC_ReadDollarDirective(source)) return 0;
      continue;
    }
    // Tested after the directives, so that #else and #endif are still seen in skipped text and can
    // lower skip again.
    if (source->skip > 0) continue;
    if (token->type == TOKEN_NAME) {
      PCDefine *define = PC_FindDefine(source->definehash, token->string);
      if (define) {
        // The loop goes on to read the expansion itself, so defines inside it are expanded too.
        if (!PC_PushDefineExpansion(source, token, define)) return 0;
        continue;
      }
    }
    return 1;
  }
}

int PC_ReadToken(PCSource *source, ScriptToken *token) {
  if (!PC_ReadPreprocessedToken(source, token)) return 0;
  if (token->type == TOKEN_STRING) {
    ScriptToken next;
    // The lookahead is preprocessed as well, so strings that come out of defines are joined. The
    // first token that isn't a string goes back for the next read.
    while (PC_ReadPreprocessedToken(source, &next)) {
      if (next.type != TOKEN_STRING) {
        PC_UnreadSourceToken(source, &next);
        break;
      }
      // Lengths count the quotes: "ab" and "cd" have 4 each, so the joined text has 4 - 1 + 4 - 1
      // = 6 characters. The sum must stay below MAX_TOKEN to leave room for the terminator.
      size_t have = strlen(token->string), add = strlen(next.string);
      // the first string's closing quote goes, the second's opening quote too
      if (have - 1 + add - 1 >= MAX_TOKEN) {
        SourceError(source, "string longer than MAX_TOKEN %d\n", MAX_TOKEN);
        return 0;
      }
      // Starting at the second character, add bytes take the terminator along.
      memcpy(token->string + have - 1, next.string + 1, add);
      token->subtype = (int)strlen(token->string);
    }
  }
  memcpy(&source->token, token, sizeof(ScriptToken));
  source->token.next = nullptr;
  return 1;
}

int PC_ExpectAnyToken(PCSource *source, ScriptToken *token) {
  if (PC_ReadToken(source, token)) return 1;
  SourceError(source, "couldn't read expected token");
  return 0;
}

// A token that doesn't match is used up, unlike in PC_CheckTokenString.
int PC_ExpectTokenString(PCSource *source, const char *string) {
  ScriptToken token;
  if (!PC_ReadToken(source, &token)) {
    SourceError(source, "couldn't find expected %s", string);
    return 0;
  }
  if (strcmp(token.string, string)) {
    SourceError(source, "expected %s, found %s", string, token.string);
    return 0;
  }
  return 1;
}

int PC_ExpectTokenType(PCSource *source, int type, int subtype, ScriptToken *token) {
  if (!PC_ReadToken(source, token)) {
    SourceError(source, "couldn't read expected token");
    return 0;
  }
  if (token->type != type) {
    SourceError(source, "expected a %s, found %s", Script_TokenTypeName(type), token->string);
    return 0;
  }
  // All bits of subtype must be set in the number; for other token types subtype is ignored. In
  // the message the base is copied and the rest appended, so NUM_DECIMAL with NUM_INTEGER reads
  // "decimal integer".
  if (type == TOKEN_NUMBER && (token->subtype & subtype) != subtype) {
    char wanted[64] = "";
    if (subtype & NUM_DECIMAL) Xs_strncpyz(wanted, "decimal", sizeof(wanted));
    if (subtype & NUM_HEX) Xs_strncpyz(wanted, "hex", sizeof(wanted));
    if (subtype & NUM_OCTAL) Xs_strncpyz(wanted, "octal", sizeof(wanted));
    if (subtype & NUM_BINARY) Xs_strncpyz(wanted, "binary", sizeof(wanted));
    if (subtype & NUM_LONG) Xs_strcat(wanted, sizeof(wanted), " long");
    if (subtype & NUM_UNSIGNED) Xs_strcat(wanted, sizeof(wanted), " unsigned");
    if (subtype & NUM_FLOAT) Xs_strcat(wanted, sizeof(wanted), " float");
    if (subtype & NUM_INTEGER) Xs_strcat(wanted, sizeof(wanted), " integer");
    SourceError(source, "expected %s, found %s", wanted, token->string);
    return 0;
  }
  return 1;
}

// Takes the token only on a match. A token pushed back here is already preprocessed and joined, so
// the next read starts from the expanded text and not from a define's name.
int PC_CheckTokenString(PCSource *source, const char *string) {
  ScriptToken token;
  if (!PC_ReadToken(source, &token)) return 0;
  if (!strcmp(token.string, string)) return 1;
  PC_UnreadSourceToken(source, &token);
  return 0;
}
