// The server browser in the test process: master answers taken only from the
// master asked and parsed within their limits, info answers filling the
// local list and the ping slots, status texts and their resends, the menus'
// list calls and server cache, and the update answer.
#include "client/client.h"
#include "support/com_engine.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"

#include <SDL2/SDL_endian.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A text that doesn't parse is reported with the text itself, but the test goes on, as EXPECT_TRUE
// does not stop it.
netadr_t Adr(const char *text) {
  netadr_t a;
  EXPECT_TRUE(NET_StringToAdr(text, &a)) << text;
  return a;
}

// Hands a connectionless packet with the text to the client as from sent it.
std::string Deliver(netadr_t from, const std::string &text) {
  static byte data[MAX_MSGLEN];
  // Four 0xff bytes at the front mark a packet as connectionless; the text follows directly.
  std::string bytes = std::string(4, '\xff') + text;
  std::memcpy(data, bytes.data(), bytes.size());
  msg_t msg;
  MSG_InitOOB(&msg, data, sizeof(data));
  // The message is set up over the whole buffer and holds nothing yet. The real length is set by
  // hand, so the parser stops at the end of this packet and doesn't read bytes that a longer one
  // left in the static buffer.
  msg.cursize = (int)bytes.size();
  return comtest::CapturePrints([&] { CL_ConnectionlessPacket(from, &msg); });
}

// Builds one server record of a master answer: a backslash, the four address bytes and the port
// with its high byte first. Port 27960 is 0x6D38 and goes out as 0x6D, 0x38.
std::string Entry(byte a, byte b, byte c, byte d, uint16_t port) {
  std::string e = "\\";
  e += (char)a;
  e += (char)b;
  e += (char)c;
  e += (char)d;
  e += (char)(port >> 8);
  e += (char)(port & 0xff);
  return e;
}

// The server lists and ping slots are global client state that outlives a test. SetUp therefore
// disconnects, empties the lists and clears every ping slot before each test.
class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    comtest::StartEngine("+set developer 1 +set net_port 0");
    comtest::NextInput();
    CL_Disconnect(0);
    Cvar_ForceSet("cl_masterServer", "127.0.0.1:27001");
    cls.numlocalservers = cls.numfavoriteservers = 0;
    cls.numGlobalServerAddresses = 0;
    for (int i = 0; i < MAX_PINGREQUESTS; i++) CL_ClearPing(i);
  }
  // "globalservers 0 84" to the test's master.
  void AskMaster() {
    comtest::CapturePrints([] { Cbuf_ExecuteText(EXEC_NOW, "globalservers 0 84\n"); });
  }
  // Must stay equal to the cl_masterServer value in SetUp, because an answer from any other
  // address or port is ignored.
  const netadr_t master = Adr("127.0.0.1:27001");
};

TEST_F(Browser, MasterAnswerParsedWithinItsLimits) {
  struct Case {
    const char *what;
    std::string packet;
    int expected;
  };
  std::string many;
  // The counter is spread over two address bytes so that all 300 addresses differ: 299 becomes
  // 10.0.1.43.
  for (int i = 0; i < 300; i++) many += Entry(10, 0, (byte)(i >> 8), (byte)i, 27960);
  const Case cases[] = {
      {"two entries and the end mark", Entry(1, 2, 3, 4, 27960) + Entry(5, 6, 7, 8, 27961) + "\\EOT",
       2},
      {"300 entries take 256", many + "\\EOT", 256},
      {"a last entry without its backslash is dropped",
       Entry(1, 2, 3, 4, 27960) + Entry(5, 6, 7, 8, 27961), 1},
      {"an entry cut short", Entry(1, 2, 3, 4, 27960) + "\\\x05\x06", 1},
      {"no entries", "", 0},
  };
  for (const Case &c : cases) {
    // Asking again starts a new list. Without it the entries would add up from case to case, since
    // further answers to one request are appended.
    AskMaster();
    Deliver(master, "getserversResponse" + c.packet);
    EXPECT_EQ(CL_ServerListCount(AS_GLOBAL), c.expected) << c.what;
  }
  // The entry's address and port as sent, not yet pinged.
  AskMaster();
  Deliver(master, "getserversResponse" + Entry(1, 2, 3, 4, 27965) + "\\EOT");
  char text[64];
  CL_ServerListAddress(AS_GLOBAL, 0, text, sizeof(text));
  EXPECT_STREQ(text, "1.2.3.4:27965");
  // A ping of -1 marks a server that is listed but has not been measured.
  EXPECT_EQ(CL_ServerListPing(AS_GLOBAL, 0), -1);
}

