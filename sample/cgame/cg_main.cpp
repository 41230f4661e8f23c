// Entry commands of the stand-in client game: each frame it takes the new
// snapshots in order with their server commands, reads the newest user
// command, draws the other players and the view, and a small HUD.
#include "cg_local.h"

#include <cstdio>
#include <cstring>

static snapshot_t snap;
static int processedSnapshot;  // newest snapshot number taken
static int serverCommandSequence;
static int mapLoaded;
static glconfig_t glconfig;

static void Cg_TakeServerCommands(int upTo) {
  while (serverCommandSequence < upTo) {
    serverCommandSequence++;
    CgSys_GetServerCommand(serverCommandSequence);
  }
}

static void Cg_TakeSnapshots(void) {
  int newest, serverTime;
  CgSys_CurrentSnapshotNumber(&newest, &serverTime);
  if (newest - processedSnapshot > 32) processedSnapshot = newest - 32;
  while (processedSnapshot < newest) {
    processedSnapshot++;
    if (CgSys_GetSnapshot(processedSnapshot, &snap)) Cg_TakeServerCommands(snap.serverCommandSequence);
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

static void Cg_DrawFrame(void) {
  Cg_TakeSnapshots();
  Cg_PredictPlayer();
  CgSys_ClearScene();
  if (mapLoaded && processedSnapshot > 0) {
    Cg_AddPlayers(&snap);
    Cg_RenderView(&snap, glconfig.vidWidth, glconfig.vidHeight);
  }
  CgSys_DrawBox(8, 440, 96, 32);  // health bar
}

// The value of key in an info string ("\\key\\value..."), or "".
static void Cg_InfoValue(const char *info, const char *key, char *out, int size) {
  out[0] = 0;
  while (*info == '\\') {
    const char *k = ++info;
    while (*info && *info != '\\') info++;
    const int keyLength = (int)(info - k);
    if (!*info) return;
    const char *v = ++info;
    while (*info && *info != '\\') info++;
    if (keyLength == (int)strlen(key) && !strncmp(k, key, keyLength)) {
      int n = (int)(info - v);
      if (n > size - 1) n = size - 1;
      memcpy(out, v, n);
      out[n] = 0;
      return;
    }
  }
}

// The map's collision model, for the traces of the prediction.
static void Cg_LoadMap(void) {
  static gameState_t gameState;
  CgSys_GetGameState(&gameState);
  char mapname[64], path[80];
  Cg_InfoValue(gameState.stringData + gameState.stringOffsets[CFG_SERVERINFO], "mapname", mapname,
               sizeof(mapname));
  snprintf(path, sizeof(path), "maps/%s.bsp", mapname);
  if (!CgSys_FileExists(path)) return;  // nothing to trace against: no prediction
  CgSys_LoadMap(path);
  mapLoaded = 1;
}

MODULE_EXPORT intptr_t vmMain(intptr_t command, intptr_t a0, intptr_t a1, intptr_t, intptr_t,
                              intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                              intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  switch (command) {
    case CG_INIT:
      processedSnapshot = (int)a0 > 1 ? (int)a0 - 1 : 0;  // a demo's number can be anything
      serverCommandSequence = (int)a1;
      Cg_LoadMap();
      CgSys_GetGlconfig(&glconfig);
      Cg_RegisterPlayerModels();
      return 0;
    case CG_DRAW_ACTIVE_FRAME: Cg_DrawFrame(); return 0;
    default: return 0;
  }
}
