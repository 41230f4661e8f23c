// Precompiler defines: #define and #undef, argument reading, expansion with
// stringizing and merging, and the global define list.
#include "botlib/bl_precomp.h"

#include "botlib/bl_memory.h"
#include "core/strings.h"

#include <cstring>

// Keeps the defines of a source in a hash table, reads new ones from directives and turns each use
// into a list of tokens. A use goes from PC_PushDefineExpansion to PC_ExpandDefine, which collects
// the arguments, copies the body with the parameters replaced, merges around ## and hands back a
// list to be read next. Reading arguments can expand further defines by the same path, so these
// functions recurse, bounded by depth counters and the token limit. Global defines live on a list
// of their own and are copied into a source's table.
static PCDefine *pc_globaldefines;  // newest first, linked by hashnext

// Each character is weighted by its position, so names with the same letters in another order tend
// to differ. For "a" the sum is 97 * 119 = 11543; folding in 11543 >> 10 = 11 and masking gives
// bucket 284. The mask also makes a negative h a valid index.
int PC_NameHash(const char *name) {
  uint32_t hash = 0;
  for (int i = 0; name[i]; i++) hash += (uint32_t)(int32_t)(signed char)name[i] * (uint32_t)(119 + i);
  const int32_t h = (int32_t)hash;
  return (h ^ (h >> 10) ^ (h >> 20)) & (DEFINE_HASH_SIZE - 1);
}

// Defines are added at the head of their bucket, so the one added last is found first.
PCDefine *PC_FindDefine(PCDefine **hash, const char *name) {
  for (PCDefine *d = hash[PC_NameHash(name)]; d; d = d->hashnext) {
    if (!strcmp(d->name, name)) return d;
  }
  return nullptr;
}

// Gives the parameter's position, which is also the index of its argument in parms, or -1 when the
// name is no parameter.
int PC_FindParameter(const PCDefine *define, const char *name) {
  int i = 0;
  for (const ScriptToken *p = define->parms; p; p = p->next, i++) {
    if (!strcmp(p->string, name)) return i;
  }
  return -1;
}

// Record and name share one block, so a single FreeBotMemory releases both. The cleared memory
// leaves numparms at 0 and both token lists empty.
static PCDefine *PC_AllocDefine(const char *name) {
  size_t n = strlen(name);
  PCDefine *d = (PCDefine *)GetClearedBotMemory((int)(sizeof(PCDefine) + n + 1));
  d->name = (char *)(d + 1);
  memcpy(d->name, name, n + 1);
  return d;
}

static void PC_AddDefineToHash(PCDefine *define, PCDefine **hash) {
  int h = PC_NameHash(define->name);
  define->hashnext = hash[h];
  hash[h] = define;
}

// The define must already be out of its bucket or list, as hashnext isn't looked at here.
void PC_FreeDefineRecord(PCDefine *define) {
  PC_FreeTokenList(define->parms);
  PC_FreeTokenList(define->tokens);
  FreeBotMemory(define);
}

// Takes over t. The last pointer is null for an empty list and must otherwise be its tail, so that
// appending needs no walk.
static void PC_AppendToken(ScriptToken **first, ScriptToken **last, ScriptToken *t) {
  t->next = nullptr;
  if (*last) (*last)->next = t;
  else *first = t;
  *last = t;
}

// Undefining an unknown name is no error.
int PC_Directive_undef(PCSource *source) {
  if (source->skip > 0) return 1;
  ScriptToken token;
  if (!PC_ReadLineToken(source, &token)) {
    SourceError(source, "undef without name");
    return 0;
  }
  if (token.type != TOKEN_NAME) {
    PC_UnreadSourceToken(source, &token);
    SourceError(source, "expected name, found %s", token.string);
    return 0;
  }
  // link points at the pointer leading to the record, so a bucket's head and a later entry are
  // unlinked in the same way.
  PCDefine **link = &source->definehash[PC_NameHash(token.string)];
  for (; *link; link = &(*link)->hashnext) {
    if (!strcmp((*link)->name, token.string)) {
      PCDefine *d = *link;
      *link = d->hashnext;
      PC_FreeDefineRecord(d);
      break;
    }
  }
  return 1;
}

