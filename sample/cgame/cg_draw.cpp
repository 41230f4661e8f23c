// The client game's 2D over the view, placed on a 640x480 virtual screen
// that is scaled to the window: the health bar in the lower left corner and,
// while the server acknowledges none of the user commands the engine still
// keeps (it stopped sending snapshots), "Connection Interrupted" across the
// upper middle.
#include "cg_local.h"
#include "sample/common/sample_2d.h"

static sample2d_t cg_2d;
static int cg_interrupted;

const sample2d_t *Cg_2D(void) { return &cg_2d; }

void Cg_Init2D(int vidWidth, int vidHeight) {
  cg_2d.white = CgSys_RegisterShader("white");
  cg_2d.charset = CgSys_RegisterShader("gfx/2d/consolechars");
  cg_2d.stretchPic = CgSys_StretchPic;
  cg_2d.setColor = CgSys_SetColor;
  S2D_SetWindow(&cg_2d, vidWidth, vidHeight);
  cg_interrupted = 0;
}

// A bar as long as the health (0 to 100) over a dark frame of the full
// length.
void Cg_DrawHud(int health) {
  static const float frame[4] = {0.1f, 0.1f, 0.1f, 1}, bar[4] = {0.9f, 0.15f, 0.1f, 1};
  if (health < 0) health = 0;
  if (health > 100) health = 100;
  S2D_FillRect(&cg_2d, 8, 440, 104, 32, frame);
  if (health > 0) S2D_FillRect(&cg_2d, 10, 442, (float)health, 28, bar);
}

// The oldest command of the engine's ring is newer than the last one the
// server ran for this player: nothing came back for the whole ring.
static int Cg_CommandsUnanswered(const snapshot_t *snap, int serverTime) {
  enum { COMMAND_RING = 64 };
  const int newest = CgSys_CurrentCmdNumber();
  if (newest < COMMAND_RING) return 0;
  usercmd_t oldest;
  if (!CgSys_GetUserCmd(newest - COMMAND_RING + 1, &oldest)) return 0;
  return oldest.serverTime > snap->ps.commandTime && oldest.serverTime <= serverTime;
}

void Cg_DrawConnectionState(const snapshot_t *snap, int serverTime) {
  const int interrupted = Cg_CommandsUnanswered(snap, serverTime);
  if (interrupted && !cg_interrupted) CgSys_Print("Connection Interrupted\n");
  cg_interrupted = interrupted;
  if (!interrupted) return;
  static const float text[4] = {1, 1, 1, 1};
  const char *line = "Connection Interrupted";
  const float size = 16;
  S2D_DrawString(&cg_2d, (S2D_SCREEN_WIDTH - S2D_StringWidth(line, size)) / 2, 100, size, line, text);
}
