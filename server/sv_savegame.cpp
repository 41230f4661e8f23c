// Saved games: where they live, their header, and the current save.
#include "server/sv_savegame.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"

#include <cstring>

// Locates saved games, checks a save's header and keeps a copy as the current save.
// SV_CurrentSavePath builds on SV_SaveFolder, so both follow the active profile, and
// SV_CopyToCurrentSave writes to that path. Reading a header reports problems through its result,
// while a failed copy raises a drop error.
void SV_SaveFolder(char *buffer, int size) {
  const char *profile = Cvar_StringValue("cl_profile");
  if (com_gameInfo.usesProfiles && profile[0]) {
    Com_sprintf(buffer, size, "profiles/%s/save/", profile);
  } else {
    Xs_strncpyz(buffer, "save/", size);
  }
}

void SV_CurrentSavePath(char *buffer, int size) {
  char folder[MAX_QPATH];
  SV_SaveFolder(folder, sizeof(folder));
  Com_sprintf(buffer, size, "%scurrent.sav", folder);
}

// On any failure mapName is left empty and *time untouched, so the time may be used only after
// SAVE_OK.
saveRead_t SV_ReadSaveHeader(const char *path, char *mapName, int *time) {
  mapName[0] = 0;
  void *buffer = nullptr;
  int length = FS_ReadFile(path, &buffer);
  if (length < 0 || !buffer) return SAVE_MISSING;
  const byte *data = (const byte *)buffer;

  saveRead_t result = SAVE_BAD;
  // The length test must come first, since the checks after it read up to byte 71.
  if (length < SAVE_HEADER_BYTES) {
    Com_Print("^3WARNING: savegame %s is too short\n", path);
  } else if (!memchr(data + SAVE_MAPNAME_OFFSET, 0, SAVE_MAPNAME_BYTES)) {
    Com_Print("^3WARNING: savegame %s has an unterminated map name\n", path);
  } else {
    // The name goes into paths and commands: only a plain one is taken.
    const char *name = (const char *)data + SAVE_MAPNAME_OFFSET;
    if (!Com_IsPlainProfileName(name)) {
      Com_Print("^3WARNING: savegame %s has a bad map name\n", path);
    } else {
      Xs_strncpyz(mapName, name, SAVE_MAPNAME_BYTES);
      // Built byte by byte, so the host's byte order does not matter: 10 27 00 00 in hex gives
      // 10000, and four FF bytes give -1.
      const byte *t = data + SAVE_TIME_OFFSET;
      *time = (int)((uint32_t)t[0] | ((uint32_t)t[1] << 8) | ((uint32_t)t[2] << 16) |
                    ((uint32_t)t[3] << 24));
      result = SAVE_OK;
    }
  }
  FS_FreeFile(buffer);
  return result;
}

void SV_CopyToCurrentSave(const char *path) {
  char current[MAX_QPATH];
  SV_CurrentSavePath(current, sizeof(current));
  if (!Xs_stricmp(path, current)) return;

  void *buffer = nullptr;
  int length = FS_ReadFile(path, &buffer);
  if (length >= 0 && buffer) {
    FS_WriteFile(current, buffer, length);
    FS_FreeFile(buffer);
  }
  // Compares the written file's size with the source, which also catches a partial write.
  if (length < 0 || FS_ReadFile(current, nullptr) != length) {
    FS_Delete(current);
    Com_RaiseError(ERRK_DROP, "Unable to save game.");
  }
}
