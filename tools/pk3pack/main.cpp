// pk3pack: packs files into a pk3 (zip) archive, deflated, with a fixed
// time stamp so that the same inputs give the same bytes.
//   pk3pack <out.pk3> <folder> <name>...
// Each name is a path relative to the folder and becomes the entry's name.
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// 1980-01-01 00:00 in MS-DOS date and time form.
const uLong kDosEpoch = (1u << 5 | 1u) << 16;

// Entry names are game-relative paths: no absolute path, no "..", no '\\'.
bool NameIsPlain(const std::string &name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool ReadWhole(const std::string &path, std::vector<char> &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool AddEntry(zipFile zf, const std::string &name, const std::vector<char> &data) {
  zip_fileinfo info;
  memset(&info, 0, sizeof(info));
  info.dosDate = kDosEpoch;
  if (zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_BEST_COMPRESSION, 0) != ZIP_OK) {
    return false;
  }
  bool ok = data.empty() || zipWriteInFileInZip(zf, data.data(), (unsigned)data.size()) == ZIP_OK;
  return zipCloseFileInZip(zf) == ZIP_OK && ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s <out.pk3> <folder> <name>...\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const std::string folder = argv[2];
  // Written under a temporary name: a failed run leaves no partial archive.
  const std::string temp = out + ".tmp";

  zipFile zf = zipOpen64(temp.c_str(), APPEND_STATUS_CREATE);
  if (!zf) {
    fprintf(stderr, "pk3pack: cannot create %s\n", temp.c_str());
    return 1;
  }
  bool ok = true;
  for (int i = 3; i < argc && ok; i++) {
    const std::string name = argv[i];
    std::vector<char> data;
    if (!NameIsPlain(name)) {
      fprintf(stderr, "pk3pack: %s: not a plain relative name\n", name.c_str());
      ok = false;
    } else if (!ReadWhole(folder + "/" + name, data)) {
      fprintf(stderr, "pk3pack: cannot read %s/%s\n", folder.c_str(), name.c_str());
      ok = false;
    } else if (data.size() > 0x7fffffffu || !AddEntry(zf, name, data)) {
      fprintf(stderr, "pk3pack: cannot add %s\n", name.c_str());
      ok = false;
    }
  }
  if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
  if (!ok || rename(temp.c_str(), out.c_str()) != 0) {
    remove(temp.c_str());
    if (ok) fprintf(stderr, "pk3pack: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