TEST_F(Browser, MasterAnswerOnlyFromTheMasterAsked) {
  AskMaster();
  const std::string answer = "getserversResponse" + Entry(1, 2, 3, 4, 27960) + "\\EOT";
  Deliver(Adr("127.0.0.1:27002"), answer);  // another port
  Deliver(Adr("127.0.0.2:27001"), answer);  // another host
  // The request sets the count to -1, which stands for waiting, and it stays so until an answer
  // from the master is accepted. The two strangers must not even turn it into 0.
  EXPECT_EQ(cls.numglobalservers, -1);
  Deliver(master, answer);
  EXPECT_EQ(CL_ServerListCount(AS_GLOBAL), 1);
  // A second answer of the same request adds to the list.
  Deliver(master, "getserversResponse" + Entry(9, 9, 9, 9, 27960) + "\\EOT");
  EXPECT_EQ(CL_ServerListCount(AS_GLOBAL), 2);
}

TEST_F(Browser, InfoAnswersFillTheLocalListAndPingSlots) {
  cls.pingUpdateSource = AS_LOCAL;
  // Protocol 84 and the game name "qz" are what the client accepts. The answers below that differ
  // in one of them are not listed, and a repeated address is not listed twice.
  const std::string info = "infoResponse\n\\protocol\\84\\gamename\\qz\\hostname\\Rooms\\mapname\\rooms"
                           "\\clients\\3\\sv_maxclients\\8";
  Deliver(Adr("127.0.0.1:28001"), info);
  Deliver(Adr("127.0.0.1:28001"), info);  // already listed
  Deliver(Adr("127.0.0.1:28002"), "infoResponse\n\\protocol\\84\\gamename\\other");
  Deliver(Adr("127.0.0.1:28003"), "infoResponse\n\\protocol\\83\\gamename\\qz");
  ASSERT_EQ(CL_ServerListCount(AS_LOCAL), 1);

  // A ping slot takes the answer of its server, also its fields.
  cls.realtime = 5000;
  // Only servers marked visible are pinged by the update, so the mark has to come first.
  CL_ServerListSetVisible(AS_LOCAL, 0, 1);
  EXPECT_EQ(CL_UpdateVisiblePings(AS_LOCAL), 1);
  EXPECT_EQ(CL_GetPingQueueCount(), 1);
  // An answer of another game does not answer the ping.
  Deliver(Adr("127.0.0.1:28001"), "infoResponse\n\\protocol\\84\\gamename\\other");
  char address[64];
  int time = -1;
  CL_GetPing(0, address, sizeof(address), &time);
  EXPECT_EQ(time, 0) << "still waiting";
  cls.realtime = 5040;
  Deliver(Adr("127.0.0.1:28001"), info);
  CL_GetPing(0, address, sizeof(address), &time);
  // 40 ms passed between 5000 and 5040, and the result is one more. An answer within the same
  // millisecond therefore gives 1 and not 0, which CL_GetPing uses for a ping still waiting.
  EXPECT_EQ(time, 41);
  char buffer[MAX_INFO_STRING];
  CL_GetPingInfo(0, buffer, sizeof(buffer));
  // The answer had no "nettype" key; the client adds it to the text kept in the slot.
  EXPECT_STREQ(Info_ValueForKey(buffer, "nettype"), "1");
  // The same answer also filled the record in the local list, the ping included, so menus can read
  // it after the slot is gone.
  CL_GetServerInfoString(AS_LOCAL, 0, buffer, sizeof(buffer));
  EXPECT_STREQ(Info_ValueForKey(buffer, "hostname"), "Rooms");
  EXPECT_STREQ(Info_ValueForKey(buffer, "clients"), "3");
  EXPECT_STREQ(Info_ValueForKey(buffer, "ping"), "41");
  // The answered slot is freed by the next update.
  CL_UpdateVisiblePings(AS_LOCAL);
  EXPECT_EQ(CL_GetPingQueueCount(), 0);

  // The 129th local server is dropped with its message.
  for (int i = CL_ServerListCount(AS_LOCAL); i < MAX_OTHER_SERVERS; i++) {
    // Every address is new, since a known one would be skipped and the list would never fill. The
    // loop starts at the current count because one server is already listed.
    Deliver(Adr(va("127.0.1.%d:28000", i)), info);
  }
  EXPECT_EQ(CL_ServerListCount(AS_LOCAL), MAX_OTHER_SERVERS);
  EXPECT_NE(Deliver(Adr("127.0.2.1:28000"), info).find("MAX_OTHER_SERVERS hit"), std::string::npos);
}

