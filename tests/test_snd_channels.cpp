// Channels, spatialisation and loops: replacement, reuse and stealing by
// table; volumes against the listener; loop merging; the range checks on
// what the game modules pass.
#include "support/cm_support.h"
#include "support/snd_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using sndtest::Register;

const vector3_t kIdentity[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const vector3_t kZero = {0, 0, 0};
const int kListener = 0;

class SoundChannels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sndtest::StartSound("dummy");
    sndtest::WriteWav("sound/c/a.wav", WW_Format(), WW_Sine(4000, 440, 22050, 8000));
    sndtest::WriteWav("sound/c/b.wav", WW_Format(), WW_Sine(4000, 660, 22050, 8000));
    a = Register("sound/c/a.wav");
    b = Register("sound/c/b.wav");
  }
  static void TearDownTestSuite() { S_Shutdown(); }
  void SetUp() override {
    ASSERT_GT(a, 0);
    S_ChannelSetup();
    S_ClearLoops();
    S_Respatialize(kListener, kZero, kIdentity);
    sndtest::SetClientState(SND_CLS_ACTIVE);
  }
  void TearDown() override { sndtest::SetClientState(SND_CLS_DISCONNECTED); }

  static sfxHandle_t a, b;
};
sfxHandle_t SoundChannels::a, SoundChannels::b;

// Channels playing the sound for the entity and channel.
int Playing(sfxHandle_t h, int ent, int chan) {
  int n = 0;
  for (const channel_t &ch : snd.channels) {
    n += ch.thesfx == &snd_sfx[h] && ch.entnum == ent && ch.entchannel == chan;
  }
  return n;
}

const vector3_t kAhead = {100, 0, 0};

TEST_F(SoundChannels, ReplacementFollowsTheFlagsOfBothSounds) {
  struct {
    int playing, incoming;
    bool stopped;
  } rows[] = {
      {0, 0, false},
      {SNDF_REPLACEABLE, 0, true},
      {SNDF_REPLACEABLE | SNDF_PROTECTED, 0, false},
      {SNDF_REPLACE_ON_REQUEST, 0, false},
      {SNDF_REPLACE_ON_REQUEST, SNDF_REQUEST_REPLACE, true},
      {SNDF_REPLACE_ON_REQUEST | SNDF_PROTECTED, SNDF_REQUEST_REPLACE, false},
      {SNDF_PROTECTED, SNDF_REPLACE_ALL, true},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(testing::Message() << r.playing << " <- " << r.incoming);
    S_ChannelSetup();
    S_StartSound(kAhead, 5, 2, a, r.playing, 127);
    S_StartSound(kAhead, 5, 2, b, r.incoming, 127);
    EXPECT_EQ(Playing(a, 5, 2), r.stopped ? 0 : 1);
    EXPECT_EQ(Playing(b, 5, 2), 1);
  }
}

TEST_F(SoundChannels, TheSameSoundReusesItsChannelExceptOnChannelZero) {
  S_StartSound(kAhead, 5, 2, a, 0, 127);
  S_StartSound(kAhead, 5, 2, a, 0, 100);
  EXPECT_EQ(Playing(a, 5, 2), 1);
  S_StartSound(kAhead, 5, 0, a, 0, 127);
  S_StartSound(kAhead, 5, 0, a, 0, 127);
  EXPECT_EQ(Playing(a, 5, 0), 2);
  S_StartSound(kAhead, 6, 2, a, SNDF_PROTECTED, 127);
  S_StartSound(kAhead, 6, 2, a, SNDF_PROTECTED, 127);
  EXPECT_EQ(Playing(a, 6, 2), 2);  // a protected sound is never reused
}

