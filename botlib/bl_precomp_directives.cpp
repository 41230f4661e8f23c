// Precompiler directives: conditionals, includes, #line, #error, #pragma,
// and the dispatch of '#' and '$' directives.
#include "botlib/bl_precomp.h"

#include "botlib/bl_memory.h"
#include "core/strings.h"

#include <cstring>

// Carries out the directives met after # or $ by looking the name up in a table and calling its
// handler. Conditionals work on a stack of levels, each tied to the script it was opened in and
// adding 0 or 1 to source->skip; ordinary text is live only while that sum is 0, so pushing and
// popping must keep the two in step. #include puts a script on top of the script stack, and
// reading goes on from there. A handler returns 1 to let reading continue and 0 to make the read
// fail.
static void PC_PushIndent(PCSource *source, int type, int skip) {
  ConditionLevel *level = (ConditionLevel *)GetClearedBotMemory((int)sizeof(ConditionLevel));
  level->type = type;
  level->skip = skip != 0;
  level->script = source->scriptstack;
  level->next = source->indentstack;
  source->indentstack = level;
  source->skip += level->skip;
}

// Pops the innermost level when it was opened in the current script; the
// type is 0 when there is none.
static void PC_PopIndent(PCSource *source, int *type, int *skip) {
  *type = 0;
  *skip = 0;
  ConditionLevel *level = source->indentstack;
  // A level of the including script is left alone, so an #endif in an included file can't close an
  // #if outside it.
  if (!level || level->script != source->scriptstack) return;
  *type = level->type;
  *skip = level->skip;
  source->indentstack = level->next;
  source->skip -= level->skip;
  FreeBotMemory(level);
}

// The level is pushed in skipped text as well, so that a nested #endif finds its own #if and not
// the outer one.
static int PC_Directive_if(PCSource *source) {
  int32_t value;
  if (!PC_Evaluate(source, &value, nullptr, 1)) return 0;
  PC_PushIndent(source, INDENT_IF, value == 0);
  return 1;
}

static int PC_DirectiveIfDefined(PCSource *source, int type) {
  ScriptToken token;
  if (!PC_ReadLineToken(source, &token)) {
    SourceError(source, "#ifdef without name");
    return 0;
  }
  if (token.type != TOKEN_NAME) {
    PC_UnreadSourceToken(source, &token);
    SourceError(source, "expected name after #ifdef, found %s", token.string);
    return 0;
  }
  const int defined = PC_FindDefine(source->definehash, token.string) != nullptr;
  PC_PushIndent(source, type, type == INDENT_IFDEF ? !defined : defined);
  return 1;
}

static int PC_Directive_ifdef(PCSource *source) { return PC_DirectiveIfDefined(source, INDENT_IFDEF); }
static int PC_Directive_ifndef(PCSource *source) { return PC_DirectiveIfDefined(source, INDENT_IFNDEF); }

static int PC_Directive_elif(PCSource *source) {
  int type, skip;
  PC_PopIndent(source, &type, &skip);
  // The popped level is replaced by a new one below, so a single #endif closes the whole chain.
  if (!type || type == INDENT_ELSE) {
    SourceError(source, "misplaced #elif");
    return 0;
  }
  int32_t value;
  if (!PC_Evaluate(source, &value, nullptr, 1)) return 0;
  PC_PushIndent(source, INDENT_ELIF, value == 0);
  return 1;
}

static int PC_Directive_else(PCSource *source) {
  int type, skip;
  PC_PopIndent(source, &type, &skip);
  if (!type) {
    SourceError(source, "misplaced #else");
    return 0;
  }
  if (type == INDENT_ELSE) {
    SourceError(source, "#else after #else");
    return 0;
  }
  // Only this level's own share is turned round. Inside an outer #if 0, an inner #if 0 makes the
  // sum 2, and its #else brings it to 1, so the text stays skipped.
  PC_PushIndent(source, INDENT_ELSE, !skip);
  return 1;
}

static int PC_Directive_endif(PCSource *source) {
  int type, skip;
  PC_PopIndent(source, &type, &skip);
  if (!type) {
    SourceError(source, "misplaced #endif");
    return 0;
  }
  return 1;
}

// Names compared ignoring case, '/' and '\\' alike.
static int PC_SameFileName(const char *a, const char *b) {
  for (;; a++, b++) {
    int ca = (unsigned char)*a, cb = (unsigned char)*b;
    if (ca == '\\') ca = '/';
    if (cb == '\\') cb = '/';
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    if (ca != cb) return 0;
    // Both characters are equal here, so both names end together.
    if (!ca) return 1;
  }
}

