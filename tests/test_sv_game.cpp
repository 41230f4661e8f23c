// The stand-in server game under the server: its entity and player-state
// arrays, the moving platform, and a client that connects, begins, moves
// with collision, talks and leaves; the door that opens for it.
#include "collision/cm_public.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/vm.h"
#include "server/server.h"
#include "support/sv_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SvGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { svtest::Boot(); }
  void SetUp() override { svtest::Spawn(); }
  void TearDown() override { svtest::Shutdown(); }

  // Connects slot num through the game and brings it into the world.
  client_t *Join(int num, const char *userinfo) {
    client_t *cl = svtest::AddClient(num, CS_CONNECTED, NA_IP, userinfo);
    EXPECT_EQ(VM_CallWord(gvm, GAME_CLIENT_CONNECT, num, 1, 0), 0);
    cl->state = CS_PRIMED;
    usercmd_t cmd = {};
    cmd.serverTime = svs.time;
    svtest::Prints([&] { SV_ClientBecomeActive(cl, &cmd); });
    return cl;
  }

  // Runs count user commands of msec each through the game.
  void Move(client_t *cl, int count, int msec, int forward, int up = 0) {
    for (int i = 0; i < count; i++) {
      cl->lastUsercmd.serverTime += msec;
      cl->lastUsercmd.forwardMove = (int8_t)forward;
      cl->lastUsercmd.upMove = (int8_t)up;
      VM_Call(gvm, GAME_CLIENT_MOVE, (int)(cl - svs.clients));
    }
  }
};

TEST_F(SvGame, GameReportsItsArraysAndMovesThePlatform) {
  ASSERT_NE(sv.gentities, nullptr);
  ASSERT_NE(sv.gameClients, nullptr);
  EXPECT_GE(sv.gentitySize, (int)sizeof(sharedEntity_t));
  EXPECT_GE(sv.gameClientSize, (int)sizeof(playerState_t));

  sharedEntity_t *plat = SV_GentityNum(65);
  EXPECT_EQ(plat->r.brushModel, 1);
  EXPECT_EQ(plat->s.modelindex, 2);
  float z0 = plat->r.currentOrigin[2];
  int links = plat->r.linkCount;
  VM_Call(gvm, GAME_RUN_FRAME, svs.time + 1000);  // half way up: height 64 over 2000 ms
  EXPECT_GT(plat->r.linkCount, links);
  EXPECT_NEAR(plat->r.currentOrigin[2] - z0, 32, 4);
  EXPECT_FLOAT_EQ(plat->s.pos.trBase[2], plat->r.currentOrigin[2]);

  // the world sees it where the game put it
  trace_t tr;
  const vector3_t above = {128, 384, 100}, below = {128, 384, 1};
  SV_Trace(&tr, above, nullptr, nullptr, below, ENTITYNUM_NONE, CONTENTS_SOLID, 0);
  EXPECT_EQ(tr.entityNum, 65);
  EXPECT_NEAR(tr.endpos[2], plat->r.currentOrigin[2] + 16, 1.5);
}

TEST_F(SvGame, PlayerBeginsAtASpawnPointAndWalksIntoTheWall) {
  client_t *cl = Join(0, "\\name\\walker");
  ASSERT_EQ(cl->state, CS_ACTIVE);
  sharedEntity_t *ent = SV_GentityNum(0);
  playerState_t *ps = SV_GameClientNum(0);
  EXPECT_EQ(ent->r.linked, 1);
  EXPECT_EQ(ent->r.contents, CONTENTS_BODY);
  EXPECT_FLOAT_EQ(ps->origin[0], 256);
  EXPECT_FLOAT_EQ(ps->origin[1], 128);
  EXPECT_FLOAT_EQ(ps->viewangles[1], 90);
  EXPECT_STREQ(sv.configstrings[64], "n\\walker");  // the game's player config string

  // the first spawn point faces +y; room A's wall is at y = 512
  Move(cl, 10, 50, 127);
  EXPECT_NEAR(ps->origin[1], 128 + 10 * 16, 1);
  EXPECT_NEAR(ps->origin[0], 256, 0.5);
  Move(cl, 40, 50, 127);
  EXPECT_NEAR(ps->origin[1], 512 - 15, 0.5);  // stopped by the wall
  EXPECT_FLOAT_EQ(ent->r.currentOrigin[1], ps->origin[1]);
  EXPECT_NEAR(ps->origin[2], 24, 0.5);  // on the floor
  EXPECT_EQ(ps->groundEntityNum, ENTITYNUM_WORLD);

  // a jump goes up and comes back down onto the floor
  Move(cl, 1, 50, 0, 127);
  Move(cl, 3, 50, 0);
  EXPECT_GT(ps->origin[2], 30);
  Move(cl, 30, 50, 0);
  EXPECT_NEAR(ps->origin[2], 24, 0.5);

  // a second player is solid to the first
  client_t *other = Join(1, "\\name\\blocker");
  playerState_t *ps1 = SV_GameClientNum(1);
  EXPECT_FLOAT_EQ(ps1->origin[0], 384);  // the second spawn point
  trace_t tr;
  const vector3_t from = {256, 128, 24}, to = {500, 128, 24};
  SV_Trace(&tr, from, nullptr, nullptr, to, 0, CONTENTS_BODY, 0);
  EXPECT_EQ(tr.entityNum, 1);
  (void)other;
}

