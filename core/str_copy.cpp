// Bounded copying and appending, comparison, memory helpers.
#include "core/strings.h"

#include "core/common.h"

#include <cstring>

// Copies, appends and compares C strings within sizes given by the caller. Xs_strcat finds the end
// of dest and leaves the writing to Xs_strncpyz, which zeroes everything after the copied text up
// to destsize, so the size passed must not exceed the real buffer. Xs_stricmp is Xs_strnicmp with
// a limit of 99999 characters.
void Xs_strncpyz(char *dest, const char *src, int destsize) {
  if (!src) {
    Com_RaiseError(ERRK_FATAL, "Xs_strncpyz: NULL src");
  }
  if (destsize < 1) {
    Com_RaiseError(ERRK_FATAL, "Xs_strncpyz: destsize < 1");
  }
  int i = 0;
  for (; i < destsize - 1 && src[i]; i++) {
    dest[i] = src[i];
  }
  memset(dest + i, 0, (size_t)(destsize - i));
}

void Xs_strcat(char *dest, int size, const char *src) {
  // The scan stops at size, so a dest without a terminator gives len == size and raises the error
  // below instead of reading on.
  int len = size > 0 ? (int)strnlen(dest, (size_t)size) : 0;
  if (len >= size) {
    Com_RaiseError(ERRK_FATAL, "Xs_strcat: already overflowed");
  }
  Xs_strncpyz(dest + len, src, size - len);
}

static inline int FoldUpper(int c) {
  return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

int Xs_strnicmp(const char *s1, const char *s2, int n) {
  if (!s1 || !s2) {
    return -1;
  }
  for (; n > 0; n--, s1++, s2++) {
    // Bytes from 128 up compare as negative and sort before ASCII: 0xE9 counts as -23.
    int c1 = FoldUpper((signed char)*s1);
    int c2 = FoldUpper((signed char)*s2);
    if (c1 != c2) {
      return c1 < c2 ? -1 : 1;
    }
    if (!c1) {
      break;
    }
  }
  return 0;
}

int Xs_stricmp(const char *s1, const char *s2) {
  return Xs_strnicmp(s1, s2, 99999);
}

int Xs_strncmp(const char *s1, const char *s2, int n) {
  for (; n > 0; n--, s1++, s2++) {
    signed char c1 = (signed char)*s1;
    signed char c2 = (signed char)*s2;
    if (c1 != c2) {
      return c1 < c2 ? -1 : 1;
    }
    if (!c1) {
      break;
    }
  }
  return 0;
}

char *Xs_strlwr(char *s) {
  for (char *p = s; *p; p++) {
    if (*p >= 'A' && *p <= 'Z') {
      *p = (char)(*p + ('a' - 'A'));
    }
  }
  return s;
}

char *Xs_strrchr(const char *s, int c) {
  return const_cast<char *>(strrchr(s, c));
}

void Com_MemoryCopy(void *dest, const void *src, size_t count) {
  memcpy(dest, src, count);
}

void Com_MemoryFill(void *dest, int value, size_t count) {
  memset(dest, value, count);
}