static int PC_Directive_include(PCSource *source) {
  // The file name stays unread, and the reader drops it with the other skipped tokens.
  if (source->skip > 0) return 1;
  ScriptToken token;
  // Read without preprocessing, so a define's name isn't expanded into a file name.
  if (!PC_ReadSourceToken(source, &token)) {
    SourceError(source, "#include without file name");
    return 0;
  }
  if (token.linescrossed > 0) {
    PC_UnreadSourceToken(source, &token);
    SourceError(source, "#include without file name");
    return 0;
  }
  char path[PC_PATH_CHARS];
  if (token.type == TOKEN_STRING) {
    StripDoubleQuotes(token.string);
    Xs_strncpyz(path, token.string, sizeof(path));
  } else if (token.type == TOKEN_PUNCTUATION && !strcmp(token.string, "<")) {
    path[0] = 0;
    // The name arrives as several tokens, which are joined without spaces until the closing
    // bracket. A token from the next line isn't part of it and goes back.
    while (PC_ReadSourceToken(source, &token)) {
      if (token.linescrossed > 0) {
        PC_UnreadSourceToken(source, &token);
        SourceWarning(source, "#include missing trailing >");
        break;
      }
      if (token.type == TOKEN_PUNCTUATION && !strcmp(token.string, ">")) break;
      Xs_strcat(path, sizeof(path), token.string);
    }
    if (!path[0]) {
      SourceError(source, "#include without file name between < >");
      return 0;
    }
  } else {
    SourceError(source, "#include without file name");
    return 0;
  }
  PC_ConvertPath(path);
  Script *script = Script_LoadFile(path);
  if (!script) {
    SourceError(source, "file %s not found", path);
    return 0;
  }
  // Only scripts still on the stack are compared, so a file may be included twice in a row but not
  // from within itself. After the error reading goes on without the file.
  for (Script *s = source->scriptstack; s; s = s->next) {
    if (PC_SameFileName(s->filename, script->filename)) {
      SourceError(source, "%s recursively included", script->filename);
      Script_Free(script);
      return 1;
    }
  }
  // The including script waits below, and PC_ReadSourceToken returns to it when this one has no
  // more tokens.
  script->next = source->scriptstack;
  source->scriptstack = script;
  return 1;
}

static int PC_Directive_line(PCSource *source) {
  SourceError(source, "#line directive not supported");
  return 0;
}

static int PC_Directive_error(PCSource *source) {
  ScriptToken token;
  // The result of the read is ignored, so the text starts out empty for the case that no token is
  // left.
  token.string[0] = 0;
  PC_ReadSourceToken(source, &token);
  SourceError(source, "#error directive: %s", token.string);
  return 0;
}

static int PC_Directive_pragma(PCSource *source) {
  SourceWarning(source, "#pragma directive not supported");
  ScriptToken token;
  // Drops the rest of the line, continued lines included; the first token after it is pushed back
  // by PC_ReadLineToken.
  while (PC_ReadLineToken(source, &token)) {
  }
  return 1;
}

struct directive_t {
  const char *name;
  int (*func)(PCSource *source);
};

static const directive_t PC_DirectiveTable[] = {
    {"if", PC_Directive_if},         {"ifdef", PC_Directive_ifdef},
    {"ifndef", PC_Directive_ifndef}, {"elif", PC_Directive_elif},
    {"else", PC_Directive_else},     {"endif", PC_Directive_endif},
    {"include", PC_Directive_include}, {"define", PC_Directive_define},
    {"undef", PC_Directive_undef},   {"line", PC_Directive_line},
    {"error", PC_Directive_error},   {"pragma", PC_Directive_pragma},
    {"eval", PC_Directive_eval},     {"evalfloat", PC_Directive_evalfloat},
};

static const directive_t PC_DollarTable[] = {
    {"evalint", PC_Dollar_evalint},
    {"evalfloat", PC_Dollar_evalfloat},
};

// The table's size is deduced from the array, so the tables need no end marker.
template <size_t N>
static int PC_RunDirective(PCSource *source, const directive_t (&table)[N], char mark) {
  ScriptToken token;
  if (!PC_ReadSourceToken(source, &token)) {
    SourceError(source, "found %c without name", mark);
    return 0;
  }
  // A name on a later line doesn't belong to the mark and goes back.
  if (token.linescrossed > 0) {
    PC_UnreadSourceToken(source, &token);
    SourceError(source, "found %c at end of line", mark);
    return 0;
  }
  if (token.type == TOKEN_NAME) {
    for (const directive_t &d : table) {
      if (!strcmp(d.name, token.string)) return d.func(source);
    }
  }
  // An unknown name after $ goes back to the source, while one after # is used up.
  if (mark == '$') PC_UnreadSourceToken(source, &token);
  SourceError(source, "unknown precompiler directive %s", token.string);
  return 0;
}

int PC_ReadDirective(PCSource *source) { return PC_RunDirective(source, PC_DirectiveTable, '#'); }

int PC_ReadDollarDirective(PCSource *source) {
  return PC_RunDirective(source, PC_DollarTable, '$');
}
