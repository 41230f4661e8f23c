// The mixer's paint step against a model of the saturating mix (every add
// clamped to 32 bits, streams, then channels, then loop channels), over
// random source sets whose volumes put the sum around the 32-bit limit; and
// a tone painted from its compressed and its plain registration.
#include "support/snd_support.h"

#include "core/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

using sndtest::Register;

const int kFrames = 4096;  // one paint block
const int kStart = 8192;   // painted time of the block

class SoundMix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sndtest::StartSound("dummy"); }
  static void TearDownTestSuite() { S_Shutdown(); }
  void SetUp() override { Clear(); }
  void TearDown() override {
    Clear();
    Cvar_Set2("s_volume", "0.8", 1);
  }
  static void Clear() {
    S_ChannelSetup();
    S_ClearLoops();
    memset(snd.rawEnd, 0, sizeof(snd.rawEnd));
    snd.volCurrent = 1;
  }
};

// The samples a sound holds, through its kind's decoder.
std::vector<int> Decoded(const sfx_t *sfx) {
  std::vector<int> out;
  std::vector<short> buf(SND_ADPCM_SAMPLES);
  for (const sndChunk_t *c = sfx->soundData; c && (int)out.size() < sfx->soundLength; c = c->next) {
    if (sfx->soundCompressionMethod == SND_KIND_ADPCM) {
      S_AdpcmDecodeChunk(c, buf.data());
      out.insert(out.end(), buf.begin(), buf.end());
    } else {
      out.insert(out.end(), c->sndChunk, c->sndChunk + SND_CHUNK_SAMPLES);
    }
  }
  out.resize(sfx->soundLength);
  return out;
}

// Sounds held in memory without a file: plain or through the coder.
sfx_t *MakeSound(const char *name, const std::vector<short> &samples, int kind) {
  sfx_t *sfx = S_FindName(name);
  SND_FreeSoundChunks(sfx);
  sfx->soundLength = (int)samples.size();
  if (kind == SND_KIND_ADPCM) {
    S_AdpcmEncodeSound(sfx, samples.data());
  } else {
    S_ResampleSound(sfx, dma.speed, 2, (const byte *)samples.data());
  }
  sfx->soundCompressionMethod = kind;
  sfx->inMemory = 1;
  return sfx;
}

int32_t Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }

struct model_t {
  std::vector<int64_t> left, right;  // 32-bit saturating sums, and the exact sums beside them
  std::vector<int64_t> exactLeft, exactRight;
  model_t() : left(kFrames), right(kFrames), exactLeft(kFrames), exactRight(kFrames) {}
  void Add(int i, int64_t l, int64_t r) {
    left[i] = Saturate(left[i] + l);
    right[i] = Saturate(right[i] + r);
    exactLeft[i] += l;
    exactRight[i] += r;
  }
};

