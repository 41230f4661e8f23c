// wavsynth: writes the sample content's sounds into a folder.
//   wavsynth <folder>
// Footsteps (noise bursts), a jump (a rising chirp), the mover's looping hum
// (whole periods, so the loop has no click) and a short stereo music loop.
#include "tools/wavwriter/wavwriter.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

const int kRate = 22050;

std::vector<int> Footstep(uint32_t seed) {
  std::vector<int> s = WW_Noise(kRate / 8, 12000, seed);
  WW_Envelope(s, 40, 0.9985);
  return s;
}

std::vector<int> Jump() {
  std::vector<int> s(kRate / 4);
  double phase = 0;
  for (size_t i = 0; i < s.size(); i++) {
    double hz = 220 + 660.0 * i / s.size();
    phase += 2 * M_PI * hz / kRate;
    s[i] = (int)(10000 * sin(phase));
  }
  WW_Envelope(s, 200, 0.9998);
  return s;
}

// 110 Hz and 220 Hz over exactly one second: both have whole periods.
std::vector<int> Hum() {
  std::vector<int> a = WW_Sine(kRate, 110, kRate, 6000), b = WW_Sine(kRate, 220, kRate, 2500);
  for (size_t i = 0; i < a.size(); i++) a[i] += b[i];
  return a;
}

// Four bars of a minor arpeggio, the bass on the left, the melody on the right.
std::vector<int> Music() {
  const double notes[] = {220.0, 261.63, 329.63, 261.63, 196.0, 246.94, 293.66, 246.94};
  const int noteLen = kRate / 4;
  std::vector<int> left, right;
  for (int bar = 0; bar < 4; bar++) {
    for (double hz : notes) {
      std::vector<int> mel = WW_Sine(noteLen, hz * 2, kRate, 7000);
      WW_Envelope(mel, 100, 0.99985);
      std::vector<int> bass = WW_Sine(noteLen, hz / 2, kRate, 5000);
      right.insert(right.end(), mel.begin(), mel.end());
      left.insert(left.end(), bass.begin(), bass.end());
    }
  }
  return WW_Stereo(left, right);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: wavsynth <folder>\n");
    return 2;
  }
  std::string dir = argv[1];
  WW_Format mono;
  WW_Format stereo;
  stereo.channels = 2;
  bool ok = WW_Write(dir + "/sound/player/step1.wav", mono, Footstep(1)) &&
            WW_Write(dir + "/sound/player/step2.wav", mono, Footstep(2)) &&
            WW_Write(dir + "/sound/player/jump1.wav", mono, Jump()) &&
            WW_Write(dir + "/sound/movers/hum.wav", mono, Hum()) &&
            WW_Write(dir + "/music/theme.wav", stereo, Music());
  if (!ok) {
    fprintf(stderr, "wavsynth: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
