// Bots move like players: each frame the library learns every entity; each
// think the library's movement AI turns the way to the bot's goal into its
// input record, and the game turns that record into the user command the
// server runs for the bot's client.
#include "xv_botlib.h"

#include <cmath>
#include <cstring>

namespace {

const float DEG2RAD = 3.14159265358979f / 180.0f;
const int SOLID_BOX = 2, SOLID_BRUSH = 3, SOLID_TRIGGER = 1;

intptr_t W(const void *p) { return reinterpret_cast<intptr_t>(p); }

int AngleToShort(float degrees) { return (int)lrintf(degrees * 65536.0f / 360.0f) & 65535; }

signed char ClampMove(float v) { return (signed char)(v > 127 ? 127 : v < -127 ? -127 : (int)v); }

void EntityState(const xvEntity_t *ent, BotEntityStateRecord *st) {
  memset(st, 0, sizeof(*st));
  st->type = ent->s.eType;
  st->flags = ent->s.eFlags;
  for (int i = 0; i < 3; i++) {
    st->origin[i] = st->oldOrigin[i] = ent->r.currentOrigin[i];
    st->angles[i] = ent->r.currentAngles[i];
    st->mins[i] = ent->r.mins[i];
    st->maxs[i] = ent->r.maxs[i];
  }
  st->groundent = ent->client ? ent->client->ps.groundEntityNum : ent->s.groundEntityNum;
  st->solid = ent->r.brushModel ? SOLID_BRUSH : ent->r.contents ? SOLID_BOX : ent->s.eType == ENTKIND_ITEM ? SOLID_TRIGGER : 0;
  st->modelindex = ent->s.modelindex;
  st->modelindex2 = ent->s.modelindex2;
  st->frame = ent->s.frame;
  st->eventParm = ent->s.eventParm;
  st->powerups = ent->s.powerups;
  st->weapon = ent->s.weapon;
  st->legsAnim = ent->s.legsAnim;
  st->torsoAnim = ent->s.torsoAnim;
}

// The view the movement wants: its own, else along the way it moves.
void ChooseView(const BotMoveResultRecord *result, const playerState_t *ps, float *view) {
  for (int i = 0; i < 3; i++) view[i] = ps->viewangles[i];
  if (result->flags & BOT_RESULT_VIEW) {
    for (int i = 0; i < 3; i++) view[i] = result->idealViewangles[i];
  } else if (fabsf(result->movedir[0]) > 0.001f || fabsf(result->movedir[1]) > 0.001f) {
    view[0] = 0;
    view[1] = atan2f(result->movedir[1], result->movedir[0]) / DEG2RAD;
    view[2] = 0;
  }
}

// The input record as a user command: the world-space direction is taken
// apart along the view's forward and right axes.
void InputToCommand(const BotInputRecord *in, int flags, const playerState_t *ps, usercmd_t *cmd) {
  const int serverTime = cmd->serverTime;
  memset(cmd, 0, sizeof(*cmd));
  cmd->serverTime = serverTime;
  for (int i = 0; i < 3; i++) cmd->angles[i] = (AngleToShort(in->viewangles[i]) - ps->delta_angles[i]) & 65535;
  const float yaw = in->viewangles[1] * DEG2RAD;
  const float forward[2] = {cosf(yaw), sinf(yaw)}, right[2] = {sinf(yaw), -cosf(yaw)};
  const float scale = in->speed * 127.0f / 400.0f;
  float f = (in->dir[0] * forward[0] + in->dir[1] * forward[1]) * scale;
  float r = (in->dir[0] * right[0] + in->dir[1] * right[1]) * scale;
  if (flags & BOTACT_FORWARD) f = 127;
  if (flags & BOTACT_BACK) f = -127;
  if (flags & BOTACT_RIGHT) r = 127;
  if (flags & BOTACT_LEFT) r = -127;
  cmd->forwardMove = ClampMove(f);
  cmd->rightMove = ClampMove(r);
  if (flags & (BOTACT_JUMP | BOTACT_DELAYED_JUMP)) cmd->upMove = 127;
  else if (flags & BOTACT_CROUCH) cmd->upMove = -127;
}

}  // namespace

void Xv_BotUpdateEntities(void) {
  for (int i = 0; i < xv_level.numEntities; i++) {
    const xvEntity_t *ent = &xv_level.entities[i];
    if (!ent->inuse || !ent->r.linked) continue;
    BotEntityStateRecord st;
    EntityState(ent, &st);
    XvSys_Call(G_BOTLIB_UPDATE_ENTITY, i, W(&st));
  }
}

int Xv_BotMoveToGoal(int clientNum, xvBotMove_t *move, const BotGoalRecord *goal, float seconds,
                     usercmd_t *cmd) {
  const playerState_t *ps = &xv_level.clients[clientNum].ps;
  BotInitMoveRecord init;
  memset(&init, 0, sizeof(init));
  for (int i = 0; i < 3; i++) {
    init.origin[i] = ps->origin[i];
    init.velocity[i] = ps->velocity[i];
    init.viewangles[i] = ps->viewangles[i];
  }
  init.viewoffset[2] = (float)ps->viewheight;
  init.entitynum = clientNum;
  init.client = clientNum;
  init.thinktime = seconds;
  init.presencetype = BOT_PRESENCE_NORMAL;
  init.moveflags = ps->groundEntityNum != ENTITYNUM_NONE ? BOT_MOVE_ON_GROUND : 0;
  init.areanum = (int)XvSys_Call(BOTAI_REACHABILITY_AREA, W(init.origin), clientNum);

  XvSys_Call(BOTAI_RESET_INPUT, clientNum, 0);
  XvSys_Call(BOTAI_INIT_MOVE_STATE, move->moveState, W(&init));
  BotMoveResultRecord result;
  memset(&result, 0, sizeof(result));
  XvSys_Call(BOTAI_MOVE_TO_GOAL, W(&result), move->moveState, W(goal), XV_TRAVEL_FLAGS);
  float view[3];
  ChooseView(&result, ps, view);
  XvSys_Call(BOTAI_VIEW, clientNum, W(view));

  BotInputRecord in;
  memset(&in, 0, sizeof(in));
  XvSys_Call(BOTAI_GET_INPUT, clientNum, VM_FloatToWord(seconds), W(&in));
  int flags = in.actionflags;
  // after a think that jumped, the left bit is the library's marker
  if (move->lastActionFlags & BOTACT_JUMP) flags &= ~BOTACT_LEFT;
  move->lastActionFlags = in.actionflags;
  InputToCommand(&in, flags, ps, cmd);
  return result.failure;
}
