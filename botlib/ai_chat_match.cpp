// Chat text machinery: substring and whole-word search, in-place word
// replacement, blank unification, synonyms, random strings, template
// matching and the construction of a chat line from an encoded message.
#include "botlib/ai_chat.h"

#include "botlib/bl_local.h"
#include "botlib/bl_random.h"
#include "core/strings.h"

#include <cctype>
#include <cstring>

// Turns incoming chat text into captured variables and encoded lines into finished ones. On the
// way in, BotFindMatch copies the text into a BotMatch, BotMatchPieces records variables as
// pointer and length into that copy, and BotMatchVariable reads them out. On the way out,
// BotExpandChatMessage repeats BotConstructChat until a pass inserts no random string. The word
// replacers edit their buffer in place and rely on StringFindWord for word limits. Synonym groups,
// random strings and templates come from shared lists that are only read here, and a context bit
// mask selects the groups and templates that apply.
static int UpperChar(char c) { return toupper((unsigned char)c); }

static int SameChar(char a, char b, int casesensitive) {
  return casesensitive ? a == b : UpperChar(a) == UpperChar(b);
}

// Returns the index of the first hit, or -1 for a null argument or no hit. An empty str2 is found
// at 0.
int StringContains(const char *str1, const char *str2, int casesensitive) {
  if (!str1 || !str2) return -1;
  const int len1 = (int)strlen(str1), len2 = (int)strlen(str2);
  for (int i = 0; i <= len1 - len2; i++) {
    int j = 0;
    while (j < len2 && SameChar(str1[i + j], str2[j], casesensitive)) j++;
    if (j == len2) return i;
  }
  return -1;
}

// A word may start at str itself or right after a blank, and must end at a blank or the
// terminator, so "gun" is not found in "gun,". In "big red armor" the starts tried are 0, 4 and 8.
// The word may itself contain blanks.
char *StringFindWord(char *str, const char *word, int casesensitive) {
  const int wordlen = (int)strlen(word);
  // Each try moves at least one character on, so after this many tries too little text remains to
  // hold the word. A word longer than the text gets no try.
  const int attempts = (int)strlen(str) - wordlen + 1;
  char *p = str;
  for (int a = 0; a < attempts; a++) {
    int j = 0;
    while (j < wordlen && p[j] && SameChar(p[j], word[j], casesensitive)) j++;
    if (j == wordlen && (p[j] == ' ' || !p[j])) return p;
    if (!*p) return nullptr;
    char *blank = strchr(p + 1, ' ');
    if (!blank) return nullptr;
    p = blank + 1;
  }
  return nullptr;
}

// Whether the text at pos lies inside a whole-word occurrence of text.
static int InsideOccurrence(char *str, char *pos, const char *text) {
  const int len = (int)strlen(text);
  for (char *r = StringFindWord(str, text, 0); r && r <= pos; r = StringFindWord(r + 1, text, 0)) {
    if (pos < r + len) return 1;
    // An empty text can be found at the terminator; going on from r + 1 would then read past the
    // string.
    if (!r[0]) break;
  }
  return 0;
}

// Replaces from left to right and resumes behind the inserted text, so a replacement that contains
// the word is not expanded again. The buffer at str must hold size bytes.
void StringReplaceWholeWords(char *str, int size, const char *word, const char *replacement) {
  const int wordlen = (int)strlen(word), replen = (int)strlen(replacement);
  // An empty word would be found at blanks and at the end, and the replacement would be inserted
  // there.
  if (!wordlen) return;
  char *ptr = StringFindWord(str, word, 0);
  while (ptr) {
    char *next;
    // With word "launcher" and replacement "rocket launcher", the text "the rocket launcher" stays
    // as it is: the word at 11 lies within the occurrence from 4 to 19. The length is taken anew
    // each round because earlier replacements change it.
    const int textlen = (int)strlen(str);
    // a replacement that would overflow the buffer is left out
    if (!InsideOccurrence(str, ptr, replacement) && textlen - wordlen + replen < size) {
      // The tail moves first, terminator included, since a longer replacement would overwrite it.
      // Turning "quad" into "quad damage" in "get quad now" moves 5 bytes from offset 8 to 15.
      memmove(ptr + replen, ptr + wordlen, strlen(ptr + wordlen) + 1);
      memcpy(ptr, replacement, (size_t)replen);
      next = ptr + replen;
    } else {
      next = ptr + wordlen;
    }
    if (next > str + strlen(str)) break;
    ptr = StringFindWord(next, word, 0);
  }
}

