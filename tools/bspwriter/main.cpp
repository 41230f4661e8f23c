// bspwriter: writes a version-47 BSP file from a text description.
//   bspwriter <description.txt> <out.bsp>
#include "tools/bspwriter/bspwriter.h"

int main(int argc, char **argv) {
  auto build = [](const bwMap_t &map, const std::vector<bwCorruption_t> &corruptions) {
    bwLumps_t lumps = BW_Compile(map);
    BW_ApplyLumpCorruptions(lumps, corruptions);
    std::vector<uint8_t> file = BW_Serialize(lumps);
    BW_ApplyFileCorruptions(file, corruptions);
    return file;
  };
  return BW_DescriptionToolMain(argc, argv, "bspwriter", "bsp", build);
}
