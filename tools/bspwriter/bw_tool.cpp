// The shared main of the tools that turn a map description into a file.
#include "tools/bspwriter/bspwriter.h"

#include <cstdio>
#include <stdexcept>

// Returns 2 for wrong usage, 1 when reading, building or writing fails, and 0 on success. The
// build callback decides the format, so several tools can share this function.
int BW_DescriptionToolMain(int argc, char **argv, const char *tool, const char *extension, const bwBuild_t &build) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <description.txt> <out.%s>\n", argv[0], extension);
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
  // Build errors arrive as exceptions; catching them before BW_WriteFile means a failed build
  // leaves the output path untouched.
  try {
    file = build(map, corruptions);
  } catch (const std::exception &e) {
    fprintf(stderr, "%s: %s: %s\n", tool, argv[1], e.what());
    return 1;
  }
  if (!BW_WriteFile(argv[2], file)) {
    fprintf(stderr, "%s: cannot write %s\n", tool, argv[2]);
    return 1;
  }
  return 0;
}