int PC_Directive_define(PCSource *source) {
  if (source->skip > 0) return 1;
  ScriptToken token;
  if (!PC_ReadLineToken(source, &token)) {
    SourceError(source, "#define without name");
    return 0;
  }
  if (token.type != TOKEN_NAME) {
    PC_UnreadSourceToken(source, &token);
    SourceError(source, "expected name after #define, found %s", token.string);
    return 0;
  }
  // The name is pushed back because PC_Directive_undef reads it for itself. The old record is gone
  // before the new one is added.
  if (PC_FindDefine(source->definehash, token.string)) {
    SourceWarning(source, "redefinition of %s", token.string);
    PC_UnreadSourceToken(source, &token);
    if (!PC_Directive_undef(source)) return 0;
  }
  PCDefine *define = PC_AllocDefine(token.string);
  // From here on the table owns the record, so the error returns below don't free it.
  PC_AddDefineToHash(define, source->definehash);

  // A name alone on its line is a complete define with an empty body.
  if (!PC_ReadLineToken(source, &token)) return 1;
  // A parenthesis opens a parameter list only when no whitespace stands before it: "#define F(x)
  // x" has one parameter, while "#define F (x)" has none and the body ( x ).
  if (token.type == TOKEN_PUNCTUATION && !strcmp(token.string, "(") &&
      token.whitespace_p == token.endwhitespace_p) {
    if (!PC_CheckTokenString(source, ")")) {
      ScriptToken *last = nullptr;
      for (;;) {
        if (!PC_ReadLineToken(source, &token)) {
          SourceError(source, "expected define parameter");
          return 0;
        }
        if (token.type != TOKEN_NAME) {
          SourceError(source, "invalid define parameter");
          return 0;
        }
        if (PC_FindParameter(define, token.string) >= 0) {
          SourceError(source, "two the same define parameters");
          return 0;
        }
        PC_AppendToken(&define->parms, &last, PC_CopyToken(&token));
        define->numparms++;
        if (PC_TooManyTokens(source, define->name)) return 0;
        if (!PC_ReadLineToken(source, &token)) {
          SourceError(source, "define parameters not terminated");
          return 0;
        }
        if (!strcmp(token.string, ")")) break;
        if (strcmp(token.string, ",")) {
          SourceError(source, "define not terminated");
          return 0;
        }
      }
    }
    if (!PC_ReadLineToken(source, &token)) return 1;
  }

  ScriptToken *last = nullptr;
  do {
    // The define's own name is left out of the body, since each expansion would bring it up again.
    // In a do loop continue jumps to the condition, which reads the next token.
    if (token.type == TOKEN_NAME && !strcmp(token.string, define->name)) {
      SourceError(source, "recursive define (removed recursion)");
      continue;
    }
    // a body continued over lines is one line wherever it is used
    ScriptToken *copy = PC_CopyToken(&token);
    copy->linescrossed = 0;
    PC_AppendToken(&define->tokens, &last, copy);
    if (PC_TooManyTokens(source, define->name)) return 0;
  } while (PC_ReadLineToken(source, &token));

  // ## joins its two neighbours, so it can't stand first or last. When the body has a token, last
  // is set too.
  if (define->tokens && (!strcmp(define->tokens->string, "##") || !strcmp(last->string, "##"))) {
    SourceError(source, "define with misplaced ##");
    return 0;
  }
  return 1;
}

