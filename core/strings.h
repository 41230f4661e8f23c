// Shared strings: bounded formatting and copying, comparison, colour escapes,
// path helpers, the text parser, wildcard matching and info strings.
#pragma once

#include "interfaces/basic_types.h"

#include <cstdarg>
#include <cstddef>

enum { VA_RING_BYTES = 32000 };

// Formatting. va returns text in a ring that later calls overwrite.
char *va(const char *fmt, ...) PRINTF_LIKE(1, 2);
int Com_sprintf(char *dest, int size, const char *fmt, ...) PRINTF_LIKE(3, 4);
int Xs_vsnprintf(char *dest, int size, const char *fmt, va_list ap);

// Copying and comparison.
void Xs_strncpyz(char *dest, const char *src, int destsize);
void Xs_strcat(char *dest, int size, const char *src);
int Xs_stricmp(const char *s1, const char *s2);
int Xs_strnicmp(const char *s1, const char *s2, int n);
int Xs_strncmp(const char *s1, const char *s2, int n);
char *Xs_strlwr(char *s);
char *Xs_strrchr(const char *s, int c);

// Colour escapes.
char *Xs_StripColors(char *s);
int Xs_VisibleLength(const char *s);

// Paths.
void Com_AddDefaultExtension(char *path, int size, const char *extension);
void Com_ForwardSlashes(char *path);
char *Com_FileNameOfPath(const char *path);
void Com_StripExtension(const char *in, char *out);
void Com_StripExtensionBounded(const char *in, char *out, int size);

// Text parser: tokens live in one static buffer until the next call. The
// cursor becomes null at the end of the text.
char *Com_GetToken(const char **cursor, int allowLineBreaks);
char *Com_NextToken(const char **cursor);
void Com_SkipBracedBlock(const char **cursor);
void Com_SkipRestOfLine(const char **cursor);

// Wildcards: '*', '?', and sets "[a-z]". A pattern matches every name it is
// a prefix of.
int Com_WildcardMatch(const char *pattern, const char *name, int caseSensitive);
int Com_WildcardMatchPath(const char *pattern, const char *name, int caseSensitive);

// Hash for file-name tables; callers mask it with their table size - 1.
unsigned int Com_StringHash(const char *text, int size);

// Info strings: "\key\value\key\value". The setters and removers expect a
// buffer of MAX_INFO_STRING (or BIG_INFO_STRING for the _Big forms).
const char *Info_ValueForKey(const char *info, const char *key);
void Info_NextPair(const char **cursor, char *key, int keySize, char *value, int valueSize);
void Info_RemoveKey(char *info, const char *key);
void Info_RemoveKey_Big(char *info, const char *key);
void Info_SetValueForKey(char *info, const char *key, const char *value);
void Info_SetValueForKey_Big(char *info, const char *key, const char *value);
void Info_Print(const char *info);

// Plain memory.
void Com_MemoryCopy(void *dest, const void *src, size_t count);
void Com_MemoryFill(void *dest, int value, size_t count);