// strchr also finds the terminator, so a zero byte counts as a word character; callers must test
// for the end of the text first.
static int IsWordChar(char c) {
  return isalnum((unsigned char)c) || strchr("'()+,-:=?[]_", c) != nullptr;
}

// Each run of other characters becomes one blank, and runs at either end vanish: "  hello!!
// world." becomes "hello world". Writing in place works because out does not get ahead of p.
void UnifyWhiteSpaces(char *string) {
  char *out = string;
  const char *p = string;
  while (*p && !IsWordChar(*p)) p++;
  while (*p) {
    if (IsWordChar(*p)) {
      *out++ = *p++;
      continue;
    }
    while (*p && !IsWordChar(*p)) p++;
    // A blank is written only when more text follows, which keeps the result free of a trailing
    // one.
    if (*p) *out++ = ' ';
  }
  *out = 0;
}

void BotRemoveTildes(char *message) {
  for (int i = 0; message[i]; i++) {
    if (message[i] != '~') continue;
    memmove(&message[i], &message[i + 1], strlen(&message[i + 1]) + 1);
    // The tilde was the last character, so i now stands on the terminator and the loop's increment
    // would step over it.
    if (!message[i]) break;
  }
}

// The first entry of a group is its main word, and the others are replaced by it. Groups run in
// list order, so a later one sees the results of earlier ones. The buffer must hold
// MAX_MESSAGE_SIZE bytes.
void BotReplaceSynonyms(char *string, unsigned context) {
  for (const SynonymGroup *g = bc_synonyms; g; g = g->next) {
    if (!(g->context & context)) continue;
    for (const SynonymEntry *s = g->firstsynonym->next; s; s = s->next)
      StringReplaceWholeWords(string, MAX_MESSAGE_SIZE, s->string, g->firstsynonym->string);
  }
}

// Replaces the synonym standing at pos by the main word when it fits.
static int ReplaceAt(char *string, char *pos, const char *synonym, const char *mainword) {
  const int synlen = (int)strlen(synonym), mainlen = (int)strlen(mainword);
  if ((int)strlen(string) - synlen + mainlen >= MAX_MESSAGE_SIZE) return 0;
  memmove(pos + mainlen, pos + synlen, strlen(pos + synlen) + 1);
  memcpy(pos, mainword, (size_t)mainlen);
  return 1;
}

// Unlike BotReplaceSynonyms, this walks the text word by word and makes at most one replacement at
// each word start, so the first fitting group in the list wins there.
void BotReplaceWordStartSynonyms(char *string, unsigned context) {
  char *str1 = string;
  while (*str1) {
    int replaced = 0;
    for (const SynonymGroup *g = bc_synonyms; g && !replaced; g = g->next) {
      if (!(g->context & context)) continue;
      const char *mainword = g->firstsynonym->string;
      for (const SynonymEntry *s = g->firstsynonym->next; s && !replaced; s = s->next) {
        if (StringFindWord(str1, s->string, 0) != str1) continue;
        // The main word may begin with the synonym, as "rocket launcher" does with "rocket";
        // replacing it would double the rest.
        if (StringFindWord(str1, mainword, 0) == str1) continue;
        replaced = ReplaceAt(string, str1, s->string, mainword);
      }
    }
    while (*str1 && (unsigned char)*str1 > ' ') str1++;
    if (!*str1) break;
    str1++;
  }
}

// Draws one entry per group by weight and turns the group's other words in the text into it. With
// weights 1 and 3, a draw of 0.5 picks the first entry and a draw of 2 the second, as the running
// sum goes 1, 4.
void BotChooseWeightedSynonyms(char *string, unsigned context) {
  for (const SynonymGroup *g = bc_synonyms; g; g = g->next) {
    if (!(g->context & context)) continue;
    const float x = BotLib_RandomFraction() * g->totalweight;
    // A group without weight leaves the text alone.
    if (x <= 0) continue;
    const SynonymEntry *chosen = nullptr;
    float sum = 0;
    for (const SynonymEntry *s = g->firstsynonym; s; s = s->next) {
      sum += s->weight;
      if (x < sum) {
        chosen = s;
        break;
      }
    }
    if (!chosen) continue;
    // This starts at the first entry because the main word is only one of the candidates here and
    // may have lost the draw.
    for (const SynonymEntry *s = g->firstsynonym; s; s = s->next) {
      if (s != chosen) StringReplaceWholeWords(string, MAX_MESSAGE_SIZE, s->string, chosen->string);
    }
  }
}