// Fills parms with one token list per parameter, null for an empty argument. On success the caller
// must free the lists; after a failure it must not touch them.
int PC_ReadDefineParms(PCSource *source, PCDefine *define, ScriptToken **parms, int maxparms) {
  ScriptToken token;
  if (!PC_ReadSourceToken(source, &token)) {
    SourceError(source, "define %s missing parms", define->name);
    return 0;
  }
  if (define->numparms > maxparms) {
    SourceError(source, "define with more than %d parameters", maxparms);
    return 0;
  }
  for (int i = 0; i < define->numparms; i++) parms[i] = nullptr;
  if (strcmp(token.string, "(")) {
    PC_UnreadSourceToken(source, &token);
    SourceError(source, "define %s missing parms", define->name);
    return 0;
  }
  auto fail = [&]() {
    for (int i = 0; i < define->numparms; i++) {
      PC_FreeTokenList(parms[i]);
      parms[i] = nullptr;
    }
    return 0;
  };
  // Counts open parentheses, the one just read included. A comma splits arguments only at depth 1,
  // so F((a,b),c) gives (a,b) and c: the inner parenthesis raises depth to 2 and its comma is
  // stored as an ordinary token. The last parenthesis brings depth to 0 and ends both loops.
  int depth = 1;
  for (int i = 0; depth > 0; i++) {
    if (i >= maxparms) {
      SourceError(source, "define %s with too many parms", define->name);
      return fail();
    }
    if (i >= define->numparms) {
      SourceWarning(source, "define %s has too many parms", define->name);
      return fail();
    }
    ScriptToken *last = nullptr;
    for (;;) {
      if (!PC_ReadSourceToken(source, &token)) {
        SourceError(source, "define %s incomplete", define->name);
        return fail();
      }
      if (token.type == TOKEN_PUNCTUATION) {
        if (!strcmp(token.string, ",") && depth == 1) {
          if (!parms[i]) SourceWarning(source, "too many comma's");
          break;
        }
        if (!strcmp(token.string, "(")) {
          depth++;
        } else if (!strcmp(token.string, ")")) {
          if (--depth <= 0) {
            // Missing arguments only cause a warning and stay empty lists.
            if (!parms[define->numparms - 1]) SourceWarning(source, "too few define parms");
            break;
          }
        }
      } else if (token.type == TOKEN_NAME) {
        PCDefine *inner = PC_FindDefine(source->definehash, token.string);
        // Defines in an argument are expanded before it is stored. This same loop reads the
        // expansion, so commas and parentheses in it count like typed ones, and # later gets the
        // expanded text.
        if (inner) {
          if (!PC_PushDefineExpansion(source, &token, inner)) return fail();
          continue;
        }
      }
      PC_AppendToken(&parms[i], &last, PC_CopyToken(&token));
      if (PC_TooManyTokens(source, define->name)) return fail();
    }
  }
  return 1;
}

// '#' parameter: one string token of the argument's texts joined.
static ScriptToken *PC_StringizeTokens(const ScriptToken *tokens) {
  ScriptToken t;
  memset(&t, 0, sizeof(t));
  t.type = TOKEN_STRING;
  char *s = t.string;
  size_t len = 0, room = MAX_TOKEN - 1;  // 1023 characters at most
  s[len++] = '"';
  for (const ScriptToken *p = tokens; p; p = p->next) {
    size_t n = strlen(p->string);
    // len runs from 1 to room - 1 here, so the subtraction can't wrap. Longer text is cut off, and
    // after the closing quote one place is left for the terminator.
    if (n > room - 1 - len) n = room - 1 - len;  // the closing quote still fits
    memcpy(s + len, p->string, n);
    len += n;
  }
  s[len++] = '"';
  s[len] = 0;
  t.subtype = (int)len;
  if (tokens) {
    t.line = tokens->line;
    t.whitespace_p = tokens->whitespace_p;
    t.endwhitespace_p = tokens->endwhitespace_p;
  }
  return PC_CopyToken(&t);
}

