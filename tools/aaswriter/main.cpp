// aaswriter: writes the area file of a map from the BSP writer's text
// description of it, so that both files describe one world.
//   aaswriter <description.txt> <out.aas>
#include "tools/aaswriter/aaswriter.h"

#include <cstdio>
#include <stdexcept>

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <description.txt> <out.aas>\n", argv[0]);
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
    file = AW_Build(AW_FromBSP(map));
  } catch (const std::exception &e) {
    fprintf(stderr, "aaswriter: %s: %s\n", argv[1], e.what());
    return 1;
  }
  FILE *out = fopen(argv[2], "wb");
  if (!out || fwrite(file.data(), 1, file.size(), out) != file.size() || fclose(out)) {
    fprintf(stderr, "aaswriter: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
