// The other players, drawn as the sample player model: legs at the
// entity's position turned by its yaw, the torso at the legs' "tag_torso",
// the head at the torso's "tag_head", all with the model's skin.
#include "cg_local.h"

#include <cmath>
#include <cstring>

static qhandle_t legsModel, torsoModel, headModel, playerSkin;

void Cg_RegisterPlayerModels(void) {
  legsModel = CgSys_RegisterModel("models/players/sample/lower.md3");
  torsoModel = CgSys_RegisterModel("models/players/sample/upper.md3");
  headModel = CgSys_RegisterModel("models/players/sample/head.md3");
  playerSkin = CgSys_RegisterSkin("models/players/sample/default.skin");
}

static void YawAxis(float yawDegrees, vector3_t axis[3]) {
  const float a = yawDegrees * 3.14159265f / 180.0f;
  const float c = cosf(a), s = sinf(a);
  axis[0][0] = c, axis[0][1] = s, axis[0][2] = 0;
  axis[1][0] = -s, axis[1][1] = c, axis[1][2] = 0;
  axis[2][0] = 0, axis[2][1] = 0, axis[2][2] = 1;
}

// Places part at the tag of parent: origin and axis in the parent's frame.
static void AttachToTag(refEntity_t *part, const refEntity_t *parent, const char *tag) {
  orientation_t o;
  CgSys_LerpTag(&o, parent, tag, 0);
  for (int i = 0; i < 3; i++) {
    part->origin[i] = parent->origin[i];
    for (int k = 0; k < 3; k++) part->origin[i] += o.origin[k] * parent->axis[k][i];
  }
  for (int r = 0; r < 3; r++) {
    for (int i = 0; i < 3; i++) {
      part->axis[r][i] = 0;
      for (int k = 0; k < 3; k++) part->axis[r][i] += o.axis[r][k] * parent->axis[k][i];
    }
  }
}

static refEntity_t Part(qhandle_t model) {
  refEntity_t e;
  memset(&e, 0, sizeof(e));
  e.reType = RT_MODEL;
  e.hModel = model;
  e.skinHandle = playerSkin;
  e.renderfx = RF_SHADOW_PLANE;
  return e;
}

void Cg_AddPlayers(const snapshot_t *snap) {
  if (!legsModel) return;
  for (int i = 0; i < snap->numEntities; i++) {
    const entityState_t *es = &snap->entities[i];
    if (es->eType != 1 || es->number == snap->ps.clientNum) continue;  // other players only
    refEntity_t legs = Part(legsModel);
    for (int k = 0; k < 3; k++) legs.origin[k] = legs.lightPoint[k] = es->pos.trBase[k];
    legs.shadowHeight = es->pos.trBase[2] - 24;
    YawAxis(es->apos.trBase[1], legs.axis);
    CgSys_AddRefEntity(&legs);
    refEntity_t torso = Part(torsoModel);
    AttachToTag(&torso, &legs, "tag_torso");
    torso.shadowHeight = legs.shadowHeight;
    CgSys_AddRefEntity(&torso);
    refEntity_t head = Part(headModel);
    AttachToTag(&head, &torso, "tag_head");
    head.shadowHeight = legs.shadowHeight;
    CgSys_AddRefEntity(&head);
  }
}

void Cg_AnglesToAxis(const float angles[3], vector3_t axis[3]) {
  const float d = 3.14159265f / 180.0f;
  const float sp = sinf(angles[0] * d), cp = cosf(angles[0] * d);
  const float sy = sinf(angles[1] * d), cy = cosf(angles[1] * d);
  const float sr = sinf(angles[2] * d), cr = cosf(angles[2] * d);
  axis[0][0] = cp * cy, axis[0][1] = cp * sy, axis[0][2] = -sp;
  // left is minus the right vector
  axis[1][0] = sr * sp * cy - cr * sy, axis[1][1] = sr * sp * sy + cr * cy, axis[1][2] = sr * cp;
  axis[2][0] = cr * sp * cy + sr * sy, axis[2][1] = cr * sp * sy - sr * cy, axis[2][2] = cr * cp;
}

// The player's own view of the scene from its eye: the world (the areas the
// snapshot marks visible) when the map is loaded, else the entities alone.
void Cg_RenderView(const snapshot_t *snap, int width, int height, int withWorld) {
  refView_t view;
  memset(&view, 0, sizeof(view));
  view.width = width;
  view.height = height;
  view.fov_x = 90;
  view.fov_y = 2 * atanf((float)height / (float)width) * 180.0f / 3.14159265f;
  for (int k = 0; k < 3; k++) view.vieworg[k] = snap->ps.origin[k];
  view.vieworg[2] += snap->ps.viewheight;
  Cg_AnglesToAxis(snap->ps.viewangles, view.viewaxis);
  view.time = snap->serverTime;
  if (withWorld) {
    memcpy(view.areamask, snap->areamask, sizeof(view.areamask));
  } else {
    view.rdflags = RDF_NOWORLDMODEL;
  }
  CgSys_RenderScene(&view);
}
