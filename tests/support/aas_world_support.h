// Area-world tests over a real map: the BSP description goes through the
// BSP writer into the collision model, whose traces, point contents, model
// bounds and entity text the library then uses, and through the area-file
// writer into the area file of the same world.
#pragma once

#include "collision/cm_public.h"
#include "core/mathlib.h"
#include "support/aas_support.h"

#include <string>

namespace aastest {

inline void CMBotTrace(BotTrace *bt, const float *start, const float *mins, const float *maxs,
                       const float *end, int, int contentMask) {
  trace_t tr;
  CM_BoxTrace(&tr, start, end, mins, maxs, 0, contentMask, 0);
  memset(bt, 0, sizeof(*bt));
  bt->allsolid = tr.allsolid;
  bt->startsolid = tr.startsolid;
  bt->fraction = tr.fraction;
  memcpy(bt->endpos, tr.endpos, sizeof(bt->endpos));
  memcpy(bt->plane.normal, tr.plane.normal, sizeof(bt->plane.normal));
  bt->plane.dist = tr.plane.dist;
  bt->surfaceFlags = tr.surfaceFlags;
  bt->ent = tr.fraction < 1 || tr.startsolid ? 1022 : 1023;
}

inline int CMBotPointContents(const float *p) { return CM_PointContents(p, 0); }

inline void CMBotModelBounds(int model, const float *, float *mins, float *maxs, float *origin) {
  vector3_t lo, hi;
  CM_ModelBounds(CM_InlineModel(model), lo, hi);
  Vec3_Copy(lo, mins);
  Vec3_Copy(hi, maxs);
  if (origin) Vec3_Clear(origin);
}

// Loads the world into the collision model and routes the library's engine
// queries to it.
inline void PutCollisionWorld(const bwMap_t &bsp, const std::string &name = "t") {
  std::vector<uint8_t> bytes = BW_Build(bsp);
  int checksum = 0;
  CM_LoadMapFromBuffer(("maps/" + name + ".bsp").c_str(), bytes.data(), (int)bytes.size(), 0, &checksum);
  bl_import.Trace = CMBotTrace;
  bl_import.PointContents = CMBotPointContents;
  bl_import.BSPModelMinsMaxsOrigin = CMBotModelBounds;
}

// The world in the collision model, its entity text and its area file
// "maps/<name>.aas" in the fake file system.
inline void PutWorld(const bwMap_t &bsp, const std::string &name = "t") {
  PutCollisionWorld(bsp, name);
  Fake().entityText = CM_EntityString();
  PutFile("maps/" + name + ".aas", AW_Build(AW_FromBSP(bsp)));
}

// Runs start-of-frame calls until the world is initialised; the frame count.
inline int RunToInitialized(int limit = 100000) {
  int frames = 0;
  while (!aasworld->initialized && frames < limit) AAS_StartFrame(0.05f * frames++);
  return frames;
}

}  // namespace aastest
