// Saved games as the server reads them: the save folder, the header with the
// map name and the resume time, and the copy to the current save.
#pragma once

enum {
  SAVE_MAPNAME_OFFSET = 4,
  SAVE_MAPNAME_BYTES = 64,  // NUL-terminated, at most 63 characters
  SAVE_TIME_OFFSET = 68,    // int32, little-endian; negative keeps the current time
  SAVE_HEADER_BYTES = 72,
};

enum saveRead_t {
  SAVE_MISSING = -1,
  SAVE_BAD = 0,
  SAVE_OK = 1,
};

// "profiles/<cl_profile>/save/" when the game uses profiles and cl_profile is
// set, else "save/".
void SV_SaveFolder(char *buffer, int size);
// The folder's "current.sav".
void SV_CurrentSavePath(char *buffer, int size);
// Reads the header of a save. A bad save (too short, an unterminated or
// unusable map name) prints why. mapName needs SAVE_MAPNAME_BYTES.
saveRead_t SV_ReadSaveHeader(const char *path, char *mapName, int *time);
// Copies the save to the current save unless it is that file; a failed copy
// is deleted again and raises the drop error "Unable to save game.".
void SV_CopyToCurrentSave(const char *path);