// The third player takes the first spawn point again: the two walk apart,
// and once clear of each other they are solid to each other again.
TEST_F(SvGame, PlayersSpawnedOnOneSpotWalkApart) {
  client_t *a = Join(0, "\\name\\first");
  Join(1, "\\name\\second");
  client_t *c = Join(2, "\\name\\third");
  const playerState_t *pa = SV_GameClientNum(0), *pc = SV_GameClientNum(2);
  ASSERT_FLOAT_EQ(pc->origin[0], pa->origin[0]);
  ASSERT_FLOAT_EQ(pc->origin[1], pa->origin[1]);
  Move(c, 10, 50, 127);  // facing +y
  EXPECT_NEAR(pc->origin[1], pa->origin[1] + 160, 1);
  Move(a, 20, 50, 127);
  EXPECT_NEAR(pa->origin[1], pc->origin[1] - 30, 0.5);  // stopped by the other's box
}

TEST_F(SvGame, SayReachesEveryoneAndDisconnectLeavesTheWorld) {
  client_t *a = Join(0, "\\name\\alice");
  client_t *b = Join(1, "\\name\\bob");
  svtest::AcknowledgeCommands(a);
  svtest::AcknowledgeCommands(b);

  Cmd_Tokenize("say hello \"there\"");
  svtest::Prints([] { VM_Call(gvm, GAME_CLIENT_COMMAND, 0); });
  const std::vector<std::string> chat = {"chat \"alice^7: hello there\n\""};
  EXPECT_EQ(svtest::PendingCommands(a), chat);
  EXPECT_EQ(svtest::PendingCommands(b), chat);

  Cmd_Tokenize("dance");
  VM_Call(gvm, GAME_CLIENT_COMMAND, 1);
  EXPECT_EQ(svtest::PendingCommands(b).back(), "print \"unknown command dance\n\"");

  svtest::Prints([&] { SV_DropClient(b, "disconnected"); });
  EXPECT_EQ(SV_GentityNum(1)->r.linked, 0);
  EXPECT_STREQ(sv.configstrings[65], "");
  const vector3_t mins = {370, 110, 0}, maxs = {400, 150, 60};
  int list[4];
  EXPECT_EQ(SV_EntitiesInBox(mins, maxs, list, 4), 0);
}

// The door slides up while a player is near it, with its area portal open,
// and shuts two seconds after the player left.
TEST_F(SvGame, DoorOpensForAPlayerNearItAndShutsAfter) {
  Join(0, "\\name\\walker");
  sharedEntity_t *door = SV_GentityNum(64), *player = SV_GentityNum(0);
  ASSERT_EQ(door->s.modelindex, svtest::SampleMap::doorModel);
  int time = svs.time;
  auto frames = [&](int n) {
    for (int i = 0; i < n; i++) VM_Call(gvm, GAME_RUN_FRAME, time += 50);
  };
  frames(2);
  EXPECT_FLOAT_EQ(door->r.currentOrigin[2], 0);
  EXPECT_FALSE(CM_AreasConnected(0, 1));

  player->r.currentOrigin[0] = 440;  // 73 from the door
  player->r.currentOrigin[1] = 256;
  frames(1);
  EXPECT_GT(door->r.currentOrigin[2], 0);
  EXPECT_TRUE(CM_AreasConnected(0, 1));
  frames(8);
  const float open = door->r.currentOrigin[2];
  EXPECT_GE(open, 128);  // clear of the doorway
  EXPECT_FLOAT_EQ(door->s.pos.trBase[2], open);

  player->r.currentOrigin[0] = 256;
  frames(36);  // 1.8 s
  EXPECT_FLOAT_EQ(door->r.currentOrigin[2], open);
  frames(16);
  EXPECT_FLOAT_EQ(door->r.currentOrigin[2], 0);
  EXPECT_FALSE(CM_AreasConnected(0, 1));
}

TEST_F(SvGame, RestartReloadsTheGameAndUnbindsClientEntities) {
  client_t *cl = Join(0, "\\name\\stayer");
  ASSERT_NE(cl->gentity, nullptr);
  sv.entityParsePoint = nullptr;
  std::string printed = svtest::Prints(SV_RestartGameModule);
  EXPECT_NE(printed.find("xvgame: level ends (restart)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("xvgame: level starts"), std::string::npos);
  ASSERT_NE(gvm, nullptr);
  EXPECT_EQ(cl->gentity, nullptr);
  EXPECT_EQ(sv.num_entities, 67);  // the map's entities spawned again from the start of the text
  EXPECT_EQ(SV_GentityNum(65)->r.linked, 1);
}

}  // namespace
