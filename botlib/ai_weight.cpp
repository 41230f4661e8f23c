// Fuzzy weight files: reading, the weight file cache, exact and undecided
// evaluation, mutation and interbreeding.
#include "botlib/ai_weight.h"

#include "botlib/ai_config.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "botlib/bl_precomp.h"
#include "botlib/bl_random.h"
#include "core/strings.h"

#include <cstring>

// Parses weight files into trees of separators and evaluates them against an inventory. Each
// weight is a list of separators sorted by a threshold on one inventory slot, where a separator
// either holds a value or leads to a nested list. Parsed files are normally kept in this list and
// shared by all who ask for the same name, so mutating or interbreeding one changes it for each
// holder. With bot_reloadcharacters set, each load gives a private copy that its holder must free.
static WeightConfig *weightFileList[MAX_WEIGHTS];

static int ReloadCharacters(void) { return LibVarGetValue("bot_reloadcharacters") != 0; }

// Recurses into nested switches but loops over siblings, so the stack depth follows the nesting
// and not the number of cases. The next pointer is saved before its node is freed.
static void FreeFuzzySeparators_r(FuzzySeparator *fs) {
  while (fs) {
    FuzzySeparator *next = fs->next;
    FreeFuzzySeparators_r(fs->child);
    FreeBotMemory(fs);
    fs = next;
  }
}

// Frees for real, whatever the reload setting is. It also handles a partly read configuration,
// because just the counted weights are visited.
void ReleaseWeightConfig(WeightConfig *config) {
  if (!config) return;
  for (int i = 0; i < config->numweights; i++) {
    FreeFuzzySeparators_r(config->weights[i].firstseparator);
    FreeBotMemory(config->weights[i].name);
  }
  FreeBotMemory(config);
}

// A number, or a '-' and a number that loads as 0.
static int ReadValue(PCSource *source, float *value) {
  ScriptToken token;
  if (!PC_ExpectAnyToken(source, &token)) return 0;
  if (!strcmp(token.string, "-")) {
    SourceWarning(source, "negative value set to zero\n");
    // The number after the sign is still consumed and checked, so that parsing can go on behind
    // it: "-5" yields 0 with a warning.
    if (!PC_ExpectAnyToken(source, &token)) return 0;
    if (token.type != TOKEN_NUMBER) {
      SourceError(source, "invalid return value %s\n", token.string);
      return 0;
    }
    *value = 0;
    return 1;
  }
  if (token.type != TOKEN_NUMBER) {
    SourceError(source, "invalid return value %s\n", token.string);
    return 0;
  }
  *value = (float)token.floatvalue;
  return 1;
}

// Reads either "balance(50, 20, 80);", which gives weight 50 and the range 20 to 80, or a plain
// value such as "50;".
static int ReadFuzzyWeight(PCSource *source, FuzzySeparator *fs) {
  if (PC_CheckTokenString(source, "balance")) {
    fs->type = WT_BALANCE;
    if (!PC_ExpectTokenString(source, "(")) return 0;
    if (!ReadValue(source, &fs->weight)) return 0;
    if (!PC_ExpectTokenString(source, ",")) return 0;
    if (!ReadValue(source, &fs->minweight)) return 0;
    if (!PC_ExpectTokenString(source, ",")) return 0;
    if (!ReadValue(source, &fs->maxweight)) return 0;
    if (!PC_ExpectTokenString(source, ")")) return 0;
  } else {
    fs->type = 0;
    if (!ReadValue(source, &fs->weight)) return 0;
    // An empty range makes a random draw return the weight itself, so undecided evaluation needs
    // no special case for plain values.
    fs->minweight = fs->maxweight = fs->weight;
  }
  return PC_ExpectTokenString(source, ";");
}

static FuzzySeparator *NewSeparator(int index, int value) {
  FuzzySeparator *fs = (FuzzySeparator *)GetClearedBotMemory(sizeof(FuzzySeparator));
  fs->index = index;
  fs->value = value;
  return fs;
}

