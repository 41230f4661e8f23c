// The sample registry and WAV reading: files made by sox load with
// resampling; names, handles and defaults; malformed headers are refused
// without reading past the file; the pool evicts and refuses what cannot fit.
#include "support/snd_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using sndtest::Register;
using sndtest::Samples;

// One sound system, started on the dummy driver, serves the whole suite, so the tests share the
// sound table, the chunk pool and the cvars. A test that restarts it with another setting has to
// restart it again with the usual one before it ends, or the tests after it run on the wrong pool
// or format.
class SoundRegistry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sndtest::StartSound("dummy"); }
  static void TearDownTestSuite() { S_Shutdown(); }
};

// Little-endian 16-bit samples of a WAV file's "data" chunk.
std::vector<int> DataSamples(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Takes the first "data" in the file and skips 8 bytes, the id and its size field, so with the
  // usual 44-byte header the samples start at 44. The size field itself is not consulted:
  // everything up to the end of the file counts as samples, and an odd last byte is dropped.
  size_t at = bytes.find("data");
  std::vector<int> out;
  if (at == std::string::npos) return out;
  for (size_t i = at + 8; i + 1 < bytes.size(); i += 2) {
    // Both bytes go through unsigned char, since a negative char would spread its sign over the
    // other byte. The int16_t cast then brings the sign back: FF FF becomes 0xFFFF and ends as -1.
    out.push_back((int16_t)((unsigned char)bytes[i] | (unsigned char)bytes[i + 1] << 8));
  }
  return out;
}

// A sox-made file in the base game folder; returns its OS path.
std::string Sox(const std::string &rel, const std::string &format, const std::string &effect) {
  std::string path = comtest::Install().Base() + "/qzmain/" + rel;
  std::string dir = path.substr(0, path.rfind('/'));
  // sox does not create folders, so mkdir runs first. -n gives sox no input file and the effect
  // generates the tone. A failed command is recorded but does not stop the test, and the path is
  // returned all the same.
  EXPECT_TRUE(sndtest::Run("mkdir -p '" + dir + "' && sox -n " + format + " '" + path + "' " + effect)) << format;
  return path;
}

TEST_F(SoundRegistry, SoxFilesLoadConvertedToTheDeviceRate) {
  // The factors of two below hold at this device rate alone, so any other rate ends the test here.
  ASSERT_EQ(dma.speed, 22050);
  // 11025 Hz: twice as long, every source sample used twice.
  std::string slow = Sox("sound/t/slow.wav", "-r 11025 -c 1 -b 16", "synth 0.05 sine 440");
  sfxHandle_t h = Register("sound/t/slow.wav");
  ASSERT_GT(h, 0);
  std::vector<int> src = DataSamples(slow), got = Samples(h);
  ASSERT_EQ(got.size(), src.size() * 2);
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], src[i / 2]) << i;
  // The length is in whole milliseconds, truncated: 1102 samples would be 49.98 ms and give 49.
  EXPECT_EQ(S_GetSoundLength(h), (int)(src.size() * 2 / 22050.0f * 1000));

  // 44100 Hz: every second sample.
  std::string fast = Sox("sound/t/fast.wav", "-r 44100 -c 1 -b 16", "synth 0.05 sine 440");
  h = Register("sound/t/fast.wav");
  src = DataSamples(fast);
  got = Samples(h);
  // The halved count also keeps src[i * 2] in range; for an odd source length the division drops
  // the last sample.
  ASSERT_EQ(got.size(), src.size() / 2);
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], src[i * 2]) << i;

  // 8-bit: unsigned bytes around 128 become 16-bit values.
  Sox("sound/t/byte.wav", "-r 22050 -c 1 -b 8", "synth 0.01 square 100");
  h = Register("sound/t/byte.wav");
  got = Samples(h);
  ASSERT_FALSE(got.empty());
  // A byte moved into the upper half of a 16-bit value leaves the low half zero. The remainder is
  // 0 for negative values too, such as -32768.
  for (int s : got) EXPECT_EQ(s % 256, 0);
}

