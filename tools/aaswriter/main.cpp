// aaswriter: writes the area file of a map from the BSP writer's text
// description of it, so that both files describe one world.
//   aaswriter <description.txt> <out.aas>
#include "tools/aaswriter/aaswriter.h"

int main(int argc, char **argv) {
  auto build = [](const bwMap_t &map, const std::vector<bwCorruption_t> &) { return AW_Build(AW_FromBSP(map)); };
  return BW_DescriptionToolMain(argc, argv, "aaswriter", "aas", build);
}