// After "switch": "(" index ")" "{" labels "}". Null after an error.
static FuzzySeparator *ReadFuzzySeparators_r(PCSource *source) {
  // Builds the list for one switch in file order and calls itself for nested ones. Evaluate moves
  // forward through the thresholds, so cases have to be written in ascending order with the
  // default last; the order is taken over as it stands.
  ScriptToken token;
  if (!PC_ExpectTokenString(source, "(")) return nullptr;
  if (!PC_ExpectTokenType(source, TOKEN_NUMBER, NUM_INTEGER, &token)) return nullptr;
  const int index = token.intvalue;
  // Evaluate reads the inventory with this index unchecked, so a bad one has to be stopped here.
  if (index < 0 || index >= BOT_MAX_INVENTORY) {
    SourceError(source, "inventory index %d out of range [0, %d]\n", index, BOT_MAX_INVENTORY - 1);
    return nullptr;
  }
  if (!PC_ExpectTokenString(source, ")")) return nullptr;
  if (!PC_ExpectTokenString(source, "{")) return nullptr;
  if (!PC_ExpectAnyToken(source, &token)) return nullptr;
  FuzzySeparator *first = nullptr, *last = nullptr;
  int founddefault = 0;
  do {
    const int def = !strcmp(token.string, "default");
    if (!def && strcmp(token.string, "case")) {
      SourceError(source, "invalid name %s\n", token.string);
      goto fail;
    }
    {
      FuzzySeparator *fs = NewSeparator(index, FUZZY_DEFAULT_VALUE);
      // The node joins the list before the rest of its case is read, so the fail path frees it
      // along with the others.
      if (last) last->next = fs;
      else first = fs;
      last = fs;
      if (def) {
        // Only one default may stand for the values above the cases.
        if (founddefault) {
          SourceError(source, "switch already has a default\n");
          goto fail;
        }
        founddefault = 1;
      } else {
        if (!PC_ExpectTokenType(source, TOKEN_NUMBER, NUM_INTEGER, &token)) goto fail;
        fs->value = token.intvalue;
      }
      if (!PC_ExpectTokenString(source, ":")) goto fail;
      // Braces around a case are optional, but an opening one makes the closing one mandatory.
      const int braced = PC_CheckTokenString(source, "{");
      if (!PC_ExpectAnyToken(source, &token)) goto fail;
      if (!strcmp(token.string, "switch")) {
        fs->child = ReadFuzzySeparators_r(source);
        // The nested call has already freed its own nodes when it returns null; only this level is
        // left to clean up.
        if (!fs->child) goto fail;
      } else if (!strcmp(token.string, "return")) {
        if (!ReadFuzzyWeight(source, fs)) goto fail;
      } else {
        SourceError(source, "invalid name %s\n", token.string);
        goto fail;
      }
      if (braced && !PC_ExpectTokenString(source, "}")) goto fail;
    }
    if (!PC_ExpectAnyToken(source, &token)) goto fail;
  } while (strcmp(token.string, "}"));
  // The added default has weight 0, so values at or above the last case yield 0. The last pointer
  // is set here, because an empty switch has already failed on its closing brace.
  if (!founddefault) {
    SourceWarning(source, "switch without default\n");
    FuzzySeparator *fs = NewSeparator(index, FUZZY_DEFAULT_VALUE);
    last->next = fs;
  }
  return first;
fail:
  FreeFuzzySeparators_r(first);
  return nullptr;
}

// Reads weights until the source ends. On failure it returns 0 and leaves the partial content for
// the caller to release.
static int ReadWeightDefinitions(PCSource *source, WeightConfig *config) {
  ScriptToken token;
  while (PC_ReadToken(source, &token)) {
    if (strcmp(token.string, "weight")) {
      SourceError(source, "invalid name %s\n", token.string);
      return 0;
    }
    if (config->numweights >= MAX_WEIGHTS) {
      SourceWarning(source, "too many fuzzy weights\n");
      // Counts as success: the first MAX_WEIGHTS weights are kept and the rest of the file is not
      // read.
      return 1;
    }
    if (!PC_ExpectTokenType(source, TOKEN_STRING, 0, &token)) return 0;
    StripDoubleQuotes(token.string);
    FuzzyWeightEntry *w = &config->weights[config->numweights];
    w->name = (char *)GetClearedBotMemory((int)strlen(token.string) + 1);
    strcpy(w->name, token.string);
    // counted now so that a failure below frees the name
    config->numweights++;
    if (!PC_ExpectAnyToken(source, &token)) return 0;
    const int braced = !strcmp(token.string, "{");
    if (braced && !PC_ExpectAnyToken(source, &token)) return 0;
    if (!strcmp(token.string, "switch")) {
      w->firstseparator = ReadFuzzySeparators_r(source);
      if (!w->firstseparator) return 0;
    } else if (!strcmp(token.string, "return")) {
      // A weight without a switch becomes a single separator. Whatever inventory slot 0 holds,
      // Evaluate ends at this node, so callers need not tell the two forms apart.
      w->firstseparator = NewSeparator(0, FUZZY_DEFAULT_VALUE);
      if (!ReadFuzzyWeight(source, w->firstseparator)) return 0;
    } else {
      SourceError(source, "invalid name %s\n", token.string);
      return 0;
    }
    if (braced && !PC_ExpectTokenString(source, "}")) return 0;
  }
  return 1;
}

