// The JPEG reader and writer over libjpeg-turbo. libjpeg reports fatal
// errors through a handler that must not return (its default one calls
// exit()): ours jumps back to the call that started the step.
#include "renderer/tr_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// Decodes JPEG data to RGBA rows and encodes RGBA pixels to JPEG in memory. JpegReader::Open reads
// the header and keeps the decoder alive, so that Decode can fill a buffer the caller has sized
// from the reported width and height. JpegWriter::Encode does its work in one call, passing bytes
// through a small buffer to a MemoryStream of fixed capacity. Any fatal libjpeg error, or a failed
// write, jumps through this struct back to the latest setjmp, so each entry point sets its own
// before calling the library. mgr must stay the first member, because the handler casts libjpeg's
// pointer back to the whole struct.
struct errorJump_t {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void Jpeg_ErrorExit(j_common_ptr info) {
  longjmp(reinterpret_cast<errorJump_t *>(info->err)->jump, 1);
}

// Corrupt-data warnings and trace messages are not printed.
void Jpeg_Silent(j_common_ptr) {}

// jpeg_std_error fills in the whole table, so the two replacements have to come after it.
void Jpeg_InstallErrors(errorJump_t *errors) {
  jpeg_std_error(&errors->mgr);
  errors->mgr.error_exit = Jpeg_ErrorExit;
  errors->mgr.output_message = Jpeg_Silent;
}

// The destination manager: encoded bytes are collected in a small buffer
// and handed to the stream when it fills and at the end.
enum { DEST_CHUNK = 4096 };

// mgr must stay first, because the callbacks cast info->dest back to this type.
struct destination_t {
  jpeg_destination_mgr mgr;
  JpegOutputStream *stream;
  JOCTET buffer[DEST_CHUNK];
};

void Jpeg_InitDestination(j_compress_ptr info) {
  destination_t *dest = reinterpret_cast<destination_t *>(info->dest);
  dest->mgr.next_output_byte = dest->buffer;
  dest->mgr.free_in_buffer = DEST_CHUNK;
}

// libjpeg calls this when the buffer is full, so all DEST_CHUNK bytes are written whatever
// free_in_buffer says. A refused write ends the encoding through the error jump.
boolean Jpeg_EmptyOutputBuffer(j_compress_ptr info) {
  destination_t *dest = reinterpret_cast<destination_t *>(info->dest);
  if (!dest->stream->Write(dest->buffer, DEST_CHUNK)) Jpeg_ErrorExit(reinterpret_cast<j_common_ptr>(info));
  Jpeg_InitDestination(info);
  return TRUE;
}

// Writes what is left at the end: with 1096 bytes free, the last 3000 go out.
void Jpeg_TermDestination(j_compress_ptr info) {
  destination_t *dest = reinterpret_cast<destination_t *>(info->dest);
  const int length = static_cast<int>(DEST_CHUNK - dest->mgr.free_in_buffer);
  if (length > 0 && !dest->stream->Write(dest->buffer, length)) {
    Jpeg_ErrorExit(reinterpret_cast<j_common_ptr>(info));
  }
}

}  // namespace

// Lives on the heap because the decoder keeps a pointer to its error manager from Open to Decode.
struct JpegReader::source_t {
  errorJump_t errors;
};

bool MemoryStream::Write(const void *bytes, int length) {
  if (length < 0) return false;
  // Compares by subtraction, since written_ + length could overflow. A block that doesn't fit is
  // refused whole, and full_ lets Encode tell this from other failures.
  if (capacity_ - written_ < length) {
    full_ = true;
    return false;
  }
  memcpy(destination_ + written_, bytes, static_cast<size_t>(length));
  written_ += length;
  return true;
}

// Can be called in any state. It also clears error_, so callers set their message after it.
void JpegReader::Reset() {
  width_ = height_ = 0;
  grey_ = false;
  if (decoder_) {
    jpeg_destroy_decompress(decoder_);
    delete decoder_;
    decoder_ = nullptr;
  }
  delete stream_;
  stream_ = nullptr;
  error_.clear();
}

