// Info strings: "\key\value" pairs carrying user, server and system settings.
#include "core/strings.h"

#include "core/common.h"

#include <cstring>

// Compares the key that starts at s (ending at '\\' or NUL) with key,
// ignoring case.
static bool KeyMatches(const char *s, const char *key) {
  for (;; s++, key++) {
    // A backslash ends the stored key just as NUL does, so "name\Bob" matches "NAME" but not
    // "nam", where 'e' meets NUL. A key argument that contains a backslash can't match anything.
    char a = *s == '\\' ? '\0' : *s;
    char b = *key;
    if (a >= 'a' && a <= 'z') {
      a = (char)(a - ('a' - 'A'));
    }
    if (b >= 'a' && b <= 'z') {
      b = (char)(b - ('a' - 'A'));
    }
    if (a != b) {
      return false;
    }
    if (!a) {
      return true;
    }
  }
}

// The result points into one of two static buffers used in turn, so two lookups can appear in one
// expression, but a third successful one overwrites the first. A missing key or a null argument
// gives "", which uses up no buffer.
const char *Info_ValueForKey(const char *info, const char *key) {
  static char value[2][BIG_INFO_VALUE];
  static int which;

  if (!info || !key) {
    return "";
  }
  if (strlen(info) > BIG_INFO_STRING - 1) {
    Com_RaiseError(ERRK_DROP, "Info_ValueForKey: oversize infostring [%s] [%s]", info, key);
  }
  const char *s = info;
  // The leading backslash is optional: "\name\Bob" and "name\Bob" read the same.
  if (*s == '\\') {
    s++;
  }
  for (;;) {
    const char *k = s;
    while (*s != '\\') {
      // The string ended inside a key, so the last key has no value and counts as not found.
      if (!*s) {
        return "";
      }
      s++;
    }
    s++;
    const char *v = s;
    while (*s != '\\' && *s) {
      s++;
    }
    if (KeyMatches(k, key)) {
      which ^= 1;
      size_t len = (size_t)(s - v);  // at most BIG_INFO_STRING - 1
      memcpy(value[which], v, len);
      value[which][len] = '\0';
      return value[which];
    }
    if (!*s) {
      return "";
    }
    s++;
  }
}

// Copies up to the next backslash or NUL into out (cut to size - 1).
static const char *CopyField(const char *s, char *out, int size) {
  int len = 0;
  // The loop runs on after out is full, so that the returned pointer stands at the end of the
  // field even when the text was cut. With size 4, "hello\x" stores "hel" and returns the
  // backslash before x.
  for (; *s && *s != '\\'; s++) {
    if (len < size - 1) {
      out[len++] = *s;
    }
  }
  if (size > 0) {
    out[len] = '\0';
  }
  return s;
}

// Call it repeatedly with the same cursor to walk the pairs. From "\name\Bob\rate\5" it returns
// name and Bob and leaves the cursor at "\rate\5". At the end of the string the key comes back
// empty, which tells the caller to stop.
void Info_NextPair(const char **cursor, char *key, int keySize, char *value, int valueSize) {
  if (keySize > 0) {
    key[0] = '\0';
  }
  if (valueSize > 0) {
    value[0] = '\0';
  }
  if (!cursor || !*cursor) {
    return;
  }
  const char *s = *cursor;
  if (*s == '\\') {
    s++;
  }
  s = CopyField(s, key, keySize);
  // A key without a value moves the cursor to the end and leaves the value empty, as cleared
  // above.
  if (!*s) {
    *cursor = s;
    return;
  }
  s = CopyField(s + 1, value, valueSize);
  *cursor = s;
}

static void RemoveKey(char *info, const char *key) {
  if (strchr(key, '\\')) {
    return;
  }
  char *s = info;
  for (;;) {
    // Keeps the position of the leading backslash, so that the removal takes the separator along
    // with the pair.
    char *start = s;
    if (*s == '\\') {
      s++;
    }
    const char *k = s;
    while (*s != '\\') {
      if (!*s) {
        return;
      }
      s++;
    }
    s++;
    while (*s != '\\' && *s) {
      s++;
    }
    if (KeyMatches(k, key)) {
      // Source and target overlap, hence memmove; the extra byte carries the NUL. Removing a from
      // "\a\1\b\2" leaves "\b\2". Just the first match is removed.
      memmove(start, s, strlen(s) + 1);
      return;
    }
    if (!*s) {
      return;
    }
  }
}

