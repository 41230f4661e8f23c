/*
 * Makes lists of samples and serialises them as a little-endian RIFF file. The generators return
 * one channel of plain ints, WW_Envelope reshapes such a list in place, WW_Stereo interleaves two,
 * and WW_Build turns the result into the bytes that WW_Write puts on disk. No state is kept
 * between calls, so a seed gives the same noise each time.
 */
#include "tools/wavwriter/wavwriter.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

void Put16(std::string &out, int v) {
  out.push_back((char)(v & 0xff));
  out.push_back((char)((v >> 8) & 0xff));
}

void Put32(std::string &out, int64_t v) {
  for (int i = 0; i < 4; i++) out.push_back((char)((v >> (8 * i)) & 0xff));
}

int Clamp16(double v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : (int)lround(v); }

}  // namespace

std::string WW_Build(const WW_Format &f, const std::vector<int> &samples) {
  std::string data;
  for (int s : samples) {
    int v = s > 32767 ? 32767 : s < -32768 ? -32768 : s;
    if (f.bits == 8) {
      // The shift gives -128 to 127 and the offset makes that unsigned, so silence is 128.
      data.push_back((char)((v >> 8) + 128));
    } else {
      Put16(data, v);
    }
  }
  std::string body = "WAVE";
  body += "fmt ";
  Put32(body, f.fmtBytes);
  int frame = f.channels * (f.bits / 8);
  Put16(body, f.formatTag);
  Put16(body, f.channels);
  Put32(body, f.rate);
  Put32(body, (int64_t)f.rate * frame);
  Put16(body, frame);
  Put16(body, f.bits);
  for (int i = 16; i < f.fmtBytes; i++) body.push_back(0);
  for (const std::string &id : f.chunksBeforeData) {
    body += id.substr(0, 4);
    Put32(body, 4);
    body.append(4, '\0');
  }
  if (!f.listSoftware.empty()) {
    std::string text = f.listSoftware + '\0';
    std::string info = "INFOISFT";
    Put32(info, (int64_t)text.size());
    info += text;
    // The padding byte is left out of the ISFT size but counted in the LIST size: the text abcd
    // gives 5 and 18.
    if (text.size() & 1) info.push_back(0);
    body += "LIST";
    Put32(body, (int64_t)info.size());
    body += info;
  }
  body += "data";
  Put32(body, f.declaredDataBytes >= 0 ? f.declaredDataBytes : (int64_t)data.size());
  body += data;
  if (data.size() & 1) body.push_back(0);
  std::string out = "RIFF";
  // The size leaves out the RIFF tag and itself, eight bytes in all.
  Put32(out, (int64_t)body.size());
  return out + body;
}

bool WW_Write(const std::string &path, const WW_Format &format, const std::vector<int> &samples) {
  std::filesystem::path p(path);
  // A folder that cannot be created throws, whereas a file that cannot be opened returns false.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::string bytes = WW_Build(format, samples);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  return (bool)out;
}

std::vector<int> WW_Sine(int count, double hz, int rate, double amplitude) {
  std::vector<int> out(count);
  for (int i = 0; i < count; i++) out[i] = Clamp16(amplitude * sin(2 * M_PI * hz * i / rate));
  return out;
}

std::vector<int> WW_Noise(int count, double amplitude, uint32_t seed) {
  std::vector<int> out(count);
  uint32_t x = seed;
  for (int i = 0; i < count; i++) {
    x = x * 1664525u + 1013904223u;
    // The top 24 bits scale to a range from -1 to just under 1; the low bits of such a generator
    // repeat too soon to be useful.
    out[i] = Clamp16(amplitude * ((double)(x >> 8) / 8388608.0 - 1.0));
  }
  return out;
}

void WW_Envelope(std::vector<int> &samples, int attack, double decayPerSample) {
  double gain = 1.0;
  for (size_t i = 0; i < samples.size(); i++) {
    // Decay starts once the attack is over: an attack of 4 gives gains 0, 0.25, 0.5, 0.75, 1, then
    // the decay factor. An attack of 0 never reaches the division.
    double g = (int)i < attack ? (double)i / attack : gain;
    if ((int)i >= attack) gain *= decayPerSample;
    samples[i] = Clamp16(samples[i] * g);
  }
}

std::vector<int> WW_Stereo(const std::vector<int> &left, const std::vector<int> &right) {
  std::vector<int> out;
  size_t n = left.size() < right.size() ? left.size() : right.size();
  out.reserve(n * 2);
  for (size_t i = 0; i < n; i++) {
    out.push_back(left[i]);
    out.push_back(right[i]);
  }
  return out;
}
