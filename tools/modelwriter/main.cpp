// modelgen <folder>: writes the sample models and skin under folder.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tools/modelwriter/modelwriter.h"

// Creates the output folders, then builds the player parts, the skin and the skeletal figure in
// memory and writes each one under the root folder. The folders come first because the file writer
// opens a path but creates no folder. Results of mkdir are ignored, so folders that already exist
// do no harm, and a folder that could not be made shows up as a failed write.
static void MakeDirs(const std::string &path) {
  for (size_t i = 1; i < path.size(); i++) {
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  }
  mkdir(path.c_str(), 0755);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: modelgen <folder>\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::string player = root + "/models/players/sample";
  MakeDirs(player);
  MakeDirs(root + "/models/sample");
  bool ok = true;
  for (const char *part : {"lower", "upper", "head"}) {
    // Once one write fails, ok short-circuits this and the later steps, so nothing more is built
    // or written.
    ok = ok && MW_WriteFile(player + "/" + part + ".md3", MW_BuildMD3(MW_SamplePlayerPart(part)));
  }
  const std::string skin = MW_BuildSkin({{"l_legs", "models/players/sample/lower"},
                                         {"u_torso", "models/players/sample/upper"},
                                         {"h_head", "models/players/sample/head"},
                                         {"md3_lower", "models/players/sample/lower.md3"},
                                         {"md3_upper", "models/players/sample/upper.md3"},
                                         {"md3_head", "models/players/sample/head.md3"},
                                         {"tag_torso", ""}});
  ok = ok && MW_WriteFile(player + "/default.skin", mwBytes_t(skin.begin(), skin.end()));
  ok = ok && MW_WriteFile(root + "/models/sample/figure.mds", MW_BuildMDS(MW_SampleSkeletal()));
  if (!ok) fprintf(stderr, "modelgen: could not write under %s\n", root.c_str());
  return ok ? 0 : 1;
}