TEST_F(Browser, PingTimesAndTheOldestSlot) {
  cls.realtime = 10000;
  Cvar_ForceSet("cl_maxPing", "800");
  // Starts the pings one millisecond apart, which makes slot 0 the oldest, with its start at
  // 10000.
  for (int i = 0; i < MAX_PINGREQUESTS; i++) {
    cls.realtime = 10000 + i;
    Cmd_Tokenize(va("ping 127.0.0.1:%d", 29000 + i));
    CL_Ping_f();
  }
  EXPECT_EQ(CL_GetPingQueueCount(), MAX_PINGREQUESTS);
  char address[64];
  int time = -1;
  // Slot 0 gives up when its age reaches cl_maxPing: after 799 ms it still reports 0, after 800 ms
  // it reports 800 although no answer came.
  cls.realtime = 10799;
  CL_GetPing(0, address, sizeof(address), &time);
  EXPECT_EQ(time, 0);
  cls.realtime = 10800;
  CL_GetPing(0, address, sizeof(address), &time);
  EXPECT_EQ(time, 800);

  // All 16 busy and younger than 500 ms: the oldest slot is taken over.
  cls.realtime = 10100;
  Cmd_Tokenize("ping 127.0.0.1:29100");
  CL_Ping_f();
  // The new address is found in slot 0, the oldest, and the number of busy slots stays the same
  // because one was replaced.
  CL_GetPing(0, address, sizeof(address), &time);
  EXPECT_STREQ(address, "127.0.0.1:29100");
  EXPECT_EQ(CL_GetPingQueueCount(), MAX_PINGREQUESTS);
}

TEST_F(Browser, StatusTextsResendsAndBounds) {
  comtest::SetNow(100000);
  char buffer[BIG_INFO_STRING];
  const netadr_t server = Adr("127.0.0.1:28500");
  CL_ServerStatus(nullptr, nullptr, 0);  // all slots free
  // The call is made to be repeated: the first sends the request and returns 0, and once the
  // answer is in, the same call returns 1 and fills the buffer.
  EXPECT_EQ(CL_ServerStatus("127.0.0.1:28500", buffer, sizeof(buffer)), 0);  // request sent
  Deliver(server, "statusResponse\n\\sv_hostname\\Rooms\\g_gametype\\4\n12 50 \"Ann\"\n3 999 \"Bo\"\n");
  ASSERT_EQ(CL_ServerStatus("127.0.0.1:28500", buffer, sizeof(buffer)), 1);
  // The line breaks of the answer become backslashes. A double backslash separates the settings
  // from the players, and each player line ends with a single one.
  EXPECT_STREQ(buffer, "\\sv_hostname\\Rooms\\g_gametype\\4\\\\12 50 \"Ann\"\\3 999 \"Bo\"\\");

  // A huge answer stays within the slot's text.
  std::string players;
  for (int i = 0; i < 200; i++) players += "1 2 \"" + std::string(100, 'x') + "\"\n";
  // The finished answer was already fetched, so this call starts a new request, without which the
  // next packet would find no slot waiting.
  CL_ServerStatus("127.0.0.1:28500", buffer, sizeof(buffer));
  Deliver(server, "statusResponse\n\\a\\b\n" + players);
  ASSERT_EQ(CL_ServerStatus("127.0.0.1:28500", buffer, sizeof(buffer)), 1);
  // The 200 player lines of 107 characters make 21400, more than the buffer takes. The text must
  // fill it to the last character and still be terminated.
  EXPECT_EQ(std::strlen(buffer), sizeof(buffer) - 1);

  // "serverstatus" prints the answer.
  Cmd_Tokenize("serverstatus 127.0.0.1:28501");
  CL_ServerStatus_f();
  const std::string out =
      Deliver(Adr("127.0.0.1:28501"), "statusResponse\n\\sv_hostname\\Rooms\n7 40 \"Cy\"\n");
  EXPECT_NE(out.find("sv_hostname             Rooms\n"), std::string::npos) << out;
  // Players are numbered from 0 in the printed table, followed by score, ping and name.
  EXPECT_NE(out.find("0    7      40    \"Cy\"\n"), std::string::npos) << out;
  // An answer no slot asked for is ignored.
  EXPECT_EQ(Deliver(Adr("127.0.0.1:28599"), "statusResponse\n\\a\\b\n").find("Server settings"),
            std::string::npos);
}

