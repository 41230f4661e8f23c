// Writes saved games as the server reads them: 4 bytes the server skips, the
// map name in 64 bytes (NUL-terminated), the resume time as a little-endian
// int32 at offset 68, then any game data.
#pragma once

#include <cstdint>
#include <string>

struct SaveGameContent {
  std::string mapName;     // written as given, cut to 64 bytes
  int32_t time = -1;       // negative: the server keeps its own time
  std::string gameData;    // appended after the header
  bool terminate = true;   // false: the 64 name bytes hold no NUL
};

// The bytes of a save.
std::string SaveGame_Build(const SaveGameContent &save);
// Writes the save to a file, making its folders.
void SaveGame_Write(const std::string &path, const SaveGameContent &save);