TEST_F(SoundRegistry, StereoAndMissingFilesPlayAsTheDefaultSound) {
  Sox("sound/t/stereo.wav", "-r 22050 -c 2 -b 16", "synth 0.01 sine 440");
  std::string printed;
  EXPECT_EQ(Register("sound/t/stereo.wav", &printed), 0);
  EXPECT_NE(printed.find("sound/t/stereo.wav is a stereo wav file\n"), std::string::npos) << printed;
  // Asking again for a refused name gives the default's handle, 0, once more.
  EXPECT_EQ(Register("sound/t/stereo.wav"), 0);
  EXPECT_EQ(Register("sound/t/none.wav"), 0);
  // This name is refused for its length, and the comparison with the whole output shows that
  // nothing else is printed.
  EXPECT_EQ(Register(std::string(64, 'a'), &printed), 0);
  EXPECT_EQ(printed, "Sound name exceeds MAX_QPATH\n");
}

TEST_F(SoundRegistry, NamesMatchIgnoringCase) {
  sndtest::WriteWav("sound/t/Case.wav", WW_Format(), WW_Sine(500, 440, 22050, 8000));
  sfxHandle_t h = Register("sound/t/Case.wav");
  ASSERT_GT(h, 0);
  EXPECT_EQ(Register("SOUND/T/case.WAV"), h);
  // Taken after the name is known, so an unchanged count shows that a repeated name finds its
  // entry instead of adding one.
  int count = snd.numSfx;
  EXPECT_EQ(Register("sound/t/Case.wav"), h);
  EXPECT_EQ(snd.numSfx, count);
}

// One file image with the verdicts of both readers. A samples value of 0 also means that
// registration must refuse the file and return handle 0.
struct MalformedCase {
  const char *name;
  std::string bytes;
  const char *message;  // printed by the reader; "" for a file that loads
  int samples;          // samples it loads with
  const char *streamMessage;  // printed when it is streamed as music; "" for a file that plays
};

// The size field counts the whole body, including the "WAVE" id that the caller puts in it: the
// 12-byte body of the "negative" case gives a 20-byte file. The number is copied in host byte
// order, which matches the format on a little-endian machine.
std::string Riff(const std::string &body) {
  std::string out = "RIFF";
  uint32_t n = (uint32_t)body.size();
  out.append((const char *)&n, 4);
  return out + body;
}

TEST_F(SoundRegistry, HeadersAreCheckedAndLengthsClampedToTheFile) {
  // Made at the device rate, so no resampling takes place and the loaded samples can be compared
  // with the tone directly.
  std::vector<int> tone = WW_Sine(300, 440, 22050, 8000);
  WW_Format list;
  list.chunksBeforeData = {"LIST"};
  WW_Format ext;
  ext.fmtBytes = 18;
  WW_Format adpcm;
  adpcm.formatTag = 2;
  WW_Format longData;
  longData.declaredDataBytes = 0x7ffffff0;  // far beyond the file
  WW_Format bits4;
  bits4.bits = 4;
  WW_Format rate0;
  rate0.rate = 0;
  WW_Format chan0;
  chan0.channels = 0;
  // The cut cases slice this image by offset: 12 bytes of RIFF header, then 8 + 16 of fmt, so byte
  // 30 falls inside fmt and byte 36 is where the data chunk begins. In "odd", a 3-byte chunk is
  // followed by a pad byte, and its string needs the explicit length 12 because it contains zeros.
  std::string good = WW_Build(WW_Format(), tone);
  // The streamed reader skips the chunks it does not use as the in-memory one
  // does, and ignores the RIFF header's content.
  const MalformedCase cases[] = {
      {"list", WW_Build(list, tone), "", 300, ""},
      {"ext18", WW_Build(ext, tone), "", 300, ""},
      {"odd", Riff("WAVE" + std::string("junk\x03\0\0\0abc\0", 12) + good.substr(12)), "", 300, ""},
      {"adpcm", WW_Build(adpcm, tone), "Unsupported format: Microsoft ADPCM\nMicrosoft PCM format only\n", 0,
       "Not a microsoft PCM format wav: "},
      {"longdata", WW_Build(longData, tone), "", 300, "No data chunk in "},  // above 0x0FFFFFFF
      {"bits4", WW_Build(bits4, tone), "Unsupported wav layout", 0, "Unsupported wav layout"},
      {"rate0", WW_Build(rate0, tone), "Unsupported wav layout", 0, "Unsupported wav layout"},
      {"chan0", WW_Build(chan0, tone), "Unsupported wav layout", 0, "Unsupported wav layout"},
      {"noriff", "RIFX" + good.substr(4), "Missing RIFF/WAVE chunks\n", 0, ""},
      {"cutfmt", good.substr(0, 30), "Missing fmt chunk\n", 0, "No fmt chunk in "},
      {"nodata", good.substr(0, 36), "Missing data chunk\n", 0, "No data chunk in "},
      {"negative", Riff("WAVEfmt " + std::string("\xff\xff\xff\xff", 4)), "Missing fmt chunk\n", 0,
       "No fmt chunk in "},
  };
  for (const MalformedCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A separate name for each case, so that no registration is answered from an earlier entry.
    std::string rel = std::string("sound/bad/") + c.name + ".wav";
    comtest::Install().WriteBase(rel, c.bytes);
    std::string printed;
    sfxHandle_t h = Register(rel, &printed);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    if (c.samples) {
      ASSERT_GT(h, 0);
      // Comparing whole vectors checks the length too, so "longdata" must come out at exactly 300
      // samples despite its declared size.
      EXPECT_EQ(Samples(h), std::vector<int>(tone.begin(), tone.end()));
    } else {
      EXPECT_EQ(h, 0);
    }
    // The same file now goes through the streamed reader, whose verdict can differ: "noriff" is
    // refused in memory but plays as music, while "longdata" loads in memory but does not stream.
    printed = comtest::CapturePrints([&] { S_StartBackgroundTrack(rel.c_str(), "", 0); });
    if (c.streamMessage[0]) {
      EXPECT_NE(printed.find(c.streamMessage), std::string::npos) << printed;
      EXPECT_EQ(snd.streams[0].file, 0);
    } else {
      EXPECT_NE(snd.streams[0].file, 0) << printed;
      EXPECT_EQ(snd.streams[0].samples, 300);
    }
    // Ends the music before the next case. "adpcm" expects no open file right after "odd" has
    // played, so a stream left over could fail it.
    S_StopBackgroundTrack();
    S_UpdateStreamingSounds();
  }
}