TEST_F(Browser, StatusRequestNotRepeatedWithinTheResendTime) {
  comtest::SetNow(200000);
  Cvar_ForceSet("cl_serverStatusResendTime", "750");
  char buffer[256];
  CL_ServerStatus(nullptr, nullptr, 0);
  CL_ServerStatus("127.0.0.1:28600", buffer, sizeof(buffer));
  // 700 ms after the first request, still within the 750 ms resend time. The repeated call must
  // leave the slot waiting, so that the answer to the first request is still accepted.
  comtest::SetNow(200700);
  CL_ServerStatus("127.0.0.1:28600", buffer, sizeof(buffer));
  // The slot's request time is the first one's until the resend time passed.
  Deliver(Adr("127.0.0.1:28600"), "statusResponse\n\\a\\b\n");
  EXPECT_EQ(CL_ServerStatus("127.0.0.1:28600", buffer, sizeof(buffer)), 1);
}

TEST_F(Browser, MenuListCallsAndTheServerCache) {
  // The result is 1 for an added server, 0 for one already there and -1 for a list that doesn't
  // exist. The address alone decides what counts as already there, so another name doesn't help.
  EXPECT_EQ(CL_ServerListAdd(AS_FAVORITES, "One", "127.0.0.1:27970"), 1);
  EXPECT_EQ(CL_ServerListAdd(AS_FAVORITES, "One again", "127.0.0.1:27970"), 0);
  EXPECT_EQ(CL_ServerListAdd(AS_FAVORITES, "Two", "127.0.0.1:27971"), 1);
  EXPECT_EQ(CL_ServerListAdd(7, "x", "127.0.0.1:1"), -1);
  EXPECT_EQ(CL_ServerListCount(AS_FAVORITES), 2);
  // For the favorites list itself only the index is tested against the size of the list, not the
  // number of entries: 127 counts as a favorite with just two servers stored, 128 does not.
  EXPECT_EQ(CL_ServerListIsFavorite(AS_FAVORITES, 127), 1);
  EXPECT_EQ(CL_ServerListIsFavorite(AS_FAVORITES, 128), 0);
  // Index -1 marks the whole list at once, up to its last place.
  CL_ServerListSetVisible(AS_GLOBAL, -1, 1);
  EXPECT_EQ(CL_ServerListVisible(AS_GLOBAL, MAX_GLOBAL_SERVERS - 1), 1);
  EXPECT_EQ(CL_ServerListPing(AS_GLOBAL, MAX_GLOBAL_SERVERS), -1);

  cls.numglobalservers = 1;
  cls.globalServers[0].adr = Adr("127.0.0.1:27971");
  // For other lists the address is looked up among the favorites; this one equals the entry "Two".
  EXPECT_EQ(CL_ServerListIsFavorite(AS_GLOBAL, 0), 1);
  CL_SaveServerCache();
  // Removing a favorite after the save shows that the load brings back the lists from the file and
  // doesn't just keep those in memory.
  CL_ServerListRemove(AS_FAVORITES, "127.0.0.1:27970");
  EXPECT_EQ(CL_ServerListCount(AS_FAVORITES), 1);
  CL_LoadServerCache();
  EXPECT_EQ(CL_ServerListCount(AS_FAVORITES), 2);
  EXPECT_EQ(CL_ServerListCount(AS_GLOBAL), 1);

  // Cached records are the file's: no broadcast address, texts end in their fields.
  cls.favoriteServers[0].adr.type = NA_BROADCAST;
  // Fills the name to its last byte, leaving no terminator. The load has to put one in the last
  // place, or reading the text would run on into the next fields.
  std::memset(cls.favoriteServers[0].hostName, 'x', sizeof(cls.favoriteServers[0].hostName));
  CL_SaveServerCache();
  CL_LoadServerCache();
  EXPECT_EQ(cls.favoriteServers[0].adr.type, NA_BAD);
  EXPECT_EQ(std::strlen(cls.favoriteServers[0].hostName), (size_t)MAX_SERVER_TEXT - 1);

  // A cache with another size word, or with counts past the lists, is no cache.
  const int32_t bad[][3] = {{1, 2, 980991}, {5000, 2, 980992}, {1, -3, 980992}};
  // The three numbers are the count of global servers, the count of favorites and the size word.
  // Each row spoils just one of them: the size word is off by one, a count is too large, or a
  // count is negative.
  for (const auto &head : bad) {
    fileHandle_t f = FS_FOpenFileWrite("servercache.dat");
    FS_Write(head, sizeof(head), f);
    // Both arrays are written in full, so the file has its normal length and only the header can
    // cause the refusal.
    FS_Write(cls.globalServers, sizeof(cls.globalServers), f);
    FS_Write(cls.favoriteServers, sizeof(cls.favoriteServers), f);
    FS_FCloseFile(f);
    CL_LoadServerCache();
    // A refused cache leaves both lists empty, even though the load before had filled them.
    EXPECT_EQ(CL_ServerListCount(AS_GLOBAL) + CL_ServerListCount(AS_FAVORITES), 0);
  }
}

