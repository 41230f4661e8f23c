// The script lexer: strings, literals, numbers in five bases, names and 52
// punctuations, with blanks, comments and line counting. Directives and
// defines are the precompiler's (bl_precomp.h).
#pragma once

#include "interfaces/basic_types.h"

#include <cstdint>

enum {
  MAX_TOKEN = 1024,
  SCRIPT_NAME_CHARS = 260,
  SCRIPT_BASE_FOLDER_CHARS = 64,
};

enum {
  TOKEN_STRING = 1,
  TOKEN_LITERAL = 2,
  TOKEN_NUMBER = 3,
  TOKEN_NAME = 4,
  TOKEN_PUNCTUATION = 5,
};

// Number subtype bits.
enum {
  NUM_DECIMAL = 0x0008,
  NUM_HEX = 0x0100,
  NUM_OCTAL = 0x0200,
  NUM_BINARY = 0x0400,
  NUM_FLOAT = 0x0800,
  NUM_INTEGER = 0x1000,
  NUM_LONG = 0x2000,
  NUM_UNSIGNED = 0x4000,
};

// Script flags.
enum {
  SCRIPT_NO_STRING_CONCAT = 0x04,
  SCRIPT_NO_ESCAPES = 0x08,
};

// Punctuation numbers used by the precompiler (row numbers of the table).
enum {
  P_RSHIFT_ASSIGN = 1, P_LSHIFT_ASSIGN, P_PARMS, P_PRECOMPMERGE, P_LOGIC_AND, P_LOGIC_OR,
  P_LOGIC_GEQ, P_LOGIC_LEQ, P_LOGIC_EQ, P_LOGIC_UNEQ, P_MUL_ASSIGN, P_DIV_ASSIGN,
  P_MOD_ASSIGN, P_ADD_ASSIGN, P_SUB_ASSIGN, P_INC, P_DEC, P_BIN_AND_ASSIGN, P_BIN_OR_ASSIGN,
  P_BIN_XOR_ASSIGN, P_RSHIFT, P_LSHIFT, P_POINTERREF, P_CPP1, P_CPP2, P_MUL, P_DIV, P_MOD,
  P_ADD, P_SUB, P_ASSIGN, P_BIN_AND, P_BIN_OR, P_BIN_XOR, P_BIN_NOT, P_LOGIC_NOT,
  P_LOGIC_GREATER, P_LOGIC_LESS, P_REF, P_COMMA, P_SEMICOLON, P_COLON, P_QUESTIONMARK,
  P_PARENTHESESOPEN, P_PARENTHESESCLOSE, P_BRACEOPEN, P_BRACECLOSE, P_SQBRACKETOPEN,
  P_SQBRACKETCLOSE, P_BACKSLASH, P_PRECOMP, P_DOLLAR,
  SCRIPT_PUNCTUATIONS = P_DOLLAR,
};

struct ScriptPunctuation {
  const char *text;
  int number;
};
extern const ScriptPunctuation Script_PunctuationTable[SCRIPT_PUNCTUATIONS];

struct ScriptToken {
  char string[MAX_TOKEN];  // strings and literals keep their quotes
  int type;
  int subtype;  // number bits; string/literal/name length; punctuation number
  int32_t intvalue;
  double floatvalue;
  const char *whitespace_p;     // where the blanks before the token began
  const char *endwhitespace_p;  // the token's first character
  int line;
  int linescrossed;
  int expansionDepth;  // define expansions that produced this token (precompiler)
  ScriptToken *next;
};

struct Script {
  char filename[SCRIPT_NAME_CHARS];
  char *buffer;
  char *script_p;
  char *end_p;
  int length;
  int line;
  int lastline;
  int flags;
  Script *next;  // the including script on a precompiler stack
};

// The folder script names are relative to ("" = the file system's root).
extern char Script_BaseFolder[SCRIPT_BASE_FOLDER_CHARS];
void Script_SetBaseFolder(const char *path);

// Null when the file cannot be opened (nothing printed).
Script *Script_LoadFile(const char *name);
Script *Script_LoadMemory(const char *text, int length, const char *name);
void Script_Free(Script *script);
void Script_SetFlags(Script *script, int flags);

// 1 with the next token; 0 at the end of the text or after a reported error.
int Script_ReadToken(Script *script, ScriptToken *token);
int Script_ExpectTokenType(Script *script, int type, int subtype, ScriptToken *token);
int Script_EndOfScript(Script *script);

void ScriptError(Script *script, const char *fmt, ...) PRINTF_LIKE(2, 3);
void ScriptWarning(Script *script, const char *fmt, ...) PRINTF_LIKE(2, 3);

void StripDoubleQuotes(char *text);
void StripSingleQuotes(char *text);
// The name of a token type for messages ("string", "number", ...).
const char *Script_TokenTypeName(int type);
