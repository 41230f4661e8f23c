// Rules of the server's network code that need no network: the payload
// scrambling worked out by hand, challenge texts, the request limits and
// the secret comparison.
#include "core/net_scramble.h"
#include "server/sv_net_local.h"
#include "support/net_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<byte> Scrambled(std::vector<byte> data, int first, int key, const char *text) {
  char slot[MAX_STRING_CHARS] = {};
  std::memcpy(slot, text, strlen(text));
  Netchan_ScrambleBytes(data.data(), first, static_cast<int>(data.size()), key, slot);
  return data;
}

TEST(NetScramble, RunningKeyWorkedByHand) {
  // key 0x10, text "ab", four zero bytes from position 4:
  // 4 even 'a' 0x61 -> 0x71; 5 odd 'b' 0x62<<1=0xc4 -> 0xb5; the text starts
  // over: 6 'a' -> 0xd4; 7 'b'<<1 -> 0x10.
  std::vector<byte> out = Scrambled(std::vector<byte>(8, 0), 4, 0x10, "ab");
  EXPECT_EQ(out, (std::vector<byte>{0, 0, 0, 0, 0x71, 0xb5, 0xd4, 0x10}));
}

TEST(NetScramble, PercentAndHighCharactersCountAsDots) {
  const std::vector<byte> zeros(6, 0);
  const std::vector<byte> dots = Scrambled(zeros, 0, 0x5a, "..");
  EXPECT_EQ(Scrambled(zeros, 0, 0x5a, "%\x80"), dots);
  EXPECT_EQ(Scrambled(zeros, 0, 0x5a, "%%"), dots);
  // '.' is 0x2e: 0x5a^0x2e = 0x74, then 0x74^0x5c = 0x28
  EXPECT_EQ(dots[0], 0x74);
  EXPECT_EQ(dots[1], 0x28);
}

TEST(NetScramble, EmptyTextXorsEveryByteWithTheKey) {
  EXPECT_EQ(Scrambled(std::vector<byte>{1, 2, 3}, 0, 0x21, ""), (std::vector<byte>{0x20, 0x23, 0x22}));
}

TEST(NetScramble, HeaderBytesStayPlainAndTheRuleUndoesItself) {
  std::vector<byte> msg(13);
  for (int i = 0; i < 13; i++) msg[i] = static_cast<byte>(i * 37 + 1);
  // a 12-byte client header alone changes nothing; a 13th byte is the only one scrambled
  std::vector<byte> header(msg.begin(), msg.begin() + 12);
  EXPECT_EQ(Scrambled(header, SCRAMBLE_CLIENT_HEADER, 0x33, "say hi"), header);
  std::vector<byte> once = Scrambled(msg, SCRAMBLE_CLIENT_HEADER, 0x33, "say hi");
  EXPECT_TRUE(std::equal(msg.begin(), msg.begin() + 12, once.begin()));
  EXPECT_NE(once[12], msg[12]);
  EXPECT_EQ(Scrambled(once, SCRAMBLE_CLIENT_HEADER, 0x33, "say hi"), msg);
}

// The running key byte by byte, straight from the rule, against seeded
// texts (empty, short, with '%' and high bytes, filling the whole slot with
// no NUL) and ranges shorter and longer than the text.
TEST(NetScramble, SeededTextsMatchTheByteByByteRule) {
  std::mt19937 rng(77);
  for (int round = 0; round < 300; round++) {
    SCOPED_TRACE(round);
    std::vector<char> slot(MAX_STRING_CHARS, 0);
    const int textLength = round % 5 == 0 ? 0 : round % 5 == 1 ? MAX_STRING_CHARS : static_cast<int>(rng() % 40) + 1;
    for (int i = 0; i < textLength; i++) {
      const char pick[] = {'a', 'Z', '%', '\x80', '\xff', ' '};
      slot[i] = pick[rng() % sizeof(pick)];
    }
    std::vector<byte> data(rng() % 2600);
    for (byte &b : data) b = static_cast<byte>(rng());
    const int first = static_cast<int>(rng() % 16);
    const int key = static_cast<int>(rng());

    std::vector<byte> want = data;
    byte k = static_cast<byte>(key);
    for (int i = first, index = 0; i < static_cast<int>(want.size()); i++, index++) {
      if (index >= MAX_STRING_CHARS || !slot[index]) index = 0;
      int c = static_cast<signed char>(slot[index]);
      if (c < 0 || c == '%') c = '.';
      k ^= static_cast<byte>(c << (i & 1));
      want[i] ^= k;
    }
    Netchan_ScrambleBytes(data.data(), first, static_cast<int>(data.size()), key, slot.data());
    ASSERT_EQ(data, want);
  }
}

TEST(NetScramble, StartingKeys) {
  EXPECT_EQ(Netchan_ClientMessageKey(0x12345678, 0x0000ff00, 0x01), 0x79);
  EXPECT_EQ(Netchan_ServerMessageKey(0x1ab, 0x7f0c), 0xa7);
}

