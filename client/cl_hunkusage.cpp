// "hunkusage.dat": one line per map, the map name and the hunk bytes it used
// last time, so that a later load of the map can report its expected use.
#include "client/client.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"

#include <cstdlib>
#include <string>

static const char kHunkUsageFile[] = "hunkusage.dat";

void CL_UpdateHunkUsage(void) {
  const int used = Cvar_IntegerValue("hunk_soundadjust") + Cvar_IntegerValue("com_hunkused");

  fileHandle_t f;
  const int length = FSH_FOpenFile(kHunkUsageFile, &f, FS_READ);
  if (length >= 0 && f) {
    std::string text(length, '\0');
    if (length) FS_Read(&text[0], length, f);
    FS_FCloseFile(f);

    // Keep every other map's line; this map's line goes when its value
    // differs. A name without a value (a corrupt tail) is dropped, and the
    // file rewritten without it.
    std::string kept;
    const char *cursor = text.c_str();
    for (;;) {
      std::string name = Com_NextToken(&cursor);
      if (name.empty()) break;
      std::string value = Com_NextToken(&cursor);
      if (value.empty()) break;
      if (!Xs_stricmp(name.c_str(), cl.mapname)) {
        if (atoi(value.c_str()) == used) return;  // unchanged
        continue;
      }
      kept += name + " " + value + "\n";
    }

    f = FS_FOpenFileWrite(kHunkUsageFile);
    if (!f) Com_RaiseError(ERRK_DROP, "cannot create %s\n", kHunkUsageFile);
    const int wrote = kept.empty() ? 0 : FS_Write(kept.data(), (int)kept.size(), f);
    FS_FCloseFile(f);
    if (wrote != (int)kept.size()) Com_RaiseError(ERRK_DROP, "cannot write to %s\n", kHunkUsageFile);
  }

  if (FSH_FOpenFile(kHunkUsageFile, &f, FS_APPEND) < 0 || !f) {
    Com_RaiseError(ERRK_DROP, "cannot write to hunkusage.dat, check disk full\n");
  }
  FS_Printf(f, "%s %i\n", cl.mapname, used);
  FS_FCloseFile(f);

  // read once more so that the file system notes the file
  if (FSH_FOpenFile(kHunkUsageFile, &f, FS_READ) >= 0 && f) FS_FCloseFile(f);
}

int CL_ExpectedHunkUsage(const char *mapname) {
  void *buffer = nullptr;
  if (FS_ReadFile(kHunkUsageFile, &buffer) < 0 || !buffer) return -1;
  int result = -1;
  const char *cursor = static_cast<const char *>(buffer);
  for (;;) {
    const char *token = Com_NextToken(&cursor);
    if (!token[0]) break;
    if (!Xs_stricmp(token, mapname)) {
      token = Com_NextToken(&cursor);
      if (token[0]) result = atoi(token);
      break;
    }
  }
  FS_FreeFile(buffer);
  return result;
}