TEST_F(SoundChannels, StealingTakesTheEntitysOwnOldestThenOthersButSparesTheListenerAndChannelSeven) {
  // 95 channels can be taken from the free list; fill them with distinct
  // owners, oldest first: the listener, channel 7, entity 9, then others.
  S_StartSound(kAhead, kListener, 1, a, 0, 127);
  comtest::Advance(1);
  S_StartSound(kAhead, 20, 7, a, 0, 127);
  comtest::Advance(1);
  S_StartSound(kAhead, 9, 1, a, 0, 127);
  comtest::Advance(1);
  S_StartSound(kAhead, 9, 2, a, 0, 127);
  for (int i = 0; i < 91; i++) {
    comtest::Advance(1);
    S_StartSound(kAhead, 100 + i, 1, a, 0, 127);
  }
  ASSERT_EQ(Playing(a, 100 + 90, 1), 1);
  // Entity 9 starts another sound: its own oldest goes first.
  comtest::Advance(1);
  S_StartSound(kAhead, 9, 3, b, 0, 127);
  EXPECT_EQ(Playing(a, 9, 1), 0);
  EXPECT_EQ(Playing(a, 9, 2), 1);
  EXPECT_EQ(Playing(b, 9, 3), 1);
  // Another entity: the oldest that is neither the listener's nor on channel 7.
  comtest::Advance(1);
  S_StartSound(kAhead, 50, 1, b, 0, 127);
  EXPECT_EQ(Playing(a, kListener, 1), 1);
  EXPECT_EQ(Playing(a, 20, 7), 1);
  EXPECT_EQ(Playing(a, 9, 2), 0);
  EXPECT_EQ(Playing(b, 50, 1), 1);
}

TEST_F(SoundChannels, SpatialisationAgainstTheListener) {
  // Range 1250: full volume within 80 units, silent from 1330 on, linear in
  // between; the pan follows the listener's left axis.
  struct {
    vector3_t origin;
    int flags;
    int left, right;
  } rows[] = {
      {{50, 0, 0}, 0, 127, 127},
      {{100, 0, 0}, 0, 124, 124},
      {{0, 50, 0}, 0, 179, 0},  // straight to the left: sqrt(2) x master
      {{0, -50, 0}, 0, 0, 179},
      {{705, 0, 0}, 0, 63, 63},
      {{1330, 0, 0}, 0, 0, 0},
      {{0, 5000, 0}, 0, 0, 0},
      {{0, 5000, 0}, SNDF_FULL_VOLUME, 127, 127},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(testing::Message() << r.origin[0] << "," << r.origin[1] << " flags " << r.flags);
    S_ChannelSetup();
    S_StartSound(r.origin, 5, 1, a, r.flags, 127);
    const channel_t *ch = nullptr;
    for (const channel_t &c : snd.channels) {
      if (c.thesfx) ch = &c;
    }
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->leftvol, r.left);
    EXPECT_EQ(ch->rightvol, r.right);
  }
  // A listener turned to face +y hears a source at +y straight ahead.
  const vector3_t turned[3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  S_Respatialize(kListener, kZero, turned);
  int l, r;
  const vector3_t left = {0, 50, 0};
  S_Spatialize(left, 127, &l, &r, 1250, 0);
  EXPECT_EQ(l, 127);
  EXPECT_EQ(r, 127);
}

TEST_F(SoundChannels, TheListenersOwnSoundsPlayAtMasterVolumeFromTheNextUpdate) {
  const vector3_t far = {0, 900, 0};
  S_StartSound(far, kListener, 1, a, 0, 100);
  S_StartSound(far, 4, 1, a, 0, 100);
  S_RespatializeChannels();
  for (const channel_t &ch : snd.channels) {
    if (!ch.thesfx) continue;
    if (ch.entnum == kListener) {
      EXPECT_EQ(ch.leftvol, 100);
      EXPECT_EQ(ch.rightvol, 100);
    } else {
      EXPECT_LT(ch.rightvol, 10);
    }
  }
}

