// Cache gathering: which sounds, models and images the levels used, written
// as "<group>.cache" lists of the files used in most of the gathered levels.
#include "client/client.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"

#include <cmath>
#include <cstring>

// Tallies in how many gathered levels each sound, model or image was used, then writes the common
// ones to a list per group. A gather starts by clearing the tables. Use reports add to them, map
// changes advance the shared level index, and the end command compares each hit count with three
// quarters of that index. Entries fill each table from the front, so the first empty name marks
// its end.
enum {
  CACHE_GROUPS = 3,
  CACHE_ENTRIES = 4096,
  CACHE_NAME_CHARS = 64,  // 63 characters; longer names are cut
};

struct cacheItem_t {
  char name[CACHE_NAME_CHARS];
  int hits;
  int lastSetIndex;
};

static const char *const cl_cacheGroupNames[CACHE_GROUPS] = {"sound", "model", "image"};
static cacheItem_t cl_cacheItems[CACHE_GROUPS][CACHE_ENTRIES];
static int cl_cacheIndex;

void CL_Cache_StartGather_f(void) {
  cl_cacheIndex = 0;
  std::memset(cl_cacheItems, 0, sizeof(cl_cacheItems));
  Cvar_ForceSet("cl_cacheGathering", "1");
}

void CL_Cache_UsedFile_f(void) {
  if (Cmd_ArgCount() < 2) Com_RaiseError(ERRK_DROP, "usedfile without enough parameters\n");

  char groupStr[CACHE_NAME_CHARS], itemStr[CACHE_NAME_CHARS];
  Xs_strncpyz(groupStr, Cmd_Arg(1), sizeof(groupStr));
  Xs_strncpyz(itemStr, Cmd_ArgsJoinedFrom(2), sizeof(itemStr));
  // Lower-cased because the table search below is an exact comparison; otherwise one file could
  // take several entries.
  Xs_strlwr(itemStr);

  int group = 0;
  while (group < CACHE_GROUPS && Xs_stricmp(groupStr, cl_cacheGroupNames[group])) group++;
  // The loop below indexes the table with group, so nothing past this line may run with group
  // still at 3.
  if (group == CACHE_GROUPS) Com_RaiseError(ERRK_DROP, "usedfile without a valid cache group\n");

  for (cacheItem_t &item : cl_cacheItems[group]) {
    if (!item.name[0]) {
      Xs_strncpyz(item.name, itemStr, sizeof(item.name));
      // An entry first seen at index 10000 or above starts with that index as its hits, so at
      // 10000 it already exceeds the threshold of 7500.
      item.hits = cl_cacheIndex >= 10000 ? cl_cacheIndex : 1;
      item.lastSetIndex = cl_cacheIndex;
      return;
    }
    if (!std::strcmp(item.name, itemStr)) {
      // Counts a file once per index value, however often the level reports it.
      if (item.lastSetIndex != cl_cacheIndex) {
        item.hits++;
        item.lastSetIndex = cl_cacheIndex;
      }
      return;
    }
  }
  // a full group ignores the name
}

void CL_Cache_SetIndex_f(void) {
  if (Cmd_ArgCount() < 2) Com_RaiseError(ERRK_DROP, "setindex needs an index\n");
  cl_cacheIndex = Cvar_TextToInt(Cmd_Arg(1));
}

void CL_Cache_MapChange_f(void) { cl_cacheIndex++; }

void CL_Cache_EndGather_f(void) {
  // Rounded down: after 10 map changes the threshold is 7 hits, after one it is 0 and hit counts
  // exclude nothing.
  const int threshold = (int)std::floor(cl_cacheIndex * 0.75f);
  for (int group = 0; group < CACHE_GROUPS; group++) {
    fileHandle_t f = FS_FOpenFileWrite(va("%s.cache", cl_cacheGroupNames[group]));
    if (!f) continue;
    for (const cacheItem_t &item : cl_cacheItems[group]) {
      if (!item.name[0]) break;
      // Names without a slash are left out whatever their hit count.
      if (!std::strchr(item.name, '/') || item.hits < threshold) continue;
      FS_Printf(f, "%s\n", item.name);
    }
    FS_FCloseFile(f);
  }
  Cvar_ForceSet("cl_cacheGathering", "0");
}
