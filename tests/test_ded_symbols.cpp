// The dedserver binary holds no client, renderer, sound or input code: every
// such name it defines is one of its own empty replacements.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct symbol_t {
  std::string object;  // archive member, empty for a linked program
  char type;
  std::string name;    // demangled
};

// Global symbols a file defines, from nm.
std::vector<symbol_t> DefinedSymbols(const std::string &path) {
  std::vector<symbol_t> out;
  std::string cmd = "nm -A -C -g --defined-only '" + path + "' 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[4096];
  while (fgets(line, sizeof(line), p)) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    // "file:member:address T name" for an archive, "file:address T name" else.
    size_t at = s.find(':');
    if (at == std::string::npos) continue;
    std::string rest = s.substr(at + 1);
    std::string object;
    size_t colon = rest.find(':');
    size_t space = rest.find(' ');
    if (colon != std::string::npos && colon < space) {
      object = rest.substr(0, colon);
      rest = rest.substr(colon + 1);
    }
    // address, type, name
    size_t a = rest.find(' ');
    if (a == std::string::npos || a + 3 > rest.size()) continue;
    out.push_back({object, rest[a + 1], rest.substr(a + 3)});
  }
  pclose(p);
  return out;
}

std::vector<std::string> Archives(const std::string &folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(std::string(VUMA_BUILD_DIR) + "/" + folder, ec)) {
    if (e.path().extension() == ".a") out.push_back(e.path().string());
  }
  return out;
}

std::set<std::string> Names(const std::vector<symbol_t> &symbols) {
  std::set<std::string> out;
  for (const symbol_t &s : symbols) out.insert(s.name);
  return out;
}

std::string List(const std::vector<std::string> &names) {
  std::string out;
  for (size_t i = 0; i < names.size() && i < 20; i++) out += "  " + names[i] + "\n";
  return out;
}

class DedserverSymbols : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    program = Names(DefinedSymbols(VUMA_DEDSERVER_PATH));
    for (const std::string &a : Archives("dedicated")) {
      for (const std::string &n : Names(DefinedSymbols(a))) replacements.insert(n);
    }
  }
  static std::set<std::string> program, replacements;
};
std::set<std::string> DedserverSymbols::program, DedserverSymbols::replacements;

TEST_F(DedserverSymbols, NoObjectOfTheAbsentSubsystemsIsLinked) {
  ASSERT_GT(program.size(), 100u) << "nm could not read " << VUMA_DEDSERVER_PATH;
  ASSERT_TRUE(replacements.count("CL_Init()"));

  // Names only the real subsystems define; their objects are all-or-nothing,
  // so one such name in the program means real code was linked.
  std::vector<symbol_t> real;
  for (const char *folder : {"client", "renderer", "sound"}) {
    for (const std::string &a : Archives(folder)) {
      for (const symbol_t &s : DefinedSymbols(a)) real.push_back(s);
    }
  }
  int inputObjects = 0;
  for (const std::string &a : Archives("platform")) {
    for (const symbol_t &s : DefinedSymbols(a)) {
      if (s.object.rfind("in_", 0) != 0) continue;
      real.push_back(s);
      inputObjects++;
    }
  }
  ASSERT_GT(inputObjects, 0) << "the input objects were not found";

  std::vector<std::string> found;
  for (const symbol_t &s : real) {
    // Weak definitions (inline functions, template instances, personality
    // references) are shared by every object that uses them.
    const bool weak = s.type == 'W' || s.type == 'V' || s.type == 'u';
    if (!weak && !replacements.count(s.name) && program.count(s.name)) found.push_back(s.object + ": " + s.name);
  }
  EXPECT_TRUE(found.empty()) << found.size() << " names of client, renderer, sound or input code:\n"
                             << List(found);
}

TEST_F(DedserverSymbols, EveryClientSoundInputOrRendererNameIsAReplacement) {
  static const char *const prefixes[] = {"CL_", "CIN_", "Key_", "Con_", "SCR_", "S_", "SNDDMA_", "IN_",
                                         "RE_", "R_", "RB_", "GLW_", "GLWin_", "cl_", "key_"};
  std::vector<std::string> stray;
  for (const std::string &name : program) {
    for (const char *p : prefixes) {
      if (name.rfind(p, 0) == 0 && !replacements.count(name)) stray.push_back(name);
    }
  }
  EXPECT_TRUE(stray.empty()) << "not from dedicated/:\n" << List(stray);
}

}  // namespace