TEST(SvChallengeText, ValidCharacters) {
  struct Case {
    std::string text;
    int valid;
  };
  const std::vector<Case> cases = {
      {"", 1},
      {" ~azAZ09", 1},
      {std::string(64, 'x'), 1},
      {std::string(65, 'x'), 0},
      {"a/b", 0},
      {"a\"b", 0},
      {"a%b", 0},
      {"a;b", 0},
      {"a\\b", 0},
      {"tab\t", 0},
      {"\x7f", 0},
      {"\xc3\xa9", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(SV_ChallengeTextValid(c.text.c_str()), c.valid) << c.text;
}

netadr_t Ip(byte last, uint16_t port) { return nettest::IpAdr(127, 0, 0, last, port); }

TEST(SvRateLimit, RemoteConsoleOncePerHalfSecondPerSender) {
  SV_RateLimitReset();
  const svRateLimit_t limit = {1, 500};
  EXPECT_EQ(SV_RateLimitAddress(SV_RATE_RCON, Ip(1, 1), limit, 10000), 0);
  EXPECT_EQ(SV_RateLimitAddress(SV_RATE_RCON, Ip(1, 1), limit, 10300), 1);
  // another port is the same sender; another address is not held up
  EXPECT_EQ(SV_RateLimitAddress(SV_RATE_RCON, Ip(1, 2), limit, 10300), 1);
  EXPECT_EQ(SV_RateLimitAddress(SV_RATE_RCON, Ip(2, 1), limit, 10300), 0);
  EXPECT_EQ(SV_RateLimitAddress(SV_RATE_RCON, Ip(1, 1), limit, 10500), 0);
  // the tables are separate
  EXPECT_EQ(SV_RateLimitAddress(SV_RATE_QUERY, Ip(1, 1), limit, 10500), 0);
}

TEST(SvRateLimit, BurstThenOnePerPeriod) {
  SV_RateLimitReset();
  const svRateLimit_t limit = {10, 100};
  for (int i = 0; i < 10; i++) EXPECT_EQ(SV_RateLimitGlobal(SV_RATE_QUERY, limit, 5000), 0) << i;
  EXPECT_EQ(SV_RateLimitGlobal(SV_RATE_QUERY, limit, 5050), 1);
  EXPECT_EQ(SV_RateLimitGlobal(SV_RATE_QUERY, limit, 5100), 0);
  EXPECT_EQ(SV_RateLimitGlobal(SV_RATE_QUERY, limit, 5100), 1);
  // a long pause refills the whole burst
  for (int i = 0; i < 10; i++) EXPECT_EQ(SV_RateLimitGlobal(SV_RATE_QUERY, limit, 9000), 0) << i;
}

TEST(SvRateLimit, EveryKindOfRequestHasItsOwnBuckets) {
  SV_RateLimitReset();
  const svRateLimit_t limit = {1, 1000};
  const svRateTable_t kinds[] = {SV_RATE_QUERY, SV_RATE_CHALLENGE, SV_RATE_CONNECT, SV_RATE_DISCONNECT};
  for (svRateTable_t used : kinds) {
    SV_RateLimitReset();
    EXPECT_EQ(SV_RateLimitAddress(used, Ip(1, 1), limit, 100), 0);
    EXPECT_EQ(SV_RateLimitGlobal(used, limit, 100), 0);
    EXPECT_EQ(SV_RateLimitAddress(used, Ip(1, 1), limit, 100), 1) << used;
    EXPECT_EQ(SV_RateLimitGlobal(used, limit, 100), 1) << used;
    for (svRateTable_t other : kinds) {
      if (other == used) continue;
      EXPECT_EQ(SV_RateLimitAddress(other, Ip(1, 1), limit, 100), 0) << used << " held up " << other;
      EXPECT_EQ(SV_RateLimitGlobal(other, limit, 100), 0) << used << " held up " << other;
    }
  }
}

TEST(SvRateLimit, ManySendersDoNotGrowTheTable) {
  SV_RateLimitReset();
  const svRateLimit_t limit = {1, 1000};
  netadr_t a = Ip(1, 1);
  for (int i = 0; i < 5000; i++) {
    a.ip[1] = static_cast<byte>(i);
    a.ip[2] = static_cast<byte>(i >> 8);
    EXPECT_EQ(SV_RateLimitAddress(SV_RATE_QUERY, a, limit, 100 + i), 0);
  }
  // a recent sender is still limited
  EXPECT_EQ(SV_RateLimitAddress(SV_RATE_QUERY, a, limit, 5100), 1);
}

TEST(SvSecret, ComparesWholeTexts) {
  EXPECT_EQ(SV_SecretEquals("hunter2", "hunter2"), 1);
  EXPECT_EQ(SV_SecretEquals("hunter3", "hunter2"), 0);
  EXPECT_EQ(SV_SecretEquals("hunter", "hunter2"), 0);
  EXPECT_EQ(SV_SecretEquals("hunter22", "hunter2"), 0);
  EXPECT_EQ(SV_SecretEquals("Hunter2", "hunter2"), 0);
  // an empty secret never matches, not even an empty text
  EXPECT_EQ(SV_SecretEquals("", ""), 0);
  EXPECT_EQ(SV_SecretEquals("x", ""), 0);
}

}  // namespace
