// JPEG reading and writing over libjpeg-turbo: a reader that decodes a file
// image in memory into RGBA, and a writer that encodes RGBA into a caller's
// buffer through a fixed-capacity memory stream (a caller whose buffer was
// too small can tell and try a larger one). Failures store a text and return
// false; no error leaves these classes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct jpeg_decompress_struct;

// An output stream of encoded bytes.
class JpegOutputStream {
 public:
  virtual ~JpegOutputStream() = default;
  virtual bool Write(const void *bytes, int length) = 0;
};

// Writes into a caller's buffer; refuses (copying nothing) what does not fit.
class MemoryStream : public JpegOutputStream {
 public:
  MemoryStream(uint8_t *destination, int32_t capacity)
      : destination_(destination), capacity_(capacity) {}
  bool Write(const void *bytes, int length) override;
  int32_t Written() const { return written_; }
  bool Full() const { return full_; }  // a write was refused for want of room

 private:
  uint8_t *destination_;
  int32_t capacity_;
  int32_t written_ = 0;
  bool full_ = false;
};

class JpegReader {
 public:
  JpegReader() = default;
  ~JpegReader() { Reset(); }
  JpegReader(const JpegReader &) = delete;
  JpegReader &operator=(const JpegReader &) = delete;

  bool Open(const uint8_t *bytes, int size, uint32_t *width, uint32_t *height);
  // target holds width x height x 4 bytes; rows top first.
  bool Decode(uint8_t *target);
  const std::string &ErrorText() const { return error_; }
  void Reset();

 private:
  struct source_t;
  uint32_t width_ = 0, height_ = 0;
  bool grey_ = false;
  source_t *stream_ = nullptr;             // the source over the caller's bytes
  jpeg_decompress_struct *decoder_ = nullptr;
  std::string error_;
};

class JpegWriter {
 public:
  // The first guess at the encoded size; a busy picture can need more.
  static int OutputCapacity(int width, int height);
  // No picture of this size encodes to more bytes (every coefficient at its
  // longest code, every byte stuffed).
  static int64_t LargestOutput(int width, int height);
  // pixels: RGBA, bottom row first. Encodes three components with 4:2:0
  // chroma in one baseline pass into destination, which holds capacity
  // bytes (-1: OutputCapacity).
  bool Encode(int quality, const uint8_t *pixels, int width, int height, uint8_t *destination,
              int *size, int capacity = -1);
  const std::string &ErrorText() const { return error_; }
  // The last Encode failed because the destination was full.
  bool OutputFull() const { return outputFull_; }

 private:
  std::string error_;
  bool outputFull_ = false;
  std::vector<uint8_t> line_;
};
