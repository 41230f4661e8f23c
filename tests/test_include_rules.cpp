// The boundary folders' include rules: interfaces/ includes only standard
// headers and its own files; sample/ includes only interfaces/ and sample/.
#include "support/temp_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// True when path lies inside one of the folders (all relative to root).
bool Inside(const fs::path &path, const fs::path &root, const std::vector<std::string> &folders) {
  const std::string rel = path.lexically_normal().lexically_relative(root).generic_string();
  for (const std::string &f : folders) {
    if (rel.compare(0, f.size() + 1, f + "/") == 0) return true;
  }
  return false;
}

// The delimiter ('<' or '"') and the name of an include directive, or 0 when
// the line is none.
char ParseInclude(const std::string &line, std::string *name) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return 0;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return 0;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '<' && line[i] != '"')) return 0;
  const char open = line[i];
  const size_t end = line.find(open == '<' ? '>' : '"', i + 1);
  if (end == std::string::npos) return 0;
  *name = line.substr(i + 1, end - i - 1);
  return open;
}

// Every include under root/folder that breaks the rule, as "file:line: text".
// A quoted include resolves against the including file's folder when the file
// is there, else against root, and must land inside one of the allowed
// folders. An angle include must be a standard C++ header (no folder, no
// extension) when standardOnly is set.
std::vector<std::string> IncludeViolations(const fs::path &root, const std::string &folder,
                                           const std::vector<std::string> &allowed,
                                           bool standardOnly) {
  std::vector<std::string> bad;
  for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(entry.path());
    std::string line, name;
    for (int n = 1; std::getline(in, line); n++) {
      const char open = ParseInclude(line, &name);
      bool ok = true;
      if (open == '<') {
        ok = !standardOnly || name.find_first_of("/.") == std::string::npos;
      } else if (open == '"') {
        fs::path target = entry.path().parent_path() / name;
        if (!fs::exists(target)) target = root / name;
        ok = Inside(target, root, allowed);
      }
      if (!ok) {
        bad.push_back(entry.path().lexically_relative(root).generic_string() + ":" +
                      std::to_string(n) + ": " + line);
      }
    }
  }
  std::sort(bad.begin(), bad.end());
  return bad;
}

std::vector<std::string> InterfaceViolations(const fs::path &root) {
  return IncludeViolations(root, "interfaces", {"interfaces"}, true);
}

std::vector<std::string> SampleViolations(const fs::path &root) {
  return IncludeViolations(root, "sample", {"interfaces", "sample"}, false);
}

TEST(IncludeRules, SourceTreeKeepsThem) {
  const fs::path root = VUMA_SOURCE_DIR;
  ASSERT_TRUE(fs::exists(root / "interfaces"));
  EXPECT_EQ(InterfaceViolations(root), std::vector<std::string>());
  EXPECT_EQ(SampleViolations(root), std::vector<std::string>());
}

TEST(IncludeRules, CheckFindsEveryKindOfBreak) {
  TempInstall tree;
  const std::string r = tree.Root();
  WriteTextFile(r + "/core/common.h", "");
  WriteTextFile(r + "/interfaces/a.h",
                "#include \"interfaces/b.h\"\n"    // own file: fine
                "#include \"b.h\"\n"               // own file, relative: fine
                "#include <cstdint>\n"             // standard header: fine
                "#include \"core/common.h\"\n"     // line 4: engine header
                "  #  include <SDL2/SDL.h>\n"      // line 5: not standard
                "#include <stdio.h>\n"             // line 6: C header name
                "#include \"../core/common.h\"\n"  // line 7: escapes the folder
                "// #include \"core/common.h\" mentioned in a comment\n");
  WriteTextFile(r + "/interfaces/b.h", "#pragma once\n");
  WriteTextFile(r + "/sample/game/xv_local.h",
                "#include \"interfaces/a.h\"\n"
                "#include \"xv_other.h\"\n"        // missing beside it: resolves to the root
                "#include \"sample/game/x.h\"\n"
                "#include <SDL2/SDL.h>\n");
  WriteTextFile(r + "/sample/game/xv_main.cpp",
                "#include \"xv_local.h\"\n"
                "#include \"core/common.h\"\n");  // line 2: engine header

  EXPECT_EQ(InterfaceViolations(r), (std::vector<std::string>{
                                        "interfaces/a.h:4: #include \"core/common.h\"",
                                        "interfaces/a.h:5:   #  include <SDL2/SDL.h>",
                                        "interfaces/a.h:6: #include <stdio.h>",
                                        "interfaces/a.h:7: #include \"../core/common.h\"",
                                    }));
  EXPECT_EQ(SampleViolations(r), (std::vector<std::string>{
                        "sample/game/xv_local.h:2: #include \"xv_other.h\"",
                        "sample/game/xv_main.cpp:2: #include \"core/common.h\"",
                    }));
}

}  // namespace