TEST_F(SoundMix, PaintedSamplesEqualTheSaturatingSumOverRandomSetsAtTheLimit) {
  std::mt19937 rng(42);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Samples mostly at full scale, some sounds held at one end, so sums run
  // into the limits and come back from them.
  auto loud = [&](int n, int held) {
    std::vector<short> s(n);
    for (short &v : s) {
      int r = pick(0, 9);
      v = (short)(held ? held : r < 4 ? 32767 : r < 8 ? -32768 : pick(-32768, 32767));
    }
    return s;
  };
  std::vector<sfx_t *> sounds;
  std::vector<std::vector<int>> samples;
  std::vector<int> mixed, high, low;  // sounds of random samples, held at +32767, held at -32768
  for (int i = 0; i < 24; i++) {
    int held = i % 6 == 1 ? 32767 : i % 6 == 4 ? -32768 : 0;
    int length = i % 3 == 0 && !held ? pick(300, 5000) : pick(kStart + kFrames, 2 * (kStart + kFrames));
    sounds.push_back(
        MakeSound(va("sound/mix/%d.wav", i), loud(length, held), i % 4 == 3 ? SND_KIND_ADPCM : SND_KIND_16BIT));
    samples.push_back(Decoded(sounds.back()));
    (held > 0 ? high : held < 0 ? low : mixed).push_back(i);
  }
  auto any = [&](const std::vector<int> &from) { return sounds[from[pick(0, (int)from.size() - 1)]]; };
  Cvar_Set2("s_volume", "1", 1);
  const int64_t effects = S_EffectsVolume();
  ASSERT_EQ(effects, 256);
  // The fraction of 2^31 - 1 the sources' largest contributions sum to.
  const double fills[] = {0.5, 0.98, 0.9999, 1.0, 1.0001, 1.02, 1.5, 8.0};
  int saturatedSets = 0;
  for (int n = 0; n < 72; n++) {
    double fill = fills[n % 8];
    // Random sounds; every source high; high sources, then low loop channels.
    int mode = n / 8 % 3;
    Clear();
    snd.paintedtime = kStart;
    // Sources with random weights, scaled so their peaks sum to fill x 2^31.
    struct source_t {
      int kind;  // 0 stream, 1 channel, 2 loop channel
      int index;
      double wl, wr;
    };
    // Loop channels keep side volumes up to 255 (as the loop merge clamps
    // them); streams and channels are scaled to fill the rest, rounded up
    // above the limit and down below it. Held sounds paint both sides alike.
    std::vector<source_t> set;
    auto weight = [&](int hi) { return (double)pick(1, hi); };
    int loops = pick(0, SND_MAX_LOOP_CHANNELS);
    double loopPeaks = 0;
    for (int i = 0; i < loops; i++) {
      double l = weight(255), r = mode ? l : weight(255);
      set.push_back({2, i, l, r});
      loopPeaks += 128.0 * effects * std::max(l, r);
    }
    for (int i = 0; i < SND_MAX_STREAMS; i++) {
      double l = weight(100);
      if (pick(0, 2) == 0) set.push_back({0, i, l, mode ? l : weight(100)});
    }
    for (int i = 0; i < SND_MAX_CHANNELS; i++) {
      double l = weight(100);
      if (pick(0, 1) == 0) set.push_back({1, i, l, mode ? l : weight(100)});
    }
    double total = 0;
    for (const source_t &s : set) {
      if (s.kind != 2) total += (s.kind == 0 ? 32768.0 : 128.0 * effects) * std::max(s.wl, s.wr);
    }
    double scale = (fill * INT32_MAX - loopPeaks) / total;
    auto round = [fill](double v) { return std::max(1, (int)(fill > 1 ? ceil(v) : floor(v))); };
    snd.numLoopChannels = loops;
    for (const source_t &s : set) {
      int l = s.kind == 2 ? (int)s.wl : round(s.wl * scale), r = s.kind == 2 ? (int)s.wr : round(s.wr * scale);
      if (s.kind == 0) {
        for (int t = 0; t < SND_RAW_SAMPLES; t++) {
          int left = mode || pick(0, 1) ? 32767 * 256 : -32768 * 256;
          snd.rawSamples[s.index][t] = {left, mode ? 32767 * 256 : pick(-8388608, 8388607)};
        }
        snd.rawEnd[s.index] = kStart + pick(1, kFrames + 100);
        snd.rawLeftVol[s.index] = std::min(l, 65536);
        snd.rawRightVol[s.index] = std::min(r, 65536);
      } else {
        channel_t &ch = s.kind == 1 ? snd.channels[s.index] : snd.loopChannels[s.index];
        ch.thesfx = mode == 0 ? sounds[pick(0, (int)sounds.size() - 1)] : mode == 2 && s.kind == 2 ? any(low) : any(high);
        ch.leftvol = l;
        ch.rightvol = r;
        ch.startSample = s.kind == 1 ? kStart - pick(0, 3000) : pick(0, 5000);
        ch.entchannel = 1;
      }
    }
    // The model, source by source in the mixer's order.
    model_t m;
    for (int i = 0; i < SND_MAX_STREAMS; i++) {
      for (int t = kStart; t < std::min(kStart + kFrames, snd.rawEnd[i]); t++) {
        const sndPaintPair_t &p = snd.rawSamples[i][t & (SND_RAW_SAMPLES - 1)];
        m.Add(t - kStart, p.left * (int64_t)snd.rawLeftVol[i] >> 8, p.right * (int64_t)snd.rawRightVol[i] >> 8);
      }
    }
    auto paint = [&](const channel_t &ch, bool loop) {
      const std::vector<int> &s = samples[std::find(sounds.begin(), sounds.end(), ch.thesfx) - sounds.begin()];
      int64_t lv = ch.leftvol * effects, rv = ch.rightvol * effects;
      for (int i = 0; i < kFrames; i++) {
        int64_t at = loop ? (kStart + i) % (int64_t)s.size() : kStart + i - ch.startSample;
        if (at >= (int64_t)s.size()) break;
        m.Add(i, s[at] * lv >> 8, s[at] * rv >> 8);
      }
    };
    for (const channel_t &ch : snd.channels) {
      if (ch.thesfx) paint(ch, false);
    }
    for (int i = 0; i < loops; i++) paint(snd.loopChannels[i], true);

    S_PaintChannels(kStart + kFrames);
    bool saturated = false;
    for (int i = 0; i < kFrames; i++) {
      ASSERT_EQ(snd_paintbuffer[i].left, m.left[i]) << "fill " << fill << " set " << n << " frame " << i;
      ASSERT_EQ(snd_paintbuffer[i].right, m.right[i]) << "fill " << fill << " set " << n << " frame " << i;
      saturated |= m.left[i] != m.exactLeft[i] || m.right[i] != m.exactRight[i];
    }
    saturatedSets += saturated;
  }
  // The sets of held sounds above the limit do reach it.
  EXPECT_GE(saturatedSets, 16);
}