// Returns the cached configuration of that name if there is one, otherwise parses the file. The
// result belongs to the cache, or to the caller when reloading is on, so it is to be given back
// through FreeWeightConfig in both cases.
WeightConfig *ReadWeightConfig(const char *filename) {
  const int reload = ReloadCharacters();
  int avail = -1;
  if (!reload) {
    for (int n = 0; n < MAX_WEIGHTS; n++) {
      WeightConfig *wc = weightFileList[n];
      if (!wc) {
        // Notes the first free slot but keeps searching, since a match may still follow.
        if (avail == -1) avail = n;
        continue;
      }
      if (!strcmp(wc->filename, filename)) return wc;
    }
    // Tested before parsing, so a full list costs no file access. A name that is already cached is
    // still found.
    if (avail == -1) {
      bl_import.Print(PRT_ERROR, "weightFileList was full trying to load %s\n", filename);
      return nullptr;
    }
  }
  PCSource *source = PC_LoadSourceFile(filename);
  if (!source) {
    bl_import.Print(PRT_ERROR, "counldn't load %s\n", filename);
    return nullptr;
  }
  WeightConfig *config = (WeightConfig *)GetClearedBotMemory(sizeof(WeightConfig));
  Xs_strncpyz(config->filename, filename, sizeof(config->filename));
  const int ok = ReadWeightDefinitions(source, config);
  PC_FreeSource(source);
  if (!ok) {
    ReleaseWeightConfig(config);
    return nullptr;
  }
  // Stored only after a successful parse, so a file that failed is tried again at the next
  // request.
  if (!reload) weightFileList[avail] = config;
  return config;
}

WeightConfig *ReadBotFilesWeightConfig(const char *filename) {
  return BotLoadFromBotFiles(ReadWeightConfig, filename);
}

// The comparison respects case, and the first of two equal names wins. The -1 for a missing name
// must not be passed on to FuzzyWeight.
int FindFuzzyWeight(const WeightConfig *config, const char *name) {
  for (int i = 0; i < config->numweights; i++) {
    if (!strcmp(config->weights[i].name, name)) return i;
  }
  return -1;
}

// With a range of 20 to 80 and a fraction of 0.25 the result is 20 + 0.25 * 60 = 35.
static float RandomInRange(const FuzzySeparator *fs) {
  return fs->minweight + BotLib_RandomFraction() * (fs->maxweight - fs->minweight);
}

// Undecided evaluation draws inside the balance range of the leaf it
// reaches, except below the next separator's child, which is exact.
static float Evaluate(const int *inventory, const FuzzySeparator *fs, bool undecided) {
  // Finds the first separator whose threshold lies above the inventory value. For "case 10: return
  // 5; case 20: return 8; default: return 1;" a count of 4 gives 5, 15 gives 8 and 20 gives 1. The
  // threshold itself thus already belongs to the next case.
  for (;;) {
    const int v = inventory[fs->index];
    if (v < fs->value) {
      if (!fs->child) return undecided ? RandomInRange(fs) : fs->weight;
      // A nested list may test another inventory slot, so the value is read again at the top of
      // the loop.
      fs = fs->child;
      continue;
    }
    // The value has reached the last threshold. With nothing beyond it, the last weight holds, and
    // it is exact in undecided evaluation too.
    if (!fs->next) return fs->weight;
    if (v >= fs->next->value) {
      fs = fs->next;
      continue;
    }
    // the blend between the two separators truncates to the next one's value
    if (!fs->next->child) return undecided ? RandomInRange(fs->next) : fs->next->weight;
    fs = fs->next->child;
    undecided = false;
  }
}

// The number is a position from FindFuzzyWeight and is not checked here; the inventory must cover
// each index used in the file.
float FuzzyWeight(const int *inventory, const WeightConfig *config, int weightnum) {
  return Evaluate(inventory, config->weights[weightnum].firstseparator, false);
}

