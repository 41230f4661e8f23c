// Directory listing through the standard library.
#include "core/memory.h"
#include "core/strings.h"
#include "platform/sys_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lists a folder in three steps: Sys_ListFiles turns its arguments into one test, Collect walks
// the folder and keeps the names that pass, and the sorted names are copied into a zone array
// ended by a null pointer. Sys_FreeFileList relies on that null to find the end.
enum { MAX_LISTED = 4095 };

enum class Test { Wildcard, Files, Folders, Extension };

struct Filter {
  Test test;
  std::string extension;  // with its leading '.'
  const char *pattern;
};

// Type queries report through ec instead of throwing, so an entry that cannot be examined simply
// fails the test.
bool Passes(const Filter &filter, const fs::directory_entry &entry, const std::string &full) {
  std::error_code ec;
  switch (filter.test) {
    case Test::Wildcard:
      return entry.is_regular_file(ec) && Com_WildcardMatchPath(filter.pattern, full.c_str(), 0);
    case Test::Files:
      return entry.is_regular_file(ec);
    case Test::Folders:
      return entry.is_directory(ec);
    case Test::Extension:
      // extension() starts at the last dot: "a.tar.gz" yields ".gz", so a filter of ".tar.gz"
      // matches nothing.
      return entry.is_regular_file(ec) && entry.path().extension().string() == filter.extension;
  }
  return false;
}

template <typename Iterator>
void Collect(Iterator it, const Filter &filter, size_t cut, std::vector<std::string> &names) {
  std::error_code ec;
  for (Iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    std::string full = it->path().string();
    if (!Passes(filter, *it, full)) continue;
    // Only matches count towards the limit. Sorting comes later, so directory order decides which
    // names are kept.
    if (names.size() >= MAX_LISTED) return;
    names.push_back(full.size() > cut ? full.substr(cut) : std::string());
  }
}

}  // namespace

int Sys_CompareFileNames(const char *a, const char *b) {
  size_t la = strlen(a), lb = strlen(b);
  size_t n = la < lb ? la : lb;
  for (size_t i = 0; i < n; i++) {
    // Bytes from 0x80 up are negative: 0xE9 is -23 and sorts before 'A'.
    signed char ca = (signed char)a[i], cb = (signed char)b[i];
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // Equal over the shorter length: the shorter name first, so the order is strict.
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

char **Sys_ListFiles(const char *directory, const char *extension, const char *filter,
                     int *numfiles, int recursive) {
  if (!numfiles) return nullptr;
  *numfiles = 0;
  if (!directory || !directory[0]) return nullptr;

  size_t cut = strlen(directory);
  // The cut also covers the separator: "base" gives 5 and "base/" stays 5, so "base/a.cfg" becomes
  // "a.cfg" either way.
  if (directory[cut - 1] != '/' && directory[cut - 1] != '\\') cut++;

  Filter f;
  f.pattern = filter;
  // A filter takes precedence, and the extension is then ignored.
  if (filter) {
    f.test = Test::Wildcard;
  } else if (!extension || !extension[0]) {
    f.test = Test::Files;
  } else if (!strcmp(extension, "/")) {
    f.test = Test::Folders;
  } else {
    f.test = Test::Extension;
    f.extension = extension[0] == '.' ? extension : std::string(".") + extension;
  }

  std::vector<std::string> names;
  std::error_code ec;
  if (recursive) {
    fs::recursive_directory_iterator it(fs::path(directory), ec);
    if (!ec) Collect(std::move(it), f, cut, names);
  } else {
    fs::directory_iterator it(fs::path(directory), ec);
    // A folder that cannot be opened leaves names empty and ends as a null list.
    if (!ec) Collect(std::move(it), f, cut, names);
  }
  if (names.empty()) return nullptr;

  std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    return Sys_CompareFileNames(a.c_str(), b.c_str()) < 0;
  });

  char **list = (char **)Z_TagMalloc((int)((names.size() + 1) * sizeof(char *)), MEMTAG_GENERAL);
  for (size_t i = 0; i < names.size(); i++) list[i] = Z_CopyString(names[i].c_str());
  list[names.size()] = nullptr;
  *numfiles = (int)names.size();
  return list;
}

void Sys_FreeFileList(char **list) {
  if (!list) return;
  for (int i = 0; list[i]; i++) Z_Free(list[i]);
  Z_Free(list);
}