// Names are compared with case. The result points into the shared list, and null means that no
// list of that name has strings.
char *BotRandomString(const char *name) {
  for (const RandomList *l = bc_randomstrings; l; l = l->next) {
    // Skipping empty lists also keeps the modulo below from dividing by zero.
    if (strcmp(l->name, name) || !l->numstrings) continue;
    int n = BotLib_Random() % l->numstrings;
    const RandomString *s = l->firstrandomstring;
    while (n-- > 0 && s->next) s = s->next;
    return s->string;
  }
  return nullptr;
}

// Literals and variables must together cover the whole of match->string. A variable stays open
// until the next literal is found, which fixes its length: for variable 0 followed by " is here",
// the text "Bob is here" gives index 3 and so length 3. Captured pointers refer to match->string.
int BotMatchPieces(const MatchPiece *pieces, BotMatch *match) {
  char *strptr = match->string;
  int lastvariable = -1;
  for (const MatchPiece *mp = pieces; mp; mp = mp->next) {
    if (mp->type == MT_VARIABLE) {
      match->variables[mp->variable].ptr = strptr;
      lastvariable = mp->variable;
      continue;
    }
    const MatchString *accepted = nullptr;
    char *at = strptr;
    for (const MatchString *ms = mp->firststring; ms; ms = ms->next) {
      // An empty alternative makes the piece optional: it accepts without consuming text and
      // leaves an open variable open. Alternatives are tried in list order, so those after it are
      // not reached.
      if (!ms->string[0]) {
        accepted = ms;
        at = strptr;
        break;
      }
      const int index = StringContains(strptr, ms->string, 0);
      if (index < 0) continue;
      if (lastvariable >= 0) {
        match->variables[lastvariable].length = index;
        lastvariable = -1;
      } else if (index != 0) {
        continue;
      }
      accepted = ms;
      at = strptr + index;
      break;
    }
    if (!accepted) return 0;
    strptr = at + strlen(accepted->string);
  }
  // A variable at the end takes the rest of the text; otherwise leftover text means failure.
  if (lastvariable >= 0) {
    match->variables[lastvariable].length = (int)strlen(match->variables[lastvariable].ptr);
    return 1;
  }
  return !*strptr;
}

int BotFindMatch(const char *str, BotMatch *match, unsigned context) {
  Xs_strncpyz(match->string, str, MAX_MESSAGE_SIZE);
  // Trailing newlines would count as leftover text and defeat templates that end in a literal.
  for (int i = (int)strlen(match->string) - 1; i >= 0 && match->string[i] == '\n'; i--)
    match->string[i] = 0;
  for (const MatchTemplate *mt = bc_matchtemplates; mt; mt = mt->next) {
    if (!(mt->context & context)) continue;
    // A template that failed may already have set some variables, so each one starts from a clear
    // table.
    for (BotMatchVariableRef &v : match->variables) {
      v.ptr = nullptr;
      v.length = 0;
    }
    if (BotMatchPieces(mt->first, match)) {
      match->type = mt->type;
      match->subtype = mt->subtype;
      return 1;
    }
  }
  return 0;
}

// The buffer is emptied first, so an unset or out-of-range variable yields an empty string. Longer
// values are cut: length 20 with size 8 copies 7 characters and the terminator.
void BotMatchVariable(const BotMatch *match, int variable, char *buf, int size) {
  if (!buf || size < 1) return;
  buf[0] = 0;
  if (variable < 0 || variable >= MAX_MATCHVARIABLES) {
    bl_import.Print(PRT_FATAL, "BotMatchVariable: variable out of range\n");
    return;
  }
  const BotMatchVariableRef &v = match->variables[variable];
  if (!v.ptr) return;
  int n = v.length < size - 1 ? v.length : size - 1;
  if (n < 0) n = 0;
  memcpy(buf, v.ptr, (size_t)n);
  buf[n] = 0;
}

// Appends text at len; 0 after the "too long" error (quoted: the message in
// quotes, as the random string error prints it).
static int AppendChatText(char *output, int *len, const char *text, const char *message, int quoted) {
  const int tlen = (int)strlen(text);
  // One byte is kept for the terminator. On failure the text built so far stays, properly ended.
  if (*len + tlen > MAX_MESSAGE_SIZE - 1) {
    bl_import.Print(PRT_ERROR, quoted ? "BotConstructChat: message \"%s\" too long\n"
                                      : "BotConstructChat: message %s too long\n", message);
    output[*len] = 0;
    return 0;
  }
  memcpy(output + *len, text, (size_t)tlen + 1);
  *len += tlen;
  return 1;
}