// Merges every "t ## u" of the list; 0 after an error (the list is kept).
static int PC_MergeTokens(PCSource *source, ScriptToken *first, ScriptToken **last) {
  for (ScriptToken *t = first; t; t = t->next) {
    // t stays in place while it takes in its right neighbours, so a ## b ## c becomes ab and then
    // abc.
    while (t->next && t->next->type == TOKEN_PUNCTUATION && !strcmp(t->next->string, "##") &&
           t->next->next) {
      ScriptToken *merge = t->next, *u = merge->next;
      size_t have = strlen(t->string);
      // A name joined with a name or a number stays a name: x ## 1 becomes x1, and its subtype the
      // new length 2.
      if (t->type == TOKEN_NAME && (u->type == TOKEN_NAME || u->type == TOKEN_NUMBER)) {
        if (have + strlen(u->string) >= MAX_TOKEN) {
          SourceError(source, "merged token longer than MAX_TOKEN = %d", MAX_TOKEN);
          return 0;
        }
        strcpy(t->string + have, u->string);
      } else if (t->type == TOKEN_STRING && u->type == TOKEN_STRING) {
        if (have - 1 + strlen(u->string) - 1 >= MAX_TOKEN) {
          SourceError(source, "merged token longer than MAX_TOKEN = %d", MAX_TOKEN);
          return 0;
        }
        strcpy(t->string + have - 1, u->string + 1);
      } else {
        SourceError(source, "can't merge %s with %s", t->string, u->string);
        return 0;
      }
      t->subtype = (t->type == TOKEN_NAME || t->type == TOKEN_STRING) ? (int)strlen(t->string)
                                                                         : t->subtype;
      t->next = u->next;
      // When u was the tail, last must move to t before u is freed, because the caller links more
      // tokens behind last.
      if (*last == u) *last = t;
      PC_FreeToken(merge);
      PC_FreeToken(u);
    }
  }
  return 1;
}

int PC_ExpandDefine(PCSource *source, const ScriptToken *deftoken, PCDefine *define,
                    ScriptToken **first, ScriptToken **last) {
  *first = *last = nullptr;
  // Stops defines that lead to each other: with A defined as B and B as A, each step raises the
  // depth by 1 until 256 gives the error. argumentNesting bounds the recursion through
  // PC_ReadDefineParms in the same way.
  if (deftoken->expansionDepth >= MAX_DEFINE_EXPANSION_DEPTH ||
      source->argumentNesting >= MAX_DEFINE_ARGUMENT_NESTING) {
    SourceError(source, "define %s expands too deeply", define->name);
    return 0;
  }
  ScriptToken *parms[MAX_DEFINEPARMS];
  if (define->numparms) {
    source->argumentNesting++;
    int read = PC_ReadDefineParms(source, define, parms, MAX_DEFINEPARMS);
    source->argumentNesting--;
    if (!read) return 0;
  }
  for (const ScriptToken *dt = define->tokens; dt; dt = dt->next) {
    // Tested for each body token, as a parameter used many times copies its whole argument each
    // time.
    if (PC_TooManyTokens(source, define->name)) {
      for (int i = 0; i < define->numparms; i++) PC_FreeTokenList(parms[i]);
      PC_FreeTokenList(*first);
      *first = *last = nullptr;
      return 0;
    }
    int parm = dt->type == TOKEN_NAME ? PC_FindParameter(define, dt->string) : -1;
    if (parm >= 0) {
      // Copied and not moved, because the body may name the parameter again.
      for (const ScriptToken *pt = parms[parm]; pt; pt = pt->next) {
        PC_AppendToken(first, last, PC_CopyToken(pt));
      }
      continue;
    }
    if (dt->type == TOKEN_PUNCTUATION && !strcmp(dt->string, "#")) {
      if (dt->next && dt->next->type == TOKEN_NAME) parm = PC_FindParameter(define, dt->next->string);
      if (parm < 0) {
        SourceWarning(source, "stringizing operator without define parameter");
        continue;
      }
      // Steps onto the parameter's name, and the loop header then steps past it, so the argument
      // isn't inserted a second time.
      dt = dt->next;
      PC_AppendToken(first, last, PC_StringizeTokens(parms[parm]));
      continue;
    }
    PC_AppendToken(first, last, PC_CopyToken(dt));
  }
  for (int i = 0; i < define->numparms; i++) PC_FreeTokenList(parms[i]);

  // Merging comes after the replacement, so ## joins the arguments' tokens and not the parameter
  // names.
  if (!PC_MergeTokens(source, *first, last)) {
    PC_FreeTokenList(*first);
    *first = *last = nullptr;
    return 0;
  }
  // the expansion stands where the name stood, on the name's line
  for (ScriptToken *t = *first; t; t = t->next) {
    // The larger depth counts, so an argument that was itself expanded keeps its history: a token
    // at depth 5 used by a name at depth 2 ends at 6.
    int depth = t->expansionDepth > deftoken->expansionDepth ? t->expansionDepth
                                                             : deftoken->expansionDepth;
    t->expansionDepth = depth + 1;
    t->linescrossed = 0;
  }
  return 1;
}

