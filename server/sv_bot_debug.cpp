// Debug polygons stored for the bot library, and their drawing with the
// library's debug test.
#include "server/server.h"

#include "core/cvar.h"
#include "core/vm.h"
#include "core/mathlib.h"

#include <cstring>

// A polygon's id is its index in sv_debugPolygons, which leaves 0 free to mean that no polygon was
// available.
enum {
  BOT_DEBUG_POLYGONS = 4096,  // slot 0 is never handed out
  BOT_DEBUG_POLYGON_POINTS = 128,
};

// The inuse flag alone decides whether a slot is taken; of the points, just the first numPoints
// are drawn.
struct bot_debugpoly_t {
  int inuse;
  int color;
  int numPoints;
  vector3_t points[BOT_DEBUG_POLYGON_POINTS];
};

static bot_debugpoly_t sv_debugPolygons[BOT_DEBUG_POLYGONS];

void SV_BotClearDebugPolygons(void) { memset(sv_debugPolygons, 0, sizeof(sv_debugPolygons)); }

// Finds the first unused slot without claiming it: until the caller sets inuse, the next call
// returns the same one. Gives nullptr when all 4095 usable slots are taken.
void *SV_BotGetFreeDebugPolygon(void) {
  for (int i = 1; i < BOT_DEBUG_POLYGONS; i++) {
    if (!sv_debugPolygons[i].inuse) return &sv_debugPolygons[i];
  }
  return nullptr;
}

int SV_BotDebugPolygonCreate(int color, int numPoints, const float *points) {
  bot_debugpoly_t *poly = (bot_debugpoly_t *)SV_BotGetFreeDebugPolygon();
  if (!poly) return 0;
  // The count is forced into 0 to 128, so 200 points are cut to the first 128 and the copy stays
  // inside the slot's array.
  if (numPoints < 0) numPoints = 0;
  if (numPoints > BOT_DEBUG_POLYGON_POINTS) numPoints = BOT_DEBUG_POLYGON_POINTS;
  poly->inuse = 1;
  poly->color = color;
  poly->numPoints = numPoints;
  if (numPoints && points) memcpy(poly->points, points, sizeof(vector3_t) * (size_t)numPoints);
  return (int)(poly - sv_debugPolygons);
}

// Ids outside the table are ignored, and so is 0, the result of a failed create.
void SV_BotDebugPolygonDelete(int id) {
  if (id > 0 && id < BOT_DEBUG_POLYGONS) sv_debugPolygons[id].inuse = 0;
}

// A line is a polygon slot reserved with no points; SV_BotDebugLineShow gives it its shape later.
int SV_BotDebugLineCreate(void) { return SV_BotDebugPolygonCreate(0, 0, nullptr); }

// Draws the line as a flat four-cornered strip, 4 units wide. From (0,0,0) to (100,0,0) the side
// vector runs 2 units along y, so the corners lie at y 2 and -2 at both ends.
void SV_BotDebugLineShow(int line, const float *start, const float *end, int color) {
  if (line <= 0 || line >= BOT_DEBUG_POLYGONS) return;
  vector3_t dir, side;
  for (int i = 0; i < 3; i++) dir[i] = end[i] - start[i];
  Vec3_Normalize(dir);
  // Close to vertical, the cross product with the up axis shrinks towards zero and gives no usable
  // direction, so the x axis serves as the side.
  if (dir[2] > 0.99f || dir[2] < -0.99f) {
    side[0] = 1;
    side[1] = side[2] = 0;
  } else {
    const vector3_t up = {0, 0, 1};
    Vec3_Cross(dir, up, side);
    Vec3_Normalize(side);
  }
  for (int i = 0; i < 3; i++) side[i] *= 2;
  bot_debugpoly_t &poly = sv_debugPolygons[line];
  for (int i = 0; i < 3; i++) {
    poly.points[0][i] = start[i] + side[i];
    poly.points[1][i] = start[i] - side[i];
    poly.points[2][i] = end[i] - side[i];
    poly.points[3][i] = end[i] + side[i];
  }
  poly.inuse = 1;
  poly.color = color;
  poly.numPoints = 4;
}

void SV_BotDrawDebugPolygons(void (*drawPoly)(int color, int numPoints, float *points)) {
  if (!SV_BotsEnabled()) return;
  cvar_t *debug = Cvar_Get("bot_debug", "0", 0);
  if (botlib_export && (debug->integer == 1 || debug->integer == 9)) {
    cvar_t *highlight = Cvar_Get("bot_highlightarea", "0", 0);
    cvar_t *hidepos = Cvar_Get("bot_testhidepos", "0", 0);
    cvar_t *surface = Cvar_Get("r_debugSurface", "0", 0);
    int flags = 0;
    client_t *first = SV_ClientSlotCount() > 0 ? &svs.clients[0] : nullptr;
    if (first) flags |= first->lastUsercmd.buttons & 1;
    if (Cvar_Get("bot_reachability", "0", 0)->integer) flags |= 2;
    if (Cvar_Get("bot_groundonly", "1", 0)->integer) flags |= 4;
    // Value 4 sets 0xc, which includes the bit of bot_groundonly, so that bit is on whatever that
    // cvar says.
    if (surface->integer == 3) flags |= 8;
    else if (surface->integer == 4) flags |= 0xc;
    else if (surface->integer == 5) flags |= 0x18;
    // The library receives the current cvar values before its debug test runs.
    SV_BotLibVarSet("bot_highlightarea", highlight->string);
    SV_BotLibVarSet("bot_testhidepos", hidepos->string);
    SV_BotLibVarSet("bot_debug", debug->string);
    if (first && first->gentity) {
      // The test takes its arguments as integer words, pointers included; the words not listed are
      // zero.
      intptr_t args[VM_SYSCALL_WORDS - 1] = {flags, 0, (intptr_t)first->gentity->r.currentOrigin,
                                             (intptr_t)first->gentity->r.currentAngles};
      botlib_export->slot[BOTLIB_SLOT_DEBUG_TEST](args);
    }
  }
  // Stored polygons are drawn whatever bot_debug says, as long as bots are enabled.
  for (int i = 1; i < BOT_DEBUG_POLYGONS; i++) {
    bot_debugpoly_t &poly = sv_debugPolygons[i];
    if (poly.inuse) drawPoly(poly.color, poly.numPoints, &poly.points[0][0]);
  }
}
