// Colour escapes, path helpers and the file-name hash.
#include "core/strings.h"

#include <cstring>

// '^' followed by anything but '^' or NUL selects a colour.
static inline bool IsColorEscape(const char *p) {
  return p[0] == COLOR_ESCAPE && p[1] && p[1] != COLOR_ESCAPE;
}

char *Xs_StripColors(char *s) {
  const char *in = s;
  char *out = s;
  while (*in) {
    if (IsColorEscape(in)) {
      in += 2;
      continue;
    }
    signed char c = (signed char)*in++;
    if (c >= 32 && c <= 126) {
      *out++ = c;
    }
  }
  *out = '\0';
  return s;
}

int Xs_VisibleLength(const char *s) {
  if (!s) {
    return 0;
  }
  int len = 0;
  while (*s) {
    if (IsColorEscape(s)) {
      s += 2;
      continue;
    }
    s++;
    len++;
  }
  return len;
}

void Com_AddDefaultExtension(char *path, int size, const char *extension) {
  char oldPath[MAX_QPATH];
  Xs_strncpyz(oldPath, path, sizeof(oldPath));  // fatal on a null path

  // Only when the last component has no '.' of its own.
  for (size_t i = strlen(path); i > 0 && path[i - 1] != '/'; i--) {
    if (path[i - 1] == '.') {
      return;
    }
  }
  Com_sprintf(path, size, "%s%s", oldPath, extension);
}

void Com_ForwardSlashes(char *path) {
  for (; *path; path++) {
    if (*path == '\\') {
      *path = '/';
    }
  }
}

char *Com_FileNameOfPath(const char *path) {
  const char *last = strrchr(path, '/');
  return const_cast<char *>(last ? last + 1 : path);
}

void Com_StripExtension(const char *in, char *out) {
  while (*in && *in != '.') {
    *out++ = *in++;
  }
  *out = '\0';
}

void Com_StripExtensionBounded(const char *in, char *out, int size) {
  if (size < 1) {
    return;
  }
  int i = 0;
  if (size >= 2) {
    for (; i < size - 1 && in[i] && in[i] != '.'; i++) {
      out[i] = in[i];
    }
  }
  out[i] = '\0';
}

// Arithmetic right shift of a 32-bit pattern, in unsigned arithmetic.
static inline uint32_t ShiftRightSigned(uint32_t v, int n) {
  uint32_t shifted = v >> n;
  return (v & 0x80000000u) ? shifted | ~(0xFFFFFFFFu >> n) : shifted;
}

unsigned int Com_StringHash(const char *text, int size) {
  uint32_t sum = 0;
  for (int i = 0; i < size && text[i]; i++) {
    int32_t c = (signed char)text[i];
    sum += (uint32_t)c * (uint32_t)(119 + i);
  }
  return sum ^ ShiftRightSigned(sum, 10) ^ ShiftRightSigned(sum, 20);
}