int PC_PushDefineExpansion(PCSource *source, const ScriptToken *deftoken, PCDefine *define) {
  ScriptToken *first, *last;
  if (!PC_ExpandDefine(source, deftoken, define, &first, &last)) return 0;
  if (!first) return 0;
  // The tokens already waiting follow behind the expansion, so text after the define's use keeps
  // its order.
  last->next = source->tokens;
  source->tokens = first;
  return 1;
}

// ---------------------------------------------------------- global defines

PCDefine *PC_DefineFromString(const char *string) {
  // The string is what would follow #define, such as "LIMIT 8", and is parsed through a temporary
  // source whose table starts empty.
  Script *script = Script_LoadMemory(string, (int)strlen(string), "*extern");
  PCSource *source = (PCSource *)GetClearedBotMemory((int)sizeof(PCSource));
  Xs_strncpyz(source->filename, "*extern", sizeof(source->filename));
  source->scriptstack = script;
  source->definehash =
      (PCDefine **)GetClearedBotMemory((int)(DEFINE_HASH_SIZE * sizeof(PCDefine *)));
  PCDefine *result = nullptr;
  if (PC_Directive_define(source)) {
    // The table holds just this define, so the first record found is the right one. It must be
    // unlinked before PC_FreeSource, which frees every define still in the table.
    for (int i = 0; i < DEFINE_HASH_SIZE && !result; i++) {
      if (source->definehash[i]) {
        result = source->definehash[i];
        source->definehash[i] = result->hashnext;
        result->hashnext = nullptr;
      }
    }
  }
  PC_FreeSource(source);
  return result;
}

// Sources that are already loaded don't see the new define, as they took their copies when they
// were loaded.
int PC_AddGlobalDefine(const char *string) {
  PCDefine *define = PC_DefineFromString(string);
  if (!define) return 0;
  define->hashnext = pc_globaldefines;
  pc_globaldefines = define;
  return 1;
}

void PC_RemoveAllGlobalDefines(void) {
  while (pc_globaldefines) {
    PCDefine *next = pc_globaldefines->hashnext;
    PC_FreeDefineRecord(pc_globaldefines);
    pc_globaldefines = next;
  }
}

static ScriptToken *PC_CopyTokenList(const ScriptToken *list) {
  ScriptToken *first = nullptr, *last = nullptr;
  for (; list; list = list->next) PC_AppendToken(&first, &last, PC_CopyToken(list));
  return first;
}

// Makes full copies, because a record has a single hashnext and PC_FreeSource frees whatever is in
// the source's table. Sharing records would break the global list.
void PC_AddGlobalDefinesToSource(PCSource *source) {
  for (const PCDefine *g = pc_globaldefines; g; g = g->hashnext) {
    PCDefine *d = PC_AllocDefine(g->name);
    d->numparms = g->numparms;
    d->parms = PC_CopyTokenList(g->parms);
    d->tokens = PC_CopyTokenList(g->tokens);
    PC_AddDefineToHash(d, source->definehash);
  }
}
