// The boundary folders' include rules: interfaces/ includes only standard
// headers and its own files; sample/ includes only interfaces/ and sample/.
#include "support/temp_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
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

// Every include under root/folder that breaks the rule, as "file:line: text".
// A quoted include resolves against the including file's folder when the file
// is there, else against root, and must land inside one of the allowed
// folders. An angle include must be a standard C++ header (no folder, no
// extension) when standardOnly is set.
std::vector<std::string> IncludeViolations(const fs::path &root, const std::string &folder,
                                           const std::vector<std::string> &allowed,
                                           bool standardOnly) {
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]*)[>"])");
  std::vector<std::string> bad;
  for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); n++) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string name = m[2];
      bool ok;
      if (m[1] == "<") {
        ok = !standardOnly || (name.find('/') == std::string::npos && name.find('.') == std::string::npos);
      } else {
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
  WriteTextFile(r + "/sample/game/g_local.h",
                "#include \"interfaces/a.h\"\n"
                "#include \"g_other.h\"\n"        // missing beside it: resolves to the root
                "#include \"sample/game/x.h\"\n"
                "#include <SDL2/SDL.h>\n");
  WriteTextFile(r + "/sample/game/g_main.cpp",
                "#include \"g_local.h\"\n"
                "#include \"core/common.h\"\n");  // line 2: engine header

  EXPECT_EQ(InterfaceViolations(r), (std::vector<std::string>{
                                        "interfaces/a.h:4: #include \"core/common.h\"",
                                        "interfaces/a.h:5:   #  include <SDL2/SDL.h>",
                                        "interfaces/a.h:6: #include <stdio.h>",
                                        "interfaces/a.h:7: #include \"../core/common.h\"",
                                    }));
  std::vector<std::string> sample = SampleViolations(r);
  std::sort(sample.begin(), sample.end());
  EXPECT_EQ(sample, (std::vector<std::string>{
                        "sample/game/g_local.h:2: #include \"g_other.h\"",
                        "sample/game/g_main.cpp:2: #include \"core/common.h\"",
                    }));
}

}  // namespace
