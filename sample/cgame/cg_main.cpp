// Entry commands of the stand-in client game: at start it loads the map and
// registers what it draws and plays; each frame it takes the new snapshots
// in order with their server commands, hands the engine the weapon and the
// mouse sensitivity factor for the user commands, reads the newest user
// command, draws the player's view of the world with the other players and
// the inline-model entities, plays the footsteps and the entities' loops,
// and draws the HUD, the notify lines and the connection's state.
#include "cg_local.h"

#include <cstdio>
#include <cstring>

static snapshot_t snap;
static int processedSnapshot;  // newest snapshot number taken
static int serverCommandSequence;
static int mapLoaded;
static glconfig_t glconfig;
static gameState_t gameState;

const char *Cg_ConfigString(int index) {
  if (index < 0 || index >= MAX_CONFIGSTRINGS) return "";
  const int offset = gameState.stringOffsets[index];
  if (offset < 0 || offset >= MAX_GAMESTATE_CHARS) return "";
  return gameState.stringData + offset;
}

static void Cg_TakeServerCommands(int upTo) {
  while (serverCommandSequence < upTo) {
    serverCommandSequence++;
    if (CgSys_GetServerCommand(serverCommandSequence)) Cg_ServerCommand();
  }
}

static void Cg_TakeSnapshots(void) {
  int newest, serverTime;
  CgSys_CurrentSnapshotNumber(&newest, &serverTime);
  if (newest - processedSnapshot > 32) processedSnapshot = newest - 32;
  while (processedSnapshot < newest) {
    processedSnapshot++;
    if (!CgSys_GetSnapshot(processedSnapshot, &snap)) continue;
    Cg_TakeServerCommands(snap.serverCommandSequence);
    Cg_PlayerSounds(&snap);
  }
}

// Moves the player's box along its velocity for one frame, stopping at walls.
static void Cg_PredictPlayer(void) {
  usercmd_t cmd;
  if (!mapLoaded) return;
  if (!CgSys_GetUserCmd(CgSys_CurrentCmdNumber(), &cmd)) return;
  const float mins[3] = {-15, -15, -24}, maxs[3] = {15, 15, 32};
  float end[3];
  for (int i = 0; i < 3; i++) end[i] = snap.ps.origin[i] + snap.ps.velocity[i] * 0.05f;
  trace_t tr;
  CgSys_BoxTrace(&tr, snap.ps.origin, end, mins, maxs, CONTENTS_SOLID);
}

static void Cg_DrawFrame(int serverTime, int demoPlayback) {
  Cg_TakeSnapshots();
  CgSys_SetUserCmdValue(processedSnapshot > 0 ? snap.ps.weapon : 0, 1.0f);
  Cg_PredictPlayer();
  CgSys_ClearScene();
  if (processedSnapshot > 0) {
    Cg_FrameSounds(&snap);
    Cg_AddPlayers(&snap);
    if (mapLoaded) Cg_AddBrushEntities(&snap);
    Cg_RenderView(&snap, glconfig.vidWidth, glconfig.vidHeight, mapLoaded);
    Cg_DrawHud(snap.ps.stats[STAT_HEALTH]);
    if (!demoPlayback) Cg_DrawConnectionState(&snap, serverTime);
  }
  Cg_DrawNotify();
}

MODULE_EXPORT intptr_t vmMain(intptr_t command, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t,
                              intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                              intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  switch (command) {
    case CG_INIT:
      processedSnapshot = (int)a0 > 1 ? (int)a0 - 1 : 0;  // a demo's number can be anything
      serverCommandSequence = (int)a1;
      CgSys_GetGameState(&gameState);
      CgSys_GetGlconfig(&glconfig);
      // Loading the world draws frames already.
      Cg_Init2D(glconfig.vidWidth, glconfig.vidHeight);
      Cg_InitNotify();
      mapLoaded = Cg_LoadMap();
      Cg_RegisterPlayerModels();
      Cg_RegisterSounds();
      return 0;
    case CG_SHUTDOWN: Cg_StopSounds(); return 0;
    case CG_DRAW_ACTIVE_FRAME: Cg_DrawFrame((int)a0, (int)a2); return 0;
    default: return 0;
  }
}
