// aaswriter: writes an area file from a text description, one box area per
// line: "floor|water|ladder <side>|jumppad x0 y0 z0 x1 y1 z1"; '#' starts a
// comment. The file loads under any map checksum.
#include "tools/aaswriter/aaswriter.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <description.txt> <out.aas>\n", argv[0]);
    return 1;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    fprintf(stderr, "aaswriter: cannot read %s\n", argv[1]);
    return 1;
  }
  awMap_t map;
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    int side = 0;
    if (kind == "ladder" && !(words >> side)) kind.clear();
    bwVec3_t mins, maxs;
    if (!(words >> mins.x >> mins.y >> mins.z >> maxs.x >> maxs.y >> maxs.z)) kind.clear();
    if (kind == "floor") AW_AddFloorArea(map, mins, maxs);
    else if (kind == "water") AW_AddWaterArea(map, mins, maxs);
    else if (kind == "ladder") AW_AddLadderArea(map, mins, maxs, side);
    else if (kind == "jumppad") AW_AddJumpPadArea(map, mins, maxs);
    else {
      fprintf(stderr, "aaswriter: %s:%d: bad area line\n", argv[1], number);
      return 1;
    }
  }
  const std::vector<uint8_t> bytes = AW_Build(map);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
  if (!out) {
    fprintf(stderr, "aaswriter: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