// Removes the key from an info string of below limit characters.
static void RemoveKeyChecked(char *info, const char *key, int limit, const char *caller) {
  if (strlen(info) >= (size_t)limit) {
    Com_RaiseError(ERRK_DROP, "%s: oversize infostring [%s] [%s]", caller, info, key);
  }
  RemoveKey(info, key);
}

void Info_RemoveKey(char *info, const char *key) {
  RemoveKeyChecked(info, key, MAX_INFO_STRING, "Info_RemoveKey");
}

void Info_RemoveKey_Big(char *info, const char *key) {
  RemoveKeyChecked(info, key, BIG_INFO_STRING, "Info_RemoveKey_Big");
}

// Prints why the key or value cannot go into an info string; true if so.
static bool RefusedText(const char *key, const char *value) {
  if (!value) {
    value = "";
  }
  // A backslash in the text would read back as a separator and shift the later keys and values by
  // one place.
  if (strchr(key, '\\') || strchr(value, '\\')) {
    Com_Print("Can't use keys or values with a \\\n");
    return true;
  }
  if (strchr(key, ';') || strchr(value, ';')) {
    Com_Print("Can't use keys or values with a semicolon\n");
    return true;
  }
  if (strchr(key, '"') || strchr(value, '"')) {
    Com_Print("Can't use keys or values with a \"\n");
    return true;
  }
  return false;
}

// Appends "\key\value" when the whole string stays below limit characters.
static bool AppendPair(char *info, int limit, const char *key, const char *value) {
  size_t infoLen = strlen(info);
  size_t keyLen = strlen(key);
  size_t valueLen = strlen(value);
  // The 2 stands for the two backslashes, and >= keeps room for the NUL. With limit 16, lengths 5
  // + 4 + 4 + 2 = 15 still fit, while one more character is refused.
  if (infoLen + keyLen + valueLen + 2 >= (size_t)limit) {
    return false;
  }
  char *out = info + infoLen;
  *out++ = '\\';
  memcpy(out, key, keyLen);
  out += keyLen;
  *out++ = '\\';
  memcpy(out, value, valueLen + 1);
  return true;
}

// Sets the key in an info string of below limit characters; an empty value
// removes it.
static void SetValueChecked(char *info, const char *key, const char *value, int limit,
                            const char *caller, const char *exceeded) {
  if (strlen(info) >= (size_t)limit) {
    Com_RaiseError(ERRK_DROP, "%s: oversize infostring [%s] [%s] [%s]", caller, info, key,
                   value ? value : "");
  }
  if (RefusedText(key, value)) {
    return;
  }
  // The old pair goes first, so the key can't appear twice and its space counts as free for the
  // new pair, which lands at the end. If the new pair still doesn't fit, the key is gone from the
  // string. Refused text returns before this and changes nothing.
  RemoveKey(info, key);
  if (!value || !*value) {
    return;
  }
  if (!AppendPair(info, limit, key, value)) {
    Com_Print("%s", exceeded);
  }
}

void Info_SetValueForKey(char *info, const char *key, const char *value) {
  SetValueChecked(info, key, value, MAX_INFO_STRING, "Info_SetValueForKey",
                  "Info string length exceeded\n");
}

void Info_SetValueForKey_Big(char *info, const char *key, const char *value) {
  SetValueChecked(info, key, value, BIG_INFO_STRING, "Info_SetValueForKey_Big",
                  "BIG Info string length exceeded\n");
}

void Info_Print(const char *info) {
  static char key[BIG_INFO_KEY];
  static char value[BIG_INFO_VALUE];

  const char *s = info;
  if (*s == '\\') {
    s++;
  }
  while (*s) {
    s = CopyField(s, key, sizeof(key));
    size_t len = strlen(key);
    // Short keys are padded with spaces to 20 columns to line up the values. The memset overwrites
    // the old NUL, so a new one is written; longer keys are printed unpadded.
    if (len < 20) {
      memset(key + len, ' ', 20 - len);
      key[20] = '\0';
    }
    Com_Print("%s", key);
    if (!*s) {
      Com_Print("MISSING VALUE\n");
      return;
    }
    s = CopyField(s + 1, value, sizeof(value));
    Com_Print("%s\n", value);
    if (*s) {
      s++;
    }
  }
}
