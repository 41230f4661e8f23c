// Seeding of a fuzz run: a corpus folder named on the command line that is
// still empty gets the target's valid starting files.
#pragma once

#include <filesystem>
#include <string>

inline void Fuzz_SeedEmptyCorpus(int argc, char **argv, void (*writeSeeds)(const std::string &dir)) {
  for (int i = 1; i < argc; i++) {
    std::error_code ec;
    const char *arg = argv[i];
    if (arg[0] != '-' && std::filesystem::is_directory(arg, ec) && std::filesystem::is_empty(arg, ec))
      writeSeeds(arg);
  }
}