TEST_F(SoundRegistry, PoolEvictsTheOldestAndRefusesASoundLargerThanItself) {
  sndtest::StartSound("dummy", {{"com_soundMegs", "1"}});  // 512 chunks of 1024 samples
  ASSERT_EQ(SND_TotalChunks(), 512);
  // Three sounds of 200 chunks each: the third evicts the least recently used.
  std::vector<int> big = WW_Sine(200 * 1024, 100, 22050, 5000);
  sndtest::WriteWav("sound/p/a.wav", WW_Format(), big);
  sndtest::WriteWav("sound/p/b.wav", WW_Format(), big);
  sndtest::WriteWav("sound/p/c.wav", WW_Format(), big);
  // The clock moves between registrations so that the sounds have different times of use and only
  // one of them is the oldest.
  comtest::Advance(10);
  sfxHandle_t a = Register("sound/p/a.wav");
  comtest::Advance(10);
  sfxHandle_t b = Register("sound/p/b.wav");
  comtest::Advance(10);
  // With a, b and the default sound's chunk, 401 of 512 chunks are taken and 111 are free.
  // Dropping a makes 311, enough for the 200 needed, so b can stay.
  sfxHandle_t c = Register("sound/p/c.wav");
  ASSERT_GT(a, 0);
  ASSERT_GT(c, 0);
  // Eviction takes the samples, not the entry: the handle still indexes the table, with a null
  // chain and inMemory at 0.
  EXPECT_EQ(snd_sfx[a].soundData, nullptr);
  EXPECT_EQ(snd_sfx[a].inMemory, 0);
  EXPECT_NE(snd_sfx[b].soundData, nullptr);
  EXPECT_EQ(Samples(c).size(), big.size());

  // More samples than the whole pool: refused, and nothing else evicted for it.
  sndtest::WriteWav("sound/p/huge.wav", WW_Format(), WW_Sine(513 * 1024, 100, 22050, 5000));
  // 513 x 1024 samples need 513 chunks, one more than the pool has even when empty.
  EXPECT_EQ(Register("sound/p/huge.wav"), 0);
  EXPECT_NE(snd_sfx[b].soundData, nullptr);
  EXPECT_NE(snd_sfx[c].soundData, nullptr);
  sndtest::StartSound("dummy", {{"com_soundMegs", "24"}});
}

