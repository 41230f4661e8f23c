/*
 * Lays out a save as a fixed 72-byte header plus game data and writes it in binary, replacing an
 * existing file.
 */
#include "savegame_writer.h"

#include <filesystem>
#include <fstream>

std::string SaveGame_Build(const SaveGameContent &save) {
  std::string out(4, '\0');  // version word, not read by the server
  std::string name = save.mapName.substr(0, 64);
  // Gives up the 64th character so that the padding leaves a NUL.
  if (save.terminate && name.size() == 64) name.resize(63);
  name.resize(64, save.terminate ? '\0' : 'x');
  out += name;
  uint32_t t = (uint32_t)save.time;
  // Lowest byte first: 258 becomes 02 01 00 00.
  for (int i = 0; i < 4; i++) out += (char)((t >> (8 * i)) & 0xff);
  out += save.gameData;
  return out;
}

void SaveGame_Write(const std::string &path, const SaveGameContent &save) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << SaveGame_Build(save);
}