// Reads only the header. jpeg_mem_src keeps the pointer without copying, so bytes must stay valid
// until Decode is done.
bool JpegReader::Open(const uint8_t *bytes, int size, uint32_t *width, uint32_t *height) {
  Reset();
  if (!bytes) {
    error_ = "Null source data.";
    return false;
  }
  if (size < 1) {
    error_ = "Zero or negative source size.";
    return false;
  }
  stream_ = new source_t();
  decoder_ = new jpeg_decompress_struct();
  Jpeg_InstallErrors(&stream_->errors);
  decoder_->err = &stream_->errors.mgr;
  // An error in the calls below lands here. The decoder was zeroed when created, so Reset can
  // destroy it even if jpeg_create_decompress failed halfway.
  if (setjmp(stream_->errors.jump)) {
    Reset();
    error_ = "Failed to open an image.";
    return false;
  }
  jpeg_create_decompress(decoder_);
  jpeg_mem_src(decoder_, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(decoder_, TRUE);
  if (decoder_->num_components == 1) {
    grey_ = true;
  } else if (decoder_->num_components != 3) {
    Reset();
    error_ = "Unsupported color space.";
    return false;
  }
  width_ = decoder_->image_width;
  height_ = decoder_->image_height;
  *width = width_;
  *height = height_;
  return true;
}

// Needs a successful Open and a target of width * height * 4 bytes. On failure the target may hold
// part of the picture.
bool JpegReader::Decode(uint8_t *target) {
  if (!target) {
    error_ = "Null target buffer.";
    return false;
  }
  if (!decoder_) {
    error_ = "Decoder not initialized.";
    return false;
  }
  // Changed after setjmp and read after a jump, so it must be volatile to keep its latest value.
  const char *volatile failure = "Failed to start decoding.";
  // Open has returned, so its jump point is dead and a new one is needed here.
  if (setjmp(stream_->errors.jump)) {
    error_ = failure;
    return false;
  }
  decoder_->out_color_space = grey_ ? JCS_GRAYSCALE : JCS_EXT_RGBA;
  jpeg_start_decompress(decoder_);
  failure = "Failed to decode a scanline.";
  const size_t rowBytes = static_cast<size_t>(width_) * 4;
  for (uint32_t y = 0; y < height_; y++) {
    uint8_t *out = target + y * rowBytes;
    JSAMPROW row = out;  // a grey row fits in the front of its RGBA row
    if (jpeg_read_scanlines(decoder_, &row, 1) != 1) {
      error_ = failure;
      return false;
    }
    if (grey_) {
      // Widens grey to RGBA in place from the right, so no grey byte is overwritten before it is
      // read: with width 3, pixel 2 fills bytes 8 to 11 first. Going from the left, pixel 0 would
      // destroy bytes 1 and 2.
      for (uint32_t x = width_; x-- > 0;) {
        const uint8_t v = out[x];
        out[x * 4 + 0] = out[x * 4 + 1] = out[x * 4 + 2] = v;
        out[x * 4 + 3] = 255;
      }
    }
  }
  return true;
}

// Allows one byte per pixel, at least 2048 and at most the largest int: 640 x 480 gives 307200,
// and 16 x 16 gives 2048.
int JpegWriter::OutputCapacity(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const int64_t area = static_cast<int64_t>(width) * height;
  if (area > 0x7FFFFFFF) return 0x7FFFFFFF;
  return area > 2048 ? static_cast<int>(area) : 2048;
}

// For 640 x 480 there are 40 * 30 = 1200 units of 2496 bytes, which with the 2048 added makes
// 2997248.
int64_t JpegWriter::LargestOutput(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // 4:2:0: four luma and two chroma blocks per 16 x 16 unit; a block is at
  // most a 22-bit DC and 63 AC codes of 26 bits (208 bytes), doubled when
  // every byte is an 0xFF that takes a stuffed zero; tables and headers fit
  // in the 2048 bytes added.
  const int64_t units = ((static_cast<int64_t>(width) + 15) / 16) * ((static_cast<int64_t>(height) + 15) / 16);
  return units * 6 * 208 * 2 + 2048;
}

// Takes four bytes per pixel and drops the fourth. A negative capacity means that of
// OutputCapacity. An empty picture succeeds without writing anything, *size included.
bool JpegWriter::Encode(int quality, const uint8_t *pixels, int width, int height,
                        uint8_t *destination, int *size, int capacity) {
  outputFull_ = false;
  if (quality < 1 || quality > 100) {
    error_ = "Quality value out of range.";
    return false;
  }
  if (!pixels) {
    error_ = "Null source data.";
    return false;
  }
  if (width < 0) {
    error_ = "Negative width.";
    return false;
  }
  if (height < 0) {
    error_ = "Negative height.";
    return false;
  }
  if (!destination) {
    error_ = "Null destination data.";
    return false;
  }
  if (width == 0 || height == 0) return true;

  MemoryStream stream(destination, capacity < 0 ? OutputCapacity(width, height) : capacity);
  line_.resize(static_cast<size_t>(width) * 3);
  jpeg_compress_struct info;
  // If jpeg_create_compress itself fails, the jump still calls jpeg_destroy_compress, which needs
  // zeroed fields to know that nothing was allocated.
  memset(&info, 0, sizeof(info));
  errorJump_t errors;
  Jpeg_InstallErrors(&errors);
  info.err = &errors.mgr;
  destination_t dest;
  dest.stream = &stream;
  dest.mgr.init_destination = Jpeg_InitDestination;
  dest.mgr.empty_output_buffer = Jpeg_EmptyOutputBuffer;
  dest.mgr.term_destination = Jpeg_TermDestination;
  const char *volatile failure = "Failed to initialize an encoder.";
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    error_ = failure;
    outputFull_ = stream.Full();
    return false;
  }
  jpeg_create_compress(&info);
  info.dest = &dest.mgr;
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Relies on in_color_space being set already, and overwrites the sampling factors, so those are
  // set afterwards.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.comp_info[0].h_samp_factor = 2;  // 4:2:0
  info.comp_info[0].v_samp_factor = 2;
  info.optimize_coding = FALSE;
  jpeg_start_compress(&info, TRUE);
  failure = "Failed to process a scanline.";
  uint8_t *line = line_.data();
  // Rows go out from last to first, so the source holds its bottom row first.
  for (int y = height - 1; y >= 0; y--) {
    const uint8_t *src = pixels + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; x++) memcpy(line + x * 3, src + x * 4, 3);
    JSAMPROW row = line;
    jpeg_write_scanlines(&info, &row, 1);
  }
  failure = "Failed to finish a pass.";
  // Flushes the rest through Jpeg_TermDestination, so Written() is complete only after this call.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  *size = stream.Written();
  return true;
}
