// Wildcard filter for console listings and file searches.
#include "core/strings.h"

#include <cctype>

// Walks a pattern and a name side by side and answers 1 once the pattern is used up.
// Com_WildcardMatch hands the text after a '*' to FindRun and a bracketed set to MatchSet;
// Com_WildcardMatchPath first evens out the separators in bounded copies. Characters are compared
// through FoldCase, whose unsigned char casts keep toupper's argument in its valid range.
static inline int FoldCase(char c, int caseSensitive) {
  return caseSensitive ? (unsigned char)c : toupper((unsigned char)c);
}

static inline bool SameChar(char a, char b, int caseSensitive) {
  return FoldCase(a, caseSensitive) == FoldCase(b, caseSensitive);
}

// First occurrence of run[0..len) in name, or null.
static const char *FindRun(const char *name, const char *run, int len, int caseSensitive) {
  for (; *name; name++) {
    int i = 0;
    while (i < len && name[i] && SameChar(name[i], run[i], caseSensitive)) {
      i++;
    }
    if (i == len) {
      return name;
    }
  }
  // An empty run matches even at the end of name, so a trailing '*' accepts an empty rest.
  return len == 0 ? name : nullptr;
}

// Matches one character against a set; pattern points after the '['.
// Returns the pattern position after the set.
static const char *MatchSet(const char *pattern, char c, int caseSensitive, bool *matched) {
  *matched = false;
  int fc = FoldCase(c, caseSensitive);
  while (*pattern) {
    if (pattern[0] == ']') {
      if (pattern[1] != ']') {
        return pattern + 1;  // end of the set
      }
      // "]]" is a member ']'.
      if (fc == FoldCase(']', caseSensitive)) {
        *matched = true;
      }
      pattern += 2;
      continue;
    }
    char low = pattern[0];
    // A '-' right before the closing ']' is an ordinary member: "[a-]" accepts 'a' or '-'. A range
    // may end in ']' only when that is doubled, as in "[+-]]]", which is why such a range takes 4
    // characters.
    if (pattern[1] == '-' && pattern[2] && (pattern[2] != ']' || pattern[3] == ']')) {
      char high = pattern[2];
      int len = (pattern[2] == ']') ? 4 : 3;
      if (fc >= FoldCase(low, caseSensitive) && fc <= FoldCase(high, caseSensitive)) {
        *matched = true;
      }
      pattern += len;
      continue;
    }
    if (fc == FoldCase(low, caseSensitive)) {
      *matched = true;
    }
    pattern++;
  }
  return pattern;  // unterminated set ends with the pattern
}

int Com_WildcardMatch(const char *pattern, const char *name, int caseSensitive) {
  while (*pattern) {
    switch (*pattern) {
      case '*': {
        pattern++;
        int len = 0;
        while (pattern[len] && pattern[len] != '*' && pattern[len] != '?') {
          len++;
        }
        const char *found = FindRun(name, pattern, len, caseSensitive);
        if (!found) {
          return 0;
        }
        // The search settles on the first occurrence and does not come back to try a later one.
        name = found + len;
        pattern += len;
        break;
      }
      case '?':
        if (!*name) {
          return 0;
        }
        name++;
        pattern++;
        break;
      case '[': {
        if (pattern[1] == '[') {
          pattern++;
          break;
        }
        bool matched;
        pattern = MatchSet(pattern + 1, *name, caseSensitive, &matched);
        if (!matched || !*name) {
          return 0;
        }
        name++;
        break;
      }
      default:
        // At the end of name the terminator differs from the pattern character, so name is never
        // advanced past it.
        if (!SameChar(*pattern, *name, caseSensitive)) {
          return 0;
        }
        pattern++;
        name++;
        break;
    }
  }
  return 1;
}

static void CopyPath(char *out, const char *in) {
  Xs_strncpyz(out, in, MAX_QPATH);
  for (; *out; out++) {
    if (*out == ':' || *out == '\\') {
      *out = '/';
    }
  }
}

int Com_WildcardMatchPath(const char *pattern, const char *name, int caseSensitive) {
  char p[MAX_QPATH], n[MAX_QPATH];
  // Both copies are cut to MAX_QPATH - 1 characters, and "a:b\c" becomes "a/b/c" in either, so the
  // two separator styles match each other.
  CopyPath(p, pattern);
  CopyPath(n, name);
  return Com_WildcardMatch(p, n, caseSensitive);
}
