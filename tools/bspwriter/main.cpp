// bspwriter: writes a version-47 BSP file from a text description.
//   bspwriter <description.txt> <out.bsp>
#include "tools/bspwriter/bspwriter.h"

#include <cstdio>
#include <stdexcept>

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <description.txt> <out.bsp>\n", argv[0]);
    return 2;
  }
  bwMap_t map;
  std::vector<bwCorruption_t> corruptions;
  std::string error;
  if (!BW_ReadDescription(argv[1], map, corruptions, error)) {
    fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.c_str());
    return 1;
  }
  std::vector<uint8_t> file;
  try {
    bwLumps_t lumps = BW_Compile(map);
    BW_ApplyLumpCorruptions(lumps, corruptions);
    file = BW_Serialize(lumps);
    BW_ApplyFileCorruptions(file, corruptions);
  } catch (const std::exception &e) {
    fprintf(stderr, "bspwriter: %s: %s\n", argv[1], e.what());
    return 1;
  }
  if (!BW_WriteFile(argv[2], file)) {
    fprintf(stderr, "bspwriter: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
