// The precompiler over the script lexer: '#' directives (conditionals,
// includes, defines, evaluation), '$' evaluation inside a line, define
// expansion with stringizing and merging, and the global define list.
#pragma once

#include "botlib/bl_script.h"

enum {
  DEFINE_HASH_SIZE = 1024,
  MAX_DEFINEPARMS = 128,
  PC_PATH_CHARS = 260,
  // Bounds of define expansion: the expansions behind one token, and define
  // uses nested inside arguments.
  MAX_DEFINE_EXPANSION_DEPTH = 256,
  MAX_DEFINE_ARGUMENT_NESTING = 64,
  // Tokens the precompiler may hold at once (define bodies, pushed-back
  // tokens, arguments, expansions); about 9 MB of zone.
  MAX_PRECOMPILER_TOKENS = 8192,
};

// Condition level kinds.
enum {
  INDENT_IF = 1,
  INDENT_ELSE = 2,
  INDENT_ELIF = 4,
  INDENT_IFDEF = 8,
  INDENT_IFNDEF = 16,
};

struct PCDefine {
  char *name;  // stored right behind the record
  int numparms;
  ScriptToken *parms;
  ScriptToken *tokens;
  PCDefine *hashnext;  // bucket chain, or the global list
};

struct ConditionLevel {
  int type;
  int skip;
  Script *script;  // where the directive stood
  ConditionLevel *next;
};

struct PCSource {
  char filename[SCRIPT_NAME_CHARS];
  Script *scriptstack;
  ScriptToken *tokens;  // pushed back, read first
  PCDefine **definehash;
  ConditionLevel *indentstack;
  int skip;
  int argumentNesting;  // define uses being read inside arguments
  ScriptToken token;    // the last token PC_ReadToken returned
};

// Sources (bl_precomp.cpp).
PCSource *PC_LoadSourceFile(const char *filename);
void PC_FreeSource(PCSource *source);
int PC_ReadToken(PCSource *source, ScriptToken *token);
int PC_ReadSourceToken(PCSource *source, ScriptToken *token);
void PC_UnreadSourceToken(PCSource *source, const ScriptToken *token);
int PC_ReadLineToken(PCSource *source, ScriptToken *token);
int PC_ExpectAnyToken(PCSource *source, ScriptToken *token);
int PC_ExpectTokenString(PCSource *source, const char *string);
int PC_ExpectTokenType(PCSource *source, int type, int subtype, ScriptToken *token);
int PC_CheckTokenString(PCSource *source, const char *string);
void SourceError(PCSource *source, const char *fmt, ...) PRINTF_LIKE(2, 3);
void SourceWarning(PCSource *source, const char *fmt, ...) PRINTF_LIKE(2, 3);
ScriptToken *PC_CopyToken(const ScriptToken *token);
void PC_FreeToken(ScriptToken *token);
// 1 (after an error naming the define) when the precompiler holds more than
// MAX_PRECOMPILER_TOKENS tokens.
int PC_TooManyTokens(PCSource *source, const char *name);
void PC_FreeTokenList(ScriptToken *list);
// Separators collapsed, each run becoming one '\'.
void PC_ConvertPath(char *path);

// Directives (bl_precomp_directives.cpp).
int PC_ReadDirective(PCSource *source);
int PC_ReadDollarDirective(PCSource *source);

// Defines (bl_precomp_define.cpp).
int PC_NameHash(const char *name);
PCDefine *PC_FindDefine(PCDefine **hash, const char *name);
int PC_FindParameter(const PCDefine *define, const char *name);
int PC_Directive_define(PCSource *source);
int PC_Directive_undef(PCSource *source);
int PC_ReadDefineParms(PCSource *source, PCDefine *define, ScriptToken **parms, int maxparms);
int PC_ExpandDefine(PCSource *source, const ScriptToken *deftoken, PCDefine *define,
                    ScriptToken **first, ScriptToken **last);
int PC_PushDefineExpansion(PCSource *source, const ScriptToken *deftoken, PCDefine *define);
void PC_FreeDefineRecord(PCDefine *define);
PCDefine *PC_DefineFromString(const char *string);
int PC_AddGlobalDefine(const char *string);
void PC_RemoveAllGlobalDefines(void);
void PC_AddGlobalDefinesToSource(PCSource *source);

// Expressions (bl_precomp_eval.cpp).
int PC_EvaluateTokens(PCSource *source, ScriptToken *tokens, int32_t *intvalue,
                      double *floatvalue, int integer);
int PC_Evaluate(PCSource *source, int32_t *intvalue, double *floatvalue, int integer);
int PC_DollarEvaluate(PCSource *source, int32_t *intvalue, double *floatvalue, int integer);
int PC_Directive_eval(PCSource *source);
int PC_Directive_evalfloat(PCSource *source);
int PC_Dollar_evalint(PCSource *source);
int PC_Dollar_evalfloat(PCSource *source);

// Source handles for the game modules (bl_precomp_handles.cpp).
enum { MAX_SOURCEFILES = 64 };
int PC_LoadSourceHandle(const char *filename);
int PC_FreeSourceHandle(int handle);
struct PCToken;
int PC_ReadTokenHandle(int handle, PCToken *token);
int PC_SourceFileAndLine(int handle, char *filename, int *line);
void PC_UnreadLastTokenHandle(int handle);
void PC_CheckOpenSourceHandles(void);
