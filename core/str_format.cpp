// Bounded formatting: va's result ring, Com_sprintf, Xs_vsnprintf.
#include "core/strings.h"

#include "core/common.h"

#include <cstdio>
#include <cstring>

// Formats text into bounded buffers. Com_sprintf turns the -1 that Xs_vsnprintf gives for cut text
// into a printed warning and the length that did fit, while va raises an error instead of cutting.
int Xs_vsnprintf(char *dest, int size, const char *fmt, va_list ap) {
  if (size <= 0) {
    return -1;
  }
  int len = vsnprintf(dest, (size_t)size, fmt, ap);
  dest[size - 1] = '\0';
  if (len < 0 || len >= size) {
    return -1;
  }
  return len;
}

int Com_sprintf(char *dest, int size, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int len = Xs_vsnprintf(dest, size, fmt, ap);
  va_end(ap);
  if (len < 0) {
    Com_Print("Com_sprintf: overflow of %i bytes buffer\n", size);
    return size > 0 ? (int)strlen(dest) : 0;
  }
  return len;
}

char *va(const char *fmt, ...) {
  static char ring[VA_RING_BYTES];
  static int next;
  // Formatting goes to a local buffer first, because an argument may itself be an earlier va
  // result lying in the ring.
  char text[VA_RING_BYTES];

  va_list ap;
  va_start(ap, fmt);
  int len = vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  if (len < 0 || len > VA_RING_BYTES - 1) {
    Com_RaiseError(ERRK_DROP, "Attempted to overrun string in call to va()\n");
  }
  // The result and its terminator must end below the ring's last byte.
  if (next + len >= VA_RING_BYTES - 1) {
    // With next at 31990, 8 characters still fit but 9 start over at 0.
    next = 0;
  }
  char *out = ring + next;
  memcpy(out, text, (size_t)len + 1);
  next += len + 1;
  return out;
}
