// Map entities: the entity text is copied and parsed twice, once to size one
// block for all pairs and once to fill it. Each entity's pairs are linked
// newest first, so a repeated key answers with its last value.
#include "botlib/aas_bsp.h"

#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "botlib/bl_script.h"
#include "core/strings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the map's entity text into one linked list of pairs per entity, answers key lookups from
// it, and forwards traces and visibility tests to the engine through bl_import. AAS_LoadBSPFile()
// has to run before the lookups. Entity numbers start at 1, which leaves 0 free as the end mark of
// AAS_NextBSPEntity(). The typed getters all read the text value through
// AAS_ValueForBSPEntityKey() and convert it afterwards.
struct BSPEpair {
  char *key;
  char *value;
  BSPEpair *next;
};

struct BSPEntities {
  char *text;
  int textSize;
  // One more than the highest entity number: 0 with nothing loaded, 1 after a text without
  // entities.
  int numentities;
  BSPEpair *entities[AAS_MAX_BSPENTITIES];
  char *pairs;
};
BSPEntities bspworld;

// Emptying the table makes each later lookup report an entity out of range and ends any walk at
// once.
void AAS_DropEntities(void) {
  bspworld.numentities = 0;
  memset(bspworld.entities, 0, sizeof(bspworld.entities));
}

// One pass over the text. Without a block it only adds up the size of the
// pairs. Returns 0 after a reported error.
int AAS_ParseEntityPass(char *block, int *size) {
  Script *script = Script_LoadMemory(bspworld.text, bspworld.textSize, "entdata");
  // A key and its value are two strings side by side, so they must not be joined into one token;
  // backslashes in values stay as they are.
  Script_SetFlags(script, SCRIPT_NO_STRING_CONCAT | SCRIPT_NO_ESCAPES);
  int ok = 1;
  char *out = block;
  bspworld.numentities = 1;
  ScriptToken token;
  while (Script_ReadToken(script, &token)) {
    if (strcmp(token.string, "{")) {
      ScriptError(script, "invalid %s\n", token.string);
      ok = 0;
      break;
    }
    // Slot 0 is unused, so 4095 entities fit. Running over is no error: both passes stop at the
    // same entity and those before it are kept.
    const int keep = bspworld.numentities < AAS_MAX_BSPENTITIES;
    if (!keep) {
      bl_import.Print(PRT_MESSAGE, "too many entities in BSP file\n");
      break;
    }
    const int ent = bspworld.numentities++;
    if (block) bspworld.entities[ent] = nullptr;
    // `reported` holds back the missing-brace message when a more exact one was already printed.
    int closed = 0, reported = 0;
    while (Script_ReadToken(script, &token)) {
      if (!strcmp(token.string, "}")) {
        closed = 1;
        break;
      }
      if (token.type != TOKEN_STRING) {
        ScriptError(script, "invalid %s\n", token.string);
        reported = 1;
        break;
      }
      StripDoubleQuotes(token.string);
      char key[MAX_TOKEN];
      Xs_strncpyz(key, token.string, sizeof(key));
      ScriptToken value;
      if (!Script_ExpectTokenType(script, TOKEN_STRING, 0, &value)) {
        reported = 1;
        break;
      }
      StripDoubleQuotes(value.string);
      // With 8-byte pointers the record head takes 24 bytes, so "origin" with "0 0 64" needs 24 +
      // 7 + 7 = 38 and is rounded up to 40. Both passes use this same sum, which keeps the fill
      // inside the block.
      const int keyLen = (int)strlen(key), valueLen = (int)strlen(value.string);
      // each record starts aligned; the texts follow it
      const int pairSize = ((int)sizeof(BSPEpair) + keyLen + 1 + valueLen + 1 + 7) & ~7;
      if (block) {
        BSPEpair *pair = (BSPEpair *)out;
        pair->key = out + sizeof(BSPEpair);
        memcpy(pair->key, key, (size_t)keyLen + 1);
        pair->value = pair->key + keyLen + 1;
        memcpy(pair->value, value.string, (size_t)valueLen + 1);
        pair->next = bspworld.entities[ent];
        bspworld.entities[ent] = pair;
        out += pairSize;
      } else {
        *size += pairSize;
      }
    }
    if (!closed) {
      if (!reported) ScriptError(script, "missing }\n");
      ok = 0;
      break;
    }
  }
  Script_Free(script);
  // One bad entity discards all of them, including those read completely before it.
  if (!ok) AAS_DropEntities();
  return ok;
}

// Keys are compared with case. An entity number out of range prints a message, while a missing key
// is silent; both give null.
BSPEpair *AAS_FindKey(int ent, const char *key) {
  if (ent < 1 || ent >= bspworld.numentities) {
    bl_import.Print(PRT_MESSAGE, "bsp entity out of range\n");
    return nullptr;
  }
  for (BSPEpair *p = bspworld.entities[ent]; p; p = p->next)
    if (!strcmp(p->key, key)) return p;
  return nullptr;
}

}  // namespace