// An escape byte introduces either 'v' with a variable number or 'r' with a random string name,
// each closed by another escape byte. Returns 1 when a random string was inserted and another pass
// is needed, and 0 when the line is finished or an error ended it.
int BotConstructChat(char *output, const char *message, unsigned mcontext, const BotMatch *match,
                     unsigned vcontext, int reply) {
  int len = 0, expansion = 0;
  output[0] = 0;
  const char *msg = message;
  while (*msg) {
    if (*msg != CHAT_ESCAPE) {
      output[len++] = *msg++;
      if (len >= MAX_MESSAGE_SIZE) {
        bl_import.Print(PRT_ERROR, "BotConstructChat: message \"%s\" too long\n", message);
        output[MAX_MESSAGE_SIZE - 1] = 0;
        BotChooseWeightedSynonyms(output, mcontext);
        return 0;
      }
      continue;
    }
    msg++;
    if (*msg == 'v') {
      int num = 0;
      for (msg++; *msg >= '0' && *msg <= '9'; msg++) {
        // Once the number is out of range further digits are skipped, so a long run cannot
        // overflow num and still fails the check below.
        if (num <= MAX_MATCHVARIABLES) num = num * 10 + (*msg - '0');
      }
      if (*msg == CHAT_ESCAPE) msg++;
      if (num >= MAX_MATCHVARIABLES) {
        bl_import.Print(PRT_ERROR, "BotConstructChat: message %s variable %d out of range\n",
                        message, num);
        output[len] = 0;
        return 0;
      }
      const BotMatchVariableRef &v = match->variables[num];
      if (v.ptr) {
        // The captured text is not terminated at its length, and the synonym replacers edit in
        // place with MAX_MESSAGE_SIZE as limit, so they get a full-size private copy.
        char temp[MAX_MESSAGE_SIZE];
        int n = v.length < MAX_MESSAGE_SIZE - 1 ? v.length : MAX_MESSAGE_SIZE - 1;
        if (n < 0) n = 0;
        memcpy(temp, v.ptr, (size_t)n);
        temp[n] = 0;
        if (reply) BotReplaceWordStartSynonyms(temp, vcontext);
        else BotReplaceSynonyms(temp, vcontext);
        if (!AppendChatText(output, &len, temp, message, 0)) return 0;
      }
    } else if (*msg == 'r') {
      char name[MAX_MESSAGE_SIZE];
      int n = 0;
      for (msg++; *msg && *msg != CHAT_ESCAPE; msg++) {
        if (n < MAX_MESSAGE_SIZE - 1) name[n++] = *msg;
      }
      name[n] = 0;
      if (*msg == CHAT_ESCAPE) msg++;
      const char *random = BotRandomString(name);
      if (!random) {
        bl_import.Print(PRT_ERROR, "BotConstructChat: unknown random string %s\n", name);
        output[len] = 0;
        return 0;
      }
      if (!AppendChatText(output, &len, random, message, 1)) return 0;
      // The inserted string can hold escape sequences of its own, which this pass does not look
      // at.
      expansion = 1;
    } else {
      // the escape byte is dropped; what follows is plain text
      bl_import.Print(PRT_FATAL, "BotConstructChat: message \"%s\" invalid escape char\n", message);
    }
  }
  output[len] = 0;
  BotChooseWeightedSynonyms(output, mcontext);
  return expansion;
}

void BotExpandChatMessage(char *output, const char *message, unsigned mcontext,
                          const BotMatch *match, unsigned vcontext, int reply) {
  // BotConstructChat clears output before it reads the message, so each pass must read from a
  // separate copy.
  char source[MAX_MESSAGE_SIZE];
  Xs_strncpyz(source, message, sizeof(source));
  int pass;
  // The limit ends random strings that refer to themselves or to each other; output then keeps the
  // result of the tenth pass.
  for (pass = 0; pass < 10; pass++) {
    if (!BotConstructChat(output, source, mcontext, match, vcontext, reply)) break;
    Xs_strncpyz(source, output, sizeof(source));
  }
  if (pass >= 10) {
    bl_import.Print(PRT_WARNING, "too many expansions in chat message\n");
    bl_import.Print(PRT_WARNING, "%s\n", output);
  }
}