TEST_F(SoundMix, ACompressedTonePaintsWithinTheCodersErrorOfThePlainOne) {
  // One second of 440 Hz at amplitude 8000 with a 20 ms attack, at the device rate.
  std::vector<int> tone = WW_Sine(dma.speed, 440, dma.speed, 8000);
  WW_Envelope(tone, dma.speed / 50, 1.0);
  sndtest::WriteWav("sound/mix/tone.wav", WW_Format(), tone);
  sfxHandle_t plain = Register("sound/mix/tone.wav");
  sndtest::WriteWav("sound/mix/tone_c.wav", WW_Format(), tone);
  sfxHandle_t packed = Register("sound/mix/tone_c.wav", nullptr, 1);
  ASSERT_GT(plain, 0);
  ASSERT_GT(packed, 0);
  ASSERT_EQ(snd_sfx[packed].soundCompressionMethod, SND_KIND_ADPCM);
  ASSERT_EQ(snd_sfx[packed].soundLength, snd_sfx[plain].soundLength);

  // The coder's error on this tone: at most 160 (2% of the amplitude), so
  // the painted outputs differ by at most 160 x volume / 256.
  std::vector<int> decoded = Decoded(&snd_sfx[packed]);
  int worst = 0;
  for (size_t i = 0; i < tone.size(); i++) worst = std::max(worst, std::abs(decoded[i] - tone[i]));
  EXPECT_LE(worst, 160);
  EXPECT_GT(worst, 0);

  const int volume = 200;
  const int64_t effects = S_EffectsVolume();
  auto paintFrom = [&](sfxHandle_t h, int start) {
    Clear();
    channel_t &ch = snd.channels[0];
    ch.thesfx = &snd_sfx[h];
    ch.leftvol = ch.rightvol = volume;
    ch.startSample = start;
    ch.entchannel = 1;
    snd.paintedtime = start + 3000;  // the block crosses a chunk of both kinds
    S_PaintChannels(snd.paintedtime + kFrames);
    return std::vector<sndPaintPair_t>(snd_paintbuffer, snd_paintbuffer + kFrames);
  };
  std::vector<sndPaintPair_t> a = paintFrom(plain, 100), b = paintFrom(packed, 100);
  const int64_t bound = 160 * volume * effects / 256 + 1;
  int64_t largest = 0;
  for (int i = 0; i < kFrames; i++) {
    ASSERT_LE(std::abs((int64_t)a[i].left - b[i].left), bound) << i;
    EXPECT_EQ(b[i].left, b[i].right);
    largest = std::max(largest, std::abs((int64_t)a[i].left));
  }
  EXPECT_GT(largest, 7000 * volume * effects / 256);  // the tone itself is there
}

}  // namespace
