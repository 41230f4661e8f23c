// Tessellators of MD3 and MDC surfaces: vertices of the entity's frame,
// blended towards its old frame.
#include <cstring>

#include "core/mathlib.h"
#include "renderer/tr_model_local.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"

namespace {

bool SkipForHands(const char *name) {
  return (backEnd.currentEntity->ref.extraFlags & 0x1) && !strstr(name, "hand");
}

float BackLerp() {
  const refEntity_t &e = backEnd.currentEntity->ref;
  return e.frame == e.oldframe ? 0 : e.backLerp;
}

void Room(int verts, int indexes) {
  if (tess.numVertexes + verts >= SHADER_MAX_VERTEXES || tess.numIndexes + indexes > SHADER_MAX_INDEXES - 1) {
    RB_CheckOverflow(verts, indexes);
  }
}

void AppendTriangles(const int32_t *tris, int numTriangles, const float (*st)[2], int numVerts) {
  const int base = tess.numVertexes;
  for (int i = 0; i < 3 * numTriangles; i++) tess.indexes[tess.numIndexes++] = tris[i] + base;
  for (int v = 0; v < numVerts; v++) {
    tess.texCoords[base + v][0] = st[v][0];
    tess.texCoords[base + v][1] = st[v][1];
  }
  tess.numVertexes += numVerts;
}

}  // namespace

void RB_TessMD3(void *surface) {
  const md3Surface_t *s = static_cast<const md3Surface_t *>(surface);
  if (SkipForHands(s->name)) return;
  const refEntity_t &e = backEnd.currentEntity->ref;
  const float back = BackLerp();
  Room(s->numVerts, 3 * s->numTriangles);
  const int base = tess.numVertexes;
  const md3XyzNormal_t *frame = R_At<md3XyzNormal_t>(s, s->ofsXyzNormals) + (int64_t)e.frame * s->numVerts;
  const md3XyzNormal_t *old = R_At<md3XyzNormal_t>(s, s->ofsXyzNormals) + (int64_t)e.oldframe * s->numVerts;
  for (int v = 0; v < s->numVerts; v++) {
    float *xyz = tess.xyz[base + v];
    float *normal = tess.normal[base + v];
    if (back == 0) {
      for (int k = 0; k < 3; k++) xyz[k] = frame[v].xyz[k] * (1.0f / 64);
      R_DecodeMD3Normal(frame[v].normal, normal);
      continue;
    }
    vector3_t n0, n1;
    R_DecodeMD3Normal(frame[v].normal, n0);
    R_DecodeMD3Normal(old[v].normal, n1);
    for (int k = 0; k < 3; k++) {
      xyz[k] = frame[v].xyz[k] * (1 - back) / 64 + old[v].xyz[k] * back / 64;
      normal[k] = n0[k] * (1 - back) + n1[k] * back;
    }
    Vec3_Normalize(normal);
  }
  AppendTriangles(R_At<int32_t>(s, s->ofsTriangles), s->numTriangles, R_At<float[2]>(s, s->ofsSt), s->numVerts);
}

void RB_TessMDC(void *surface) {
  const mdcSurface_t *s = static_cast<const mdcSurface_t *>(surface);
  if (SkipForHands(s->name)) return;
  const refEntity_t &e = backEnd.currentEntity->ref;
  const float back = BackLerp();
  Room(s->numVerts, 3 * s->numTriangles);
  const int base = tess.numVertexes;
  for (int v = 0; v < s->numVerts; v++) {
    float *xyz = tess.xyz[base + v];
    float *normal = tess.normal[base + v];
    R_MDCVertex(s, e.frame, v, xyz, normal);
    if (back == 0) continue;
    vector3_t oldXyz, oldNormal;
    R_MDCVertex(s, e.oldframe, v, oldXyz, oldNormal);
    for (int k = 0; k < 3; k++) {
      xyz[k] = xyz[k] * (1 - back) + oldXyz[k] * back;
      normal[k] = normal[k] * (1 - back) + oldNormal[k] * back;
    }
    Vec3_Normalize(normal);
  }
  AppendTriangles(R_At<int32_t>(s, s->ofsTriangles), s->numTriangles, R_At<float[2]>(s, s->ofsSt), s->numVerts);
}
