/*
 * Assembles a film in memory as a run of little-endian chunks, each an eight-byte header and a
 * payload. The chunk calls format a payload and hand it to Raw, which appends the result to two
 * strings: bytes, which the constructor has begun with the file header, and body, which holds
 * chunks alone so that Packet can nest them. Chunks keep call order, so a codebook must come
 * before the frames that use its cells.
 */
#include "tools/roqwriter/roqwriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

void Put16(std::string &s, int v) {
  s += (char)(v & 0xFF);
  s += (char)((v >> 8) & 0xFF);
}

// 2-bit codes packed into 16-bit words, each word placed in the stream
// before the argument bytes of its codes.
class CodeStream {
 public:
  // The two bytes of a word are reserved at its first code and rewritten after each one, so no
  // final flush is needed and unused codes stay 0. Codes fill from the top: 2 then 3 make 0xB000,
  // stored as 00 B0.
  void Code(int code) {
    if (left == 0) {
      wordAt = out.size();
      out += std::string(2, '\0');
      left = 8;
      word = 0;
    }
    left--;
    word |= (code & 3) << (left * 2);
    out[wordAt] = (char)(word & 0xFF);
    out[wordAt + 1] = (char)(word >> 8);
  }
  void Byte(int b) { out += (char)b; }
  std::string out;

 private:
  // An index, since out may reallocate as it grows.
  size_t wordAt = 0;
  int left = 0;
  int word = 0;
};

}  // namespace

RW_Film::RW_Film(int frameRate) {
  Put16(bytes, 0x1084);
  bytes += std::string(4, '\xff');
  Put16(bytes, frameRate);
}

std::string RW_Film::Chunk(int type, int argument, const std::string &payload, int64_t declaredSize) {
  std::string c;
  const int64_t size = declaredSize >= 0 ? declaredSize : (int64_t)payload.size();
  Put16(c, type);
  c += (char)(size & 0xFF);
  c += (char)((size >> 8) & 0xFF);
  c += (char)((size >> 16) & 0xFF);
  c += (char)((size >> 24) & 0xFF);
  Put16(c, argument);
  return c + payload;
}

void RW_Film::Raw(int type, int argument, const std::string &payload, int64_t declaredSize) {
  const std::string c = Chunk(type, argument, payload, declaredSize);
  bytes += c;
  body += c;
}

void RW_Film::Info(int width, int height) {
  std::string p;
  Put16(p, width);
  Put16(p, height);
  Put16(p, 8);
  Put16(p, 4);
  Raw(0x1001, 0, p);
}

void RW_Film::Codebook(const std::vector<RW_Cell2> &cells2, const std::vector<std::vector<uint8_t>> &cells4) {
  std::string p;
  for (const RW_Cell2 &c : cells2) {
    for (uint8_t y : c.y) p += (char)y;
    p += (char)c.u;
    p += (char)c.v;
  }
  for (const std::vector<uint8_t> &c : cells4) {
    for (int i = 0; i < 4; i++) p += (char)(i < (int)c.size() ? c[i] : 0);
  }
  // Each count has one byte, so 256 cells are written as 0.
  const int n2 = (int)cells2.size() & 0xFF, n4 = (int)cells4.size() & 0xFF;
  Raw(0x1002, n2 << 8 | n4, p);
}

std::string RW_Film::FramePayload(const std::vector<RW_Block> &blocks) {
  CodeStream s;
  for (const RW_Block &b : blocks) {
    s.Code(b.kind);
    if (b.kind == RW_Block::MOTION || b.kind == RW_Block::CELL8) s.Byte(b.arg);
    if (b.kind != RW_Block::SPLIT) continue;
    for (const RW_Sub &sub : b.sub) {
      // These codes share words with the block codes, so a new word can begin in the middle of a
      // split block.
      s.Code(sub.kind);
      if (sub.kind == RW_Sub::MOTION || sub.kind == RW_Sub::CELL4) s.Byte(sub.args[0]);
      if (sub.kind == RW_Sub::CELLS2) {
        for (uint8_t a : sub.args) s.Byte(a);
      }
    }
  }
  return s.out;
}

void RW_Film::Frame(const std::vector<RW_Block> &blocks, int motionX, int motionY) {
  // Masking keeps negative motion inside its own byte: -1 and 2 give 0xFF02.
  Raw(0x1011, (motionX & 0xFF) << 8 | (motionY & 0xFF), FramePayload(blocks));
}

void RW_Film::MonoAudio(int start, const std::vector<uint8_t> &deltas) {
  Raw(0x1020, start & 0xFFFF, std::string(deltas.begin(), deltas.end()));
}

void RW_Film::StereoAudio(int leftStart, int rightStart, const std::vector<uint8_t> &deltas) {
  // Just the high byte of each start fits: 0x1234 and 0x5678 give 0x1256.
  Raw(0x1021, (leftStart & 0xFF00) | ((rightStart >> 8) & 0xFF), std::string(deltas.begin(), deltas.end()));
}

void RW_Film::Packet(const RW_Film &inner, int count) { Raw(0x1030, count, inner.body); }

bool RW_Film::Write(const std::string &path) const {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return (bool)out;
}

RW_Cell2 RW_SolidCell(int r, int g, int b) {
  // The weights add up to 1, so a grey has u and v of 128. Pure red gives 76, 85 and about 255.5,
  // which the clamp holds at 255.
  const double y = 0.299 * r + 0.587 * g + 0.114 * b;
  const double u = (b - y) / 1.772 + 128;
  const double v = (r - y) / 1.402 + 128;
  auto clamp = [](double x) { return (uint8_t)std::min(255.0, std::max(0.0, std::round(x))); };
  RW_Cell2 c;
  for (uint8_t &yy : c.y) yy = clamp(y);
  c.u = clamp(u);
  c.v = clamp(v);
  return c;
}

std::string RW_SolidFrameFilm(int width, int height, const std::vector<std::vector<int>> &colours) {
  RW_Film film;
  film.Info(width, height);
  const int blocks = (width / 8) * (height / 8);
  for (const std::vector<int> &c : colours) {
    film.Codebook({RW_SolidCell(c[0], c[1], c[2])}, {{0, 0, 0, 0}});
    RW_Block b;
    // arg stays 0, the one 4 x 4 cell, whose four indices all pick 2 x 2 cell 0.
    b.kind = RW_Block::CELL8;
    film.Frame(std::vector<RW_Block>((size_t)blocks, b));
  }
  film.End();
  return film.Bytes();
}