// Only the pointers are dropped here, since the memory belongs to the hunk.
void AAS_DumpBSPData(void) {
  AAS_DropEntities();
  bspworld.text = nullptr;
  bspworld.textSize = 0;
  bspworld.pairs = nullptr;  // hunk blocks
}

// Returns BLERR_NOERROR even after a parse error; the map then simply has no entities, and the
// printed message is the only sign.
int AAS_LoadBSPFile(void) {
  AAS_DumpBSPData();
  const char *text = bl_import.BSPEntityData ? bl_import.BSPEntityData() : nullptr;
  if (!text) text = "";
  bspworld.textSize = (int)strlen(text);
  // The extra byte is cleared by the allocation and ends the text, as the copy leaves the
  // terminator out.
  bspworld.text = (char *)GetClearedBotHunkMemory(bspworld.textSize + 1);
  memcpy(bspworld.text, text, (size_t)bspworld.textSize);
  int size = 0;
  if (!AAS_ParseEntityPass(nullptr, &size)) return BLERR_NOERROR;
  bspworld.pairs = (char *)GetClearedBotHunkMemory(size > 0 ? size : 1);
  // The second pass leaves size alone, because it is given a block to fill.
  AAS_ParseEntityPass(bspworld.pairs, &size);
  return BLERR_NOERROR;
}

// Start with 0 to get the first entity; 0 comes back after the last one.
int AAS_NextBSPEntity(int ent) {
  ent++;
  return ent >= 1 && ent < bspworld.numentities ? ent : 0;
}

// The buffer is emptied before the search, so a missing key leaves an empty string. A size of 0
// only asks whether the key exists.
int AAS_ValueForBSPEntityKey(int ent, const char *key, char *value, int size) {
  if (size > 0) value[0] = 0;
  BSPEpair *p = AAS_FindKey(ent, key);
  if (!p) return 0;
  if (size > 0) {
    Xs_strncpyz(value, p->value, size);
    value[size - 1] = 0;
  }
  return 1;
}

// Parts that cannot be read stay 0 and still count as success: "10 20" gives 10 20 0 and returns
// 1.
int AAS_VectorForBSPEntityKey(int ent, const char *key, float *v) {
  v[0] = v[1] = v[2] = 0;
  char buf[128];
  if (!AAS_ValueForBSPEntityKey(ent, key, buf, sizeof(buf))) return 0;
  double d[3] = {0, 0, 0};
  sscanf(buf, "%lf %lf %lf", &d[0], &d[1], &d[2]);
  for (int i = 0; i < 3; i++) v[i] = (float)d[i];
  return 1;
}

// Text that is no number gives 0 with a return of 1, so the return value only tells whether the
// key was there.
int AAS_FloatForBSPEntityKey(int ent, const char *key, float *value) {
  *value = 0;
  char buf[128];
  if (!AAS_ValueForBSPEntityKey(ent, key, buf, sizeof(buf))) return 0;
  *value = (float)atof(buf);
  return 1;
}

int AAS_IntForBSPEntityKey(int ent, const char *key, int *value) {
  *value = 0;
  char buf[128];
  if (!AAS_ValueForBSPEntityKey(ent, key, buf, sizeof(buf))) return 0;
  *value = atoi(buf);
  return 1;
}

int AAS_PointContents(const float *point) { return bl_import.PointContents(point); }

BotTrace AAS_Trace(const float *start, const float *mins, const float *maxs, const float *end,
                   int passEntity, int contentMask) {
  BotTrace trace;
  // Fields the engine does not write read as zero.
  memset(&trace, 0, sizeof(trace));
  bl_import.Trace(&trace, start, mins, maxs, end, passEntity, contentMask);
  return trace;
}

// `trace` carries the nearest hit so far in and out. It is replaced only by a strictly smaller
// fraction, so on a tie the earlier hit stays.
int AAS_EntityCollision(int ent, const float *start, const float *mins, const float *maxs,
                        const float *end, int contentMask, BotTrace *trace) {
  BotTrace enttrace;
  memset(&enttrace, 0, sizeof(enttrace));
  bl_import.EntityTrace(&enttrace, start, mins, maxs, end, ent, contentMask);
  if (enttrace.fraction < trace->fraction) {
    *trace = enttrace;
    return 1;
  }
  return 0;
}

int AAS_inPVS(const float *p1, const float *p2) { return bl_import.InPVS(p1, p2); }

void AAS_BSPModelMinsMaxsOrigin(int model, const float *angles, float *mins, float *maxs,
                                float *origin) {
  bl_import.BSPModelMinsMaxsOrigin(model, angles, mins, maxs, origin);
}
