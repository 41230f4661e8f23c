// pk3 writer: builds zip files byte by byte, stored or deflated, with every
// header field open to override so tests can make malformed archives
// (wrong counts, sizes or CRCs, long names, broken signatures, truncation).
//
// Usage: fill a list of PW_Entry, optionally a PW_Options, then PW_Build the
// bytes or PW_Write them to a file (its folders are created).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct PW_Entry {
  std::string name;
  std::string data;
  bool deflate = false;
  int64_t declaredSize = -1;      // uncompressed size in both headers; -1: the real one
  int64_t declaredCrc = -1;       // -1: the real CRC-32
  int64_t declaredCompressed = -1;
  int method = -1;                // -1: 0 stored or 8 deflated from the flag
  uint16_t flags = 0;             // bit 0 marks the entry encrypted
  uint32_t externalAttributes = 0;
};

struct PW_Options {
  int64_t entryCount = -1;           // count in the end record; -1: the real one
  bool breakDirectorySignature = false;  // first central-directory record
  size_t truncateTo = 0;             // keep only this many bytes; 0: all
};

inline uint32_t PW_Crc32(const std::string &data) {
  return (uint32_t)crc32(0L, (const Bytef *)data.data(), (uInt)data.size());
}

inline std::string PW_Deflate(const std::string &data) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, (uLong)data.size()) + 16, '\0');
  zs.next_in = (Bytef *)data.data();
  zs.avail_in = (uInt)data.size();
  zs.next_out = (Bytef *)&out[0];
  zs.avail_out = (uInt)out.size();
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

namespace pw_detail {
inline void Put16(std::string &s, uint32_t v) {
  s += (char)(v & 0xff);
  s += (char)((v >> 8) & 0xff);
}
inline void Put32(std::string &s, uint32_t v) {
  Put16(s, v & 0xffff);
  Put16(s, v >> 16);
}
}  // namespace pw_detail

inline std::string PW_Build(const std::vector<PW_Entry> &entries, const PW_Options &opt = {}) {
  using namespace pw_detail;
  std::string out, dir;
  for (size_t i = 0; i < entries.size(); i++) {
    const PW_Entry &e = entries[i];
    std::string payload = e.deflate ? PW_Deflate(e.data) : e.data;
    uint32_t method = e.method >= 0 ? (uint32_t)e.method : (e.deflate ? 8u : 0u);
    uint32_t crc = e.declaredCrc >= 0 ? (uint32_t)e.declaredCrc : PW_Crc32(e.data);
    uint32_t usize = e.declaredSize >= 0 ? (uint32_t)e.declaredSize : (uint32_t)e.data.size();
    uint32_t csize = e.declaredCompressed >= 0 ? (uint32_t)e.declaredCompressed
                                               : (uint32_t)payload.size();
    uint32_t offset = (uint32_t)out.size();

    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, e.flags);
    Put16(out, method);
    Put16(out, 0);       // time
    Put16(out, 0x21);    // date: 1980-01-01
    Put32(out, crc);
    Put32(out, csize);
    Put32(out, usize);
    Put16(out, (uint32_t)e.name.size());
    Put16(out, 0);
    out += e.name;
    out += payload;

    Put32(dir, (i == 0 && opt.breakDirectorySignature) ? 0x12345678u : 0x02014b50u);
    Put16(dir, 20);
    Put16(dir, 20);
    Put16(dir, e.flags);
    Put16(dir, method);
    Put16(dir, 0);
    Put16(dir, 0x21);
    Put32(dir, crc);
    Put32(dir, csize);
    Put32(dir, usize);
    Put16(dir, (uint32_t)e.name.size());
    Put16(dir, 0);  // extra
    Put16(dir, 0);  // comment
    Put16(dir, 0);  // disk
    Put16(dir, 0);  // internal attributes
    Put32(dir, e.externalAttributes);
    Put32(dir, offset);
    dir += e.name;
  }
  uint32_t dirOffset = (uint32_t)out.size();
  out += dir;
  uint32_t count = opt.entryCount >= 0 ? (uint32_t)opt.entryCount : (uint32_t)entries.size();
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, count & 0xffff);
  Put16(out, count & 0xffff);
  Put32(out, (uint32_t)dir.size());
  Put32(out, dirOffset);
  Put16(out, 0);
  if (opt.truncateTo && opt.truncateTo < out.size()) out.resize(opt.truncateTo);
  return out;
}

inline bool PW_Write(const std::string &path, const std::vector<PW_Entry> &entries,
                     const PW_Options &opt = {}) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  std::string bytes = PW_Build(entries, opt);
  f.write(bytes.data(), (std::streamsize)bytes.size());
  return (bool)f;
}