float FuzzyWeightUndecided(const int *inventory, const WeightConfig *config, int weightnum) {
  return Evaluate(inventory, config->weights[weightnum].firstseparator, true);
}
// Changes balance leaves only; a node with a child passes the work down, as its value comes from
// the nested list.
static void MutateSeparators_r(FuzzySeparator *fs) {
  for (; fs; fs = fs->next) {
    if (fs->child) {
      MutateSeparators_r(fs->child);
      continue;
    }
    if (fs->type == WT_BALANCE) {
      const float r1 = BotLib_RandomFraction();
      const float r2 = BotLib_RandomFraction();
      // Scales the draw to lie around zero and up to one full range either way. With a range of 60
      // and r2 at 0.75 it is 60 * 2 * 0.25 = 30; usually half of that, 15, is added, and in about
      // one case of a hundred the full 30.
      const float delta = (fs->maxweight - fs->minweight) * 2 * (r2 - 0.5f);
      fs->weight += r1 < 0.01f ? delta : delta * 0.5f;
    }
    // The limits give way to the weight instead of clamping it: a weight of 85 in a range of 20 to
    // 80 raises the maximum to 85. Repeated mutation can therefore widen a range.
    if (fs->minweight > fs->weight) fs->minweight = fs->weight;
    else if (fs->maxweight < fs->weight) fs->maxweight = fs->weight;
  }
}

void MutateWeightConfig(WeightConfig *config) {
  for (int i = 0; i < config->numweights; i++) MutateSeparators_r(config->weights[i].firstseparator);
}

// Walks three trees in step, with the first parent setting the pace. The child must already have
// the same shape, since nodes are not created here. A mismatch stops the walk, and the values
// averaged up to then remain in the child.
static int InterbreedSeparators_r(const FuzzySeparator *p, const FuzzySeparator *q,
                                  FuzzySeparator *c) {
  for (; p; p = p->next, q = q->next, c = c->next) {
    if (p->child) {
      if (!q->child || !c->child) {
        bl_import.Print(PRT_ERROR, "cannot interbreed weight configs, unequal child\n");
        return 0;
      }
      if (!InterbreedSeparators_r(p->child, q->child, c->child)) return 0;
    } else if (p->type == WT_BALANCE) {
      if (q->type != WT_BALANCE || c->type != WT_BALANCE) {
        bl_import.Print(PRT_ERROR, "cannot interbreed weight configs, unequal balance\n");
        return 0;
      }
      // The mean of both parents, so 40 and 60 give 50. Both are read before the child is written,
      // which lets the child be one of the parents. Plain values in the child are left alone.
      c->weight = (p->weight + q->weight) * 0.5f;
      if (c->weight > c->maxweight) c->maxweight = c->weight;
      if (c->weight < c->minweight) c->minweight = c->weight;
    }
    // Tested before stepping on, so the other two pointers are valid in the next round.
    if (p->next && (!q->next || !c->next)) {
      bl_import.Print(PRT_ERROR, "cannot interbreed weight configs, unequal next\n");
      return 0;
    }
    if (!p->next) break;
  }
  return 1;
}

// Weights are paired by position and not by name, so the three configurations should come from
// files with the same layout.
void InterbreedWeightConfigs(const WeightConfig *config1, const WeightConfig *config2,
                             WeightConfig *configout) {
  if (config1->numweights != config2->numweights || config1->numweights != configout->numweights) {
    bl_import.Print(PRT_ERROR, "cannot interbreed weight configs, unequal numweights\n");
    return;
  }
  for (int i = 0; i < config1->numweights; i++) {
    InterbreedSeparators_r(config1->weights[i].firstseparator, config2->weights[i].firstseparator,
                           configout->weights[i].firstseparator);
  }
}

void FreeWeightConfig(WeightConfig *config) {
  // Without reloading, the cache owns the configuration and others may share it, so nothing is
  // freed. The setting must therefore be the same as when the configuration was loaded.
  if (!ReloadCharacters()) return;
  ReleaseWeightConfig(config);
}

// Ends the cached configurations whoever still points to them, so the states using them must no
// longer evaluate weights. Clearing the slots lets later loads start with an empty cache.
void BotShutdownWeights(void) {
  for (int i = 0; i < MAX_WEIGHTS; i++) {
    ReleaseWeightConfig(weightFileList[i]);
    weightFileList[i] = nullptr;
  }
}