TEST_F(SoundChannels, LoopsMergeBySoundAndPhase) {
  S_ClearLoopingSounds();
  // Ten copies of one loop at the listener's left: one channel, summed and clamped.
  for (int i = 0; i < 10; i++) {
    const vector3_t at = {0, 40.0f + i, 0};
    S_AddLoopingSound(at, kZero, 0, a, 255, 0);
  }
  S_AddLoopSounds();
  ASSERT_EQ(snd.numLoopChannels, 1);
  EXPECT_EQ(snd.loopChannels[0].leftvol, 255);
  EXPECT_EQ(snd.loopChannels[0].rightvol, 0);

  // A single loop at the listener: 90 x 255 / 256 = 89 on both sides.
  S_ClearLoopingSounds();
  S_AddLoopingSound(kZero, kZero, 0, a, 255, 0);
  S_AddLoopSounds();
  ASSERT_EQ(snd.numLoopChannels, 1);
  EXPECT_EQ(snd.loopChannels[0].leftvol, 89);
  EXPECT_EQ(snd.loopChannels[0].rightvol, 89);

  // Different start offsets: two channels. A silent one: none.
  S_ClearLoopingSounds();
  S_AddLoopingSound(kZero, kZero, 0, a, 255, 0);
  S_AddLoopingSound(kZero, kZero, 0, a, 255, 100);
  const vector3_t far = {9000, 0, 0};
  S_AddLoopingSound(far, kZero, 0, b, 255, 0);
  S_AddLoopSounds();
  EXPECT_EQ(snd.numLoopChannels, 2);

  // Bit 0x10000 is full volume; not active while the client is not.
  S_ClearLoopingSounds();
  S_AddLoopingSound(kZero, kZero, 0, a, SND_LOOP_VOLUME_FULL, 0);
  EXPECT_EQ(snd.loopSounds[0].vol, 65535);
  sndtest::SetClientState(SND_CLS_DISCONNECTED);
  S_AddLoopingSound(kZero, kZero, 0, a, 255, 0);
  EXPECT_EQ(snd.numLoopSounds, 1);
}

TEST_F(SoundChannels, DopplerScalesMovingLoopsAndSurvivesASourceAtTheListener) {
  S_ClearLoopingSounds();
  // Squared distances 100 now and 44100 a velocity later: scale 4.41.
  const vector3_t at = {10, 0, 0}, away = {200, 0, 0};
  S_UpdateEntityPosition(kListener, kZero);
  S_AddLoopingSound(at, away, 0, a, 255, 0);
  EXPECT_EQ(snd.loopSounds[0].doppler, 1);
  EXPECT_FLOAT_EQ(snd.loopSounds[0].dopplerScale, 44100.0f / (100 * 100));
  // At the listener's own position there is no distance to divide by.
  S_AddLoopingSound(kZero, away, 0, a, 255, 0);
  EXPECT_EQ(snd.loopSounds[1].doppler, 0);
  EXPECT_FLOAT_EQ(snd.loopSounds[1].dopplerScale, 1.0f);
}

// A drop error disconnects the client; the next check starts active again.
std::string DropWhileActive(const std::function<void()> &fn) {
  std::string text = cmtest::DropMessage(fn);
  sndtest::SetClientState(SND_CLS_ACTIVE);
  return text;
}

TEST_F(SoundChannels, WhatModulesPassIsRangeChecked) {
  EXPECT_EQ(DropWhileActive([] { S_UpdateEntityPosition(1024, kZero); }),
            "S_UpdateEntityPosition: bad entitynum 1024");
  EXPECT_EQ(DropWhileActive([] { S_StartSound(nullptr, -1, 1, a, 0, 127); }),
            "S_StartSound: bad entitynum -1");
  EXPECT_EQ(DropWhileActive([] { S_AddLoopingSound(kZero, kZero, 0, 4000, 255, 0); }),
            "S_AddLoopingSound: handle 4000 out of range");
  EXPECT_EQ(comtest::CapturePrints([] { S_StartSound(kZero, 1, 1, -3, 0, 127); }),
            "^3S_StartSound: handle -3 out of range\n");
  EXPECT_EQ(comtest::CapturePrints([] { EXPECT_EQ(S_GetVoiceAmplitude(64), 0); }),
            "Error: S_GetVoiceAmplitude() called for a non-client\n");
  // Stream indexes outside 0..11 and a listener outside the entity table do nothing.
  const byte data[8] = {};
  S_RawSamples(2, 22050, 2, 2, data, 1, 1, 12);
  S_RawSamples(2, 22050, 2, 2, data, 1, 1, -1);
  S_FadeStreamingSound(0, 100, 99);
  S_FadeStreamingSound(0, 100, -1);
  S_SetRawEnd(12, 5);
  S_Respatialize(5000, kZero, kIdentity);
  S_ClearLoopingSounds();
  const vector3_t at = {10, 0, 0}, away = {200, 0, 0};
  S_AddLoopingSound(at, away, 0, a, 255, 0);
  EXPECT_EQ(snd.loopSounds[0].doppler, 0);
  // A stupendous volume saturates instead of overflowing.
  S_StartSound(kZero, 3, 1, a, 0, 0x7fffffff);
  S_Respatialize(kListener, kZero, kIdentity);
}

}  // namespace
