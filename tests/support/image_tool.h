// Test images made and read back by an independent tool (ImageMagick's
// convert; /usr/bin/convert, not the sandbox wrapper in /usr/local/bin).
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "temp_install.h"

namespace imagetool {

// Runs convert with the arguments (already quoted where needed); true on 0.
inline bool Convert(const std::string &args) {
  return std::system(("/usr/bin/convert " + args + " 2>/dev/null").c_str()) == 0;
}

// Pixels of size w x h, RGBA, rows top first: a gradient with some
// transparency, so that every channel varies.
inline std::string Pattern(int w, int h) {
  std::string px;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      px += static_cast<char>((x * 255) / (w > 1 ? w - 1 : 1));
      px += static_cast<char>((y * 255) / (h > 1 ? h - 1 : 1));
      px += static_cast<char>((x * y * 7) & 255);
      px += static_cast<char>((x + y) % 5 ? 255 : 128);
    }
  }
  return px;
}

// Writes rgba (w x h) to dir/name through convert with the options; returns
// the file's bytes, or "" on failure.
inline std::string Make(const std::string &dir, const std::string &rgba, int w, int h,
                        const std::string &options, const std::string &out) {
  const std::string raw = dir + "/source.rgba";
  WriteTextFile(raw, rgba);
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  const std::size_t colon = out.find(':');  // an explicit format: "BMP3:name.bmp"
  const std::string format = colon == std::string::npos ? "" : out.substr(0, colon + 1);
  const std::string file = colon == std::string::npos ? out : out.substr(colon + 1);
  if (!Convert("-size " + size + " -depth 8 rgba:'" + raw + "' " + options + " '" + format + dir +
               "/" + file + "'")) {
    return "";
  }
  return ReadTextFile(dir + "/" + file);
}

// What convert reads from the file: RGBA, rows top first (after the
// orientation the file states).
inline std::string ReadBack(const std::string &dir, const std::string &file) {
  const std::string raw = dir + "/readback.rgba";
  if (!Convert("'" + dir + "/" + file + "' -auto-orient -depth 8 rgba:'" + raw + "'")) return "";
  return ReadTextFile(raw);
}

}  // namespace imagetool