TEST_F(SoundRegistry, TheCountOfBytesHandedOutGoesPast2To31) {
  sndtest::StartSound("dummy", {{"com_soundMegs", "1"}});
  const int64_t rounds = 1100000;  // 1100000 x 2064 bytes is above 2^31
  // Each chunk is freed before the next is taken, so 512 chunks are enough for over a million
  // rounds and only the running total grows.
  for (int64_t i = 0; i < rounds; i++) SND_FreeChunk(SND_AllocChunk());
  std::string text = comtest::CapturePrints([] { S_DisplayFreeMemory(); });
  // The default sound holds one chunk throughout.
  EXPECT_NE(text.find("1054704 bytes (1.01MB) free sound buffer memory, 2064 bytes (0.00MB) total used\n"),
            std::string::npos)
      << text;
  // The extra 1 is the default sound's chunk. The product is computed in 64 bits, 1100001 x 2064 =
  // 2270402064; a signed 32-bit count would have wrapped to -2024565232.
  EXPECT_NE(text.find(std::to_string((rounds + 1) * 2064) +
                      " bytes (2165.22MB) sound buffer memory have been allocated since the last SND_setup"),
            std::string::npos)
      << text;
  sndtest::StartSound("dummy", {{"com_soundMegs", "24"}});
}

TEST_F(SoundRegistry, LengthQueryAndListing) {
  sndtest::WriteWav("sound/t/second.wav", WW_Format(), WW_Sine(22050, 440, 22050, 8000));
  sfxHandle_t h = Register("sound/t/second.wav");
  EXPECT_EQ(S_GetSoundLength(h), 1000);
  EXPECT_EQ(S_GetSoundLength(-1), -1);
  // Valid handles run from 0 to numSfx - 1, so this is the first one past the end.
  EXPECT_EQ(S_GetSoundLength(snd.numSfx), -1);
  std::string listing = comtest::CapturePrints([] { Cmd_ExecuteString("s_list"); });
  EXPECT_NE(listing.find(" 22050[16bit] : sound/t/second.wav[resident ]\n"), std::string::npos) << listing;
}

// Chunks in a sound's chain.
int ChunkCount(sfxHandle_t h) {
  int n = 0;
  // The chain ends at a null next; a sound without data counts as 0.
  for (const sndChunk_t *c = snd_sfx[h].soundData; c; c = c->next) n++;
  return n;
}

TEST_F(SoundRegistry, CompressedRegistrationsHold4096CodesAChunk) {
  // Lengths at the device rate: a whole number of chunks, one more for a remainder.
  struct {
    // samples and rate describe the file, length and chunks the loaded sound. 2049 samples at
    // 11025 double to 4098, two over one chunk, so 2 chunks; 12289 at 44100 halve to 6144.5, cut
    // to 6144, also 2.
    int samples, rate, length, chunks;
  } rows[] = {{1, 22050, 1, 1},         {4096, 22050, 4096, 1}, {4097, 22050, 4097, 2},
              {8192, 22050, 8192, 2},   {2048, 11025, 4096, 1}, {2049, 11025, 4098, 2},
              {12289, 44100, 6144, 2}};
  ASSERT_EQ(dma.speed, 22050);
  for (const auto &r : rows) {
    SCOPED_TRACE(testing::Message() << r.samples << " at " << r.rate);
    WW_Format f;
    f.rate = r.rate;
    // The name holds both numbers because a name that is already registered would return its old
    // entry.
    std::string name = "sound/z/" + std::to_string(r.samples) + "_" + std::to_string(r.rate) + ".wav";
    sndtest::WriteWav(name, f, WW_Sine(r.samples, 300, r.rate, 8000));
    sfxHandle_t h = Register(name, nullptr, 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(snd_sfx[h].soundCompressionMethod, SND_KIND_ADPCM);
    EXPECT_EQ(snd_sfx[h].soundLength, r.length);
    EXPECT_EQ(ChunkCount(h), r.chunks);
  }
  sndtest::WriteWav("sound/z/listed.wav", WW_Format(), WW_Sine(5000, 440, 22050, 8000));
  Register("sound/z/listed.wav", nullptr, 1);
  std::string listing = comtest::CapturePrints([] { Cmd_ExecuteString("s_list"); });
  EXPECT_NE(listing.find("  5000[adpcm] : sound/z/listed.wav[resident ]\n"), std::string::npos) << listing;

  // With s_nocompressed the same request loads the plain samples.
  sndtest::StartSound("dummy", {{"s_nocompressed", "1"}});
  sfxHandle_t h = Register("sound/z/listed.wav", nullptr, 1);
  EXPECT_EQ(snd_sfx[h].soundCompressionMethod, SND_KIND_16BIT);
  // An exact match is possible because 16-bit samples at the device rate are stored unchanged;
  // ADPCM would lose detail.
  EXPECT_EQ(Samples(h), WW_Sine(5000, 440, 22050, 8000));
  // Later tests in this process need compression available again.
  sndtest::StartSound("dummy", {{"s_nocompressed", "0"}});
}

}  // namespace
