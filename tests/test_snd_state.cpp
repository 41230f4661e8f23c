// The sound system's state: start-up and shutdown with their commands, the
// clear protocol, the master fade, the play command and the device's rate.
#include "support/snd_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using sndtest::Register;

// All tests share one running sound system, so a test that shuts it down has to start it again
// before it ends. TearDown puts the client state back to disconnected after each test, whatever
// the test set.
class SoundState : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sndtest::StartSound("dummy"); }
  static void TearDownTestSuite() { S_Shutdown(); }
  void TearDown() override { sndtest::SetClientState(SND_CLS_DISCONNECTED); }
};

TEST_F(SoundState, RestartRegistersTheCommandsOnceAndShutdownRemovesThem) {
  std::string text = comtest::CapturePrints([] {
    S_Shutdown();
    Cmd_ExecuteString("s_info");
  });
  EXPECT_NE(text.find("Unknown command"), std::string::npos) << text;
  // The middle shutdown is the point: had it left a command registered, the second S_Init would
  // print "already defined".
  text = comtest::CapturePrints([] {
    S_Init();
    S_Shutdown();
    S_Init();
  });
  EXPECT_EQ(text.find("already defined"), std::string::npos) << text;
  EXPECT_NE(text.find("\n------- sound initialization -------\n"), std::string::npos);
  EXPECT_NE(text.find("----- Sound Info -----\nsound system is muted\n    1 stereo\n32768 samples\n"
                      "   16 samplebits\n    1 submission_chunk\n22050 speed\nNo background file.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(snd.muted, 1);
  // Initialisation leaves the system muted, as the info text above shows; beginning registration
  // lifts that and loads the default sound.
  comtest::CapturePrints([] { S_BeginRegistration(); });
  EXPECT_EQ(snd.muted, 0);
  // The default sits in slot 0, which is why a failed registration, returning 0, still names a
  // playable sound.
  EXPECT_EQ(snd_sfx[0].soundLength, 8);
  EXPECT_STREQ(snd_sfx[0].soundName, "***DEFAULT***");
}

TEST_F(SoundState, WithoutInitSoundNothingStarts) {
  std::string text = comtest::CapturePrints([] {
    S_Shutdown();
    // Set between shutdown and start, because S_Init decides by this value whether to start.
    Cvar_Set2("s_initsound", "0", 1);
    S_Init();
  });
  EXPECT_NE(text.find("not initializing.\n------------------------------------\n"), std::string::npos);
  EXPECT_EQ(snd.started, 0);
  EXPECT_EQ(Register("sound/x.wav"), 0);
  // Put back before the restart, which would otherwise start nothing for the tests that follow.
  Cvar_Set2("s_initsound", "1", 1);
  sndtest::StartSound("dummy");
  EXPECT_EQ(snd.started, 1);
}

TEST_F(SoundState, AnUnsupportedRateFallsBackTo22050) {
  std::string text;
  sndtest::StartSound("dummy", {{"s_khz", "16"}});
  // StartSound has applied the setting, but its output is not captured here, so a second start
  // under the same setting provides the text.
  text = comtest::CapturePrints([] {
    S_Shutdown();
    S_Init();
  });
  EXPECT_NE(text.find("^3...unsupported value of sampling rate: s_khz = 16\n"
                      "^3...set default sampling rate to 22050 Hz\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(dma.speed, 22050);
  sndtest::StartSound("dummy", {{"s_khz", "44"}});
  EXPECT_EQ(dma.speed, 44100);
  // The buffer size does not follow the rate: 32768 samples at 44100 as at 22050.
  EXPECT_EQ(dma.samples, 32768);
  sndtest::StartSound("dummy", {{"s_khz", "22"}});
  S_Shutdown();
  // With the device closed, the position reads 0.
  EXPECT_EQ(SNDDMA_GetDMAPos(), 0);
  sndtest::StartSound("dummy");
}

TEST_F(SoundState, AClearIsRepeatedOnceAtTheNextUpdateInsteadOfAMix) {
  // Both flags are set by hand so that the result does not depend on what earlier tests mixed.
  snd.mixedSinceClear = 0;
  snd.pendingClear = 0;
  S_StopAllSounds();  // nothing mixed since the last clear: no clear
  EXPECT_EQ(snd.pendingClear, 0);
  snd.mixedSinceClear = 1;
  S_StopAllSounds();
  EXPECT_EQ(snd.mixedSinceClear, 1);  // the update after the clear fed the streams
  EXPECT_EQ(snd.pendingClear, 0);     // and cleared again in place of mixing

  snd.mixedSinceClear = 1;
  // Called directly, the clear can be seen while still pending; S_StopAllSounds has already run
  // the update by the time it returns.
  S_ClearSoundBuffer(1);
  EXPECT_EQ(snd.pendingClear, 3);
  // Mixing would advance paintedtime, so its old value is kept for the comparison.
  int painted = snd.paintedtime;
  S_UpdateChannels();
  EXPECT_EQ(snd.pendingClear, 0);
  EXPECT_EQ(snd.paintedtime, painted);  // no mix
}

TEST_F(SoundState, TheMasterFadeDrivesTheEffectsVolume) {
  // A fade of 0 ms takes effect at once, with no update in between.
  S_FadeAllSounds(0, 0, 0);
  EXPECT_EQ(S_EffectsVolume(), 0);
  S_FadeAllSounds(1, 0, 0);
  // 0.8 x 256 is 204.8, truncated to 204.
  EXPECT_EQ(S_EffectsVolume(), (int)(0.8f * 256));
  // Over 1000 ms: half way after 11025 frames.
  S_FadeAllSounds(0, 1000, 0);
  // 1000 ms at 22050 Hz are 22050 frames, so the end lies that far past the current sound time.
  EXPECT_EQ(snd.volEndTime, snd.soundtime + 22050);
  S_FadeAllSounds(1, 0, 0);
  EXPECT_EQ(S_GetCurrentSoundTime(), snd.soundtime + 22050);
  // A wild volume cannot overflow the painter.
  Cvar_Set2("s_volume", "1e30", 1);
  EXPECT_EQ(S_EffectsVolume(), 65536);
  // The volume is truncated before the fade scales it: 0.3 gives 76, and
  // 76 x 0.9 is 68 (scaling 76.8 first would give 69).
  struct {
    const char *volume;
    float fade;
    int effects;
  } rows[] = {{"0.3", 0.9f, 68}, {"0.3", 1.0f, 76}, {"0.8", 0.5f, 102}, {"0.8", 0.0f, 0}};
  for (const auto &r : rows) {
    Cvar_Set2("s_volume", r.volume, 1);
    // Written directly, so that each row tests the scaling without waiting for a fade. In the
    // third row 204 x 0.5 gives 102.
    snd.volCurrent = r.fade;
    EXPECT_EQ(S_EffectsVolume(), r.effects) << r.volume << " at " << r.fade;
  }
  // The fade and the volume outlive the test, so both return to the values the other tests count
  // on.
  snd.volCurrent = 1;
  Cvar_Set2("s_volume", "0.8", 1);
}

TEST_F(SoundState, PlayAddsTheExtensionToEachName) {
  sndtest::WriteWav("sound/p1.wav", WW_Format(), WW_Sine(2000, 440, 22050, 8000));
  sndtest::WriteWav("sound/p2.wav", WW_Format(), WW_Sine(2000, 660, 22050, 8000));
  // Set up afresh so that the loop below finds only the sounds the command starts.
  S_ChannelSetup();
  sndtest::SetClientState(SND_CLS_ACTIVE);
  comtest::CapturePrints([] { Cmd_ExecuteString("play sound/p1 sound/p2"); });
  std::vector<std::string> playing;
  for (const channel_t &ch : snd.channels) {
    // A channel without a sound is free.
    if (!ch.thesfx) continue;
    EXPECT_EQ(ch.entchannel, SND_LOCAL_CHANNEL);
    EXPECT_EQ(ch.master_vol, 127);
    playing.push_back(ch.thesfx->soundName);
  }
  // Sorted because the test does not depend on which channel each sound gets.
  std::sort(playing.begin(), playing.end());
  EXPECT_EQ(playing, (std::vector<std::string>{"sound/p1.wav", "sound/p2.wav"}));
}

TEST_F(SoundState, ReloadLoadsEveryRegisteredSoundAgain) {
  sndtest::WriteWav("sound/r.wav", WW_Format(), WW_Sine(3000, 440, 22050, 8000));
  sfxHandle_t h = Register("sound/r.wav");
  ASSERT_GT(h, 0);
  // The same path now holds half as many samples, so data kept from the first load would show up
  // as a length of 3000.
  sndtest::WriteWav("sound/r.wav", WW_Format(), WW_Sine(1500, 440, 22050, 8000));
  std::string text = comtest::CapturePrints([] { S_Reload(); });
  EXPECT_NE(text.find("reloading sounds...\n"), std::string::npos);
  // The old handle is used on purpose: a reload refills the entry in place, and handles given out
  // before it stay valid.
  EXPECT_EQ(snd_sfx[h].soundLength, 1500);
  EXPECT_EQ(sndtest::Samples(h), WW_Sine(1500, 440, 22050, 8000));
}

}  // namespace
