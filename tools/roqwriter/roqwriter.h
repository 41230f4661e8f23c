// RoQ film writer: chunks assembled by hand, for tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RW_Cell2 {
  uint8_t y[4];  // top left, top right, bottom left, bottom right
  uint8_t u, v;
};

// One 4 x 4 quadrant of a split 8 x 8 block.
struct RW_Sub {
  enum Kind { LEAVE = 0, MOTION = 1, CELL4 = 2, CELLS2 = 3 } kind = LEAVE;
  uint8_t args[4] = {0, 0, 0, 0};  // MOTION/CELL4 use args[0]; CELLS2 all four
};

// One 8 x 8 block.
struct RW_Block {
  enum Kind { LEAVE = 0, MOTION = 1, CELL8 = 2, SPLIT = 3 } kind = LEAVE;
  uint8_t arg = 0;
  RW_Sub sub[4];
};

class RW_Film {
 public:
  explicit RW_Film(int frameRate = 30);
  // A chunk with any header: payload size as given unless declaredSize >= 0.
  void Raw(int type, int argument, const std::string &payload, int64_t declaredSize = -1);
  void Info(int width, int height);
  void Codebook(const std::vector<RW_Cell2> &cells2, const std::vector<std::vector<uint8_t>> &cells4);
  // Blocks in the decoder's quad order (16 x 16 groups row by row, their four
  // 8 x 8 blocks left top, right top, left bottom, right bottom).
  void Frame(const std::vector<RW_Block> &blocks, int motionX = 0, int motionY = 0);
  void MonoAudio(int start, const std::vector<uint8_t> &deltas);
  void StereoAudio(int leftStart, int rightStart, const std::vector<uint8_t> &deltas);
  // A packet holding the given chunks (made with another RW_Film's chunk calls).
  void Packet(const RW_Film &inner, int count);
  // An empty ignored chunk after the last frame.
  void End() { Raw(0x1012, 0, ""); }
  const std::string &Bytes() const { return bytes; }
  bool Write(const std::string &path) const;

  static std::string Chunk(int type, int argument, const std::string &payload, int64_t declaredSize = -1);
  static std::string FramePayload(const std::vector<RW_Block> &blocks);

 private:
  std::string bytes;
  std::string body;  // chunks only (used as a packet's payload)
};

// Y, U, V of a colour (the player's conversion inverted, rounded).
RW_Cell2 RW_SolidCell(int r, int g, int b);
// A film of width x height with one solid-colour frame per entry (RGB triples),
// each frame with its own codebook, every 8 x 8 block one codebook cell.
std::string RW_SolidFrameFilm(int width, int height, const std::vector<std::vector<int>> &colours);