TEST_F(Browser, UpdateAnswerOnlyFromTheUpdateServer) {
  // The download settings are turned off here so that the end of the test can tell whether the
  // update turned them on.
  Cvar_ForceSet("cl_autoupdate", "1");
  Cvar_ForceSet("cl_updateServer", "127.0.0.1:27003");
  Cvar_ForceSet("cl_allowDownload", "0");
  Cvar_ForceSet("cl_wwwDownload", "0");
  Cvar_ForceSet("cl_updateavailable", "0");
  // The server names must be taken from the cvar after it is set, and the earlier check cleared,
  // before a new check can go to this address.
  CL_SetUpdateServerNames();
  CL_ClearAutoUpdateCheck();
  comtest::CapturePrints([] { CL_CheckAutoUpdate(); });
  Deliver(Adr("127.0.0.1:27004"), "updateResponse 1 forged.pk3");
  EXPECT_STREQ(Cvar_StringValue("cl_updateavailable"), "0");
  Deliver(Adr("127.0.0.1:27003"), "updateResponse 1 zupdate.pk3");
  // The first word of the answer goes into cl_updateavailable and the second into cl_updatefiles.
  EXPECT_STREQ(Cvar_StringValue("cl_updateavailable"), "1");
  EXPECT_STREQ(Cvar_StringValue("cl_updatefiles"), "zupdate.pk3");
  // Going to the update server leaves the user's download settings alone.
  comtest::CapturePrints([] { CL_GetAutoUpdate(); });
  EXPECT_EQ(cls.state, CLS_CONNECTING);
  EXPECT_STREQ(Cvar_StringValue("cl_allowDownload"), "0");
  EXPECT_STREQ(Cvar_StringValue("cl_wwwDownload"), "0");
  // Ends the connection attempt, so the client isn't left in the connecting state.
  CL_Disconnect(0);
}

// Both the sender and the challenge must match. The first forged answer has the right address with
// a wrong challenge, the second the right challenge from another port, and neither may change the
// text.
TEST_F(Browser, MessageOfTheDayNeedsItsChallenge) {
  Cvar_ForceSet("cl_motd", "1");
  Cvar_ForceSet("cl_motdString", "");
  comtest::CapturePrints([] { CL_RequestMotd(); });
  const netadr_t motd = Adr("127.0.0.1:27951");
  Deliver(motd, "motd \"\\challenge\\wrong\\motd\\forged\"");
  Deliver(Adr("127.0.0.1:27950"), va("motd \"\\challenge\\%s\\motd\\forged\"", cls.motdChallenge));
  EXPECT_STREQ(Cvar_StringValue("cl_motdString"), "");
  Deliver(motd, va("motd \"\\challenge\\%s\\motd\\Welcome\"", cls.motdChallenge));
  EXPECT_STREQ(Cvar_StringValue("cl_motdString"), "Welcome");
}

// Doesn't use the Browser fixture, so it has to start the engine itself.
TEST(ServerSystemInfo, CannotSetCommandCvars) {
  comtest::StartEngine("+set developer 1 +set net_port 0");
  // A result of 0 means the server may not set the cvar. The last name repeats the first in other
  // case, because cvar names ignore case and the refusal must do so too.
  for (const char *name : {"nextdemo", "activeAction", "NextDemo"}) {
    EXPECT_EQ(CL_SystemInfoMaySet(name, "quit", 0), 0) << name;
  }
}

}  // namespace
