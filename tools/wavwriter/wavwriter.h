// WAV writer: RIFF WAVE files of PCM samples, with every header field open to
// override so tests can make malformed files, and small synthesisers for the
// sample content (tones, noise bursts, envelopes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WW_Format {
  int formatTag = 1;
  int channels = 1;
  int rate = 22050;
  int bits = 16;
  int fmtBytes = 16;                   // 18 adds an extension-size field
  int64_t declaredDataBytes = -1;      // -1: the real data length
  std::vector<std::string> chunksBeforeData;  // identifiers of 4-byte filler chunks between fmt and data
  // Not empty: a "LIST" chunk of kind "INFO" with this text as its software
  // name ("ISFT", as common encoders write it) before data; odd lengths padded.
  std::string listSoftware;
};

// Interleaved samples in [-32768, 32767]; 8-bit files store them as unsigned bytes.
std::string WW_Build(const WW_Format &format, const std::vector<int> &samples);
bool WW_Write(const std::string &path, const WW_Format &format, const std::vector<int> &samples);

// count samples of a sine of frequency hz at rate, amplitude in 16-bit units.
std::vector<int> WW_Sine(int count, double hz, int rate, double amplitude);
// Deterministic white noise (a fixed linear congruential generator).
std::vector<int> WW_Noise(int count, double amplitude, uint32_t seed);
// Multiplies by a linear attack of attack samples and an exponential decay to the end.
void WW_Envelope(std::vector<int> &samples, int attack, double decayPerSample);
// Interleaves two mono signals into stereo.
std::vector<int> WW_Stereo(const std::vector<int> &left, const std::vector<int> &right);
