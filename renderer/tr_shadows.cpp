// Model shadows: the projection deform that flattens a batch onto the
// ground, stencil shadow volumes from the silhouette edges of a batch, and
// the darkening of stencilled pixels after a view.
#include <glad/gl.h>

#include <cstring>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_shadow.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"

namespace {

// Gives a batch a shadow in one of two ways. RB_ProjectShadowVertices moves the vertices of tess
// onto a plane in place. RB_BuildShadowVolume extrudes the batch away from the light, fills the
// shared edgeTable and calls RB_DrawShadowEdges twice to count volume sides in the stencil buffer;
// RB_StencilShadowFinish later darkens the pixels whose count is not zero. RB_DrawShadowEdges
// depends on the edge table and the extruded vertices being filled for the current batch.
enum { MAX_EDGES_PER_VERTEX = 32 };

struct shadowEdge_t {
  int other;
  int facing;
};

// Directed edges stored under their start vertex. Entries at or past counts are left from earlier
// batches and must not be read.
struct edgeTable_t {
  shadowEdge_t edges[SHADER_MAX_VERTEXES][MAX_EDGES_PER_VERTEX];
  int counts[SHADER_MAX_VERTEXES];
};
edgeTable_t edgeTable;

bool Glsl() { return glExtConfig.glPath == GLPATH_GLSL; }

void AddEdge(int i, int j, int facing) {
  int &c = edgeTable.counts[i];
  if (c == MAX_EDGES_PER_VERTEX) return;
  edgeTable.edges[i][c++] = {j, facing};
}

// Flat-coloured triangles through either GL path.
struct triangleBatch_t {
  int count = 0;
  byte color[4];
  void Add(const float *a, const float *b, const float *c) {
    // Flushes before a triangle that would not fit, so no triangle is split between two draws.
    if (count + 3 > IMMEDIATE_MAX_VERTEXES) Draw();
    for (const float *p : {a, b, c}) RB_SetImmediateVertex(count++, p, color);
  }
  void Draw() {
    if (!count) return;
    if (Glsl()) {
      RB_DrawImmediate(GL_TRIANGLES, count, false, true);
    } else {
      glDisableClientState(GL_COLOR_ARRAY);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glColor4ubv(color);
      glBegin(GL_TRIANGLES);
      for (int i = 0; i < count; i++) glVertex3fv(immediateArrays.xyz[i]);
      glEnd();
    }
    count = 0;
  }
};

void SetColor(triangleBatch_t &batch, float grey) {
  // Expects grey in 0..1: 0.2 gives 51 and 0.6 gives 153.
  const byte g = static_cast<byte>(grey * 255);
  batch.color[0] = batch.color[1] = batch.color[2] = g;
  batch.color[3] = 255;
}

}  // namespace

void RB_ProjectShadowVertices(void) {
  const localFrame_t &o = backEnd.localFrame;
  const sceneEntity_t *ent = backEnd.currentEntity;
  // World up in the entity's own axes, so a dot product with a local vertex yields its height.
  const vector3_t ground = {o.axis[0][2], o.axis[1][2], o.axis[2][2]};
  const float groundDist = o.origin[2] - ent->ref.shadowHeight;
  vector3_t lightDir;
  Vec3_Copy(ent->lightDirection, lightDir);
  float d = Vec3_Dot(lightDir, ground);
  // Limits the stretch of a low light. A level unit light (d = 0) is raised to d = 0.5 and then
  // scaled by 2, so a vertex 10 units up slides 20 sideways.
  if (d < 0.5f) {
    Vec3_MA(lightDir, 0.5f - d, ground, lightDir);
    d = Vec3_Dot(lightDir, ground);
  }
  vector3_t light;
  Vec3_Scale(lightDir, 1.0f / d, light);
  for (int i = 0; i < tess.numVertexes; i++) {
    float *xyz = tess.xyz[i];
    const float h = Vec3_Dot(xyz, ground) + groundDist;
    Vec3_MA(xyz, -h, light, xyz);
  }
}

void RB_DrawShadowEdges(void) {
  const int n = tess.numVertexes;
  triangleBatch_t batch;
  SetColor(batch, 0.2f);
  for (int i = 0; i < n; i++) {
    for (int e = 0; e < edgeTable.counts[i]; e++) {
      if (!edgeTable.edges[i][e].facing) continue;
      const int j = edgeTable.edges[i][e].other;
      int back = 0;
      // An edge is inside the lit side when another facing triangle runs it the opposite way.
      // Triangles 0,1,2 and 2,1,3 store 1->2 and 2->1, so neither is drawn; an edge without such a
      // partner is on the silhouette. Vertices are matched by index, not by position.
      for (int k = 0; k < edgeTable.counts[j]; k++) {
        if (edgeTable.edges[j][k].other == i && edgeTable.edges[j][k].facing) back++;
      }
      if (back) continue;
      // strip i, i + n, j, j + n
      batch.Add(tess.xyz[i], tess.xyz[i + n], tess.xyz[j]);
      batch.Add(tess.xyz[j], tess.xyz[i + n], tess.xyz[j + n]);
    }
  }
  batch.Draw();
}

void RB_BuildShadowVolume(void) {
  const int n = tess.numVertexes;
  // The extruded copies sit at i + n in the same array, so the batch may fill less than half of
  // it.
  if (n >= SHADER_MAX_VERTEXES / 2 || glConfig.stencilBits < 4) return;
  const float *lightDir = backEnd.currentEntity->lightDirection;
  for (int i = 0; i < n; i++) Vec3_MA(tess.xyz[i], -512, lightDir, tess.xyz[i + n]);
  memset(edgeTable.counts, 0, sizeof(int) * n);
  for (int t = 0; t + 2 < tess.numIndexes; t += 3) {
    const int a = tess.indexes[t], b = tess.indexes[t + 1], c = tess.indexes[t + 2];
    vector3_t ab, ac, normal;
    Vec3_Subtract(tess.xyz[b], tess.xyz[a], ab);
    Vec3_Subtract(tess.xyz[c], tess.xyz[a], ac);
    Vec3_Cross(ab, ac, normal);
    const int facing = Vec3_Dot(normal, lightDir) > 0;
    AddEdge(a, b, facing);
    AddEdge(b, c, facing);
    AddEdge(c, a, facing);
  }

  GL_Bind(tr.whiteImage);
  glEnable(GL_CULL_FACE);
  GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ZERO);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 255);
  const bool mirror = backEnd.viewParams.mirrored;
  glCullFace(mirror ? GL_FRONT : GL_BACK);
  // Stencil changes only where the depth test passes: one set of sides adds, the other subtracts,
  // and a surface between them keeps a non-zero count. Mirrored views reverse the winding, hence
  // the swapped culling.
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  RB_DrawShadowEdges();
  glCullFace(mirror ? GL_BACK : GL_FRONT);
  glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
  RB_DrawShadowEdges();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // the state cache knows nothing of the culling changed here
  glCache.faceCulling = -1;
}

void RB_StencilShadowFinish(void) {
  if (cg_shadows->integer != 2 || glConfig.stencilBits < 4) return;
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_NOTEQUAL, 0, 255);
  glDisable(GL_CLIP_PLANE0);
  glDisable(GL_CULL_FACE);
  glCache.faceCulling = -1;
  GL_Bind(tr.whiteImage);
  static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (Glsl()) {
    modelViewStack.Load(identity);
    uniformCache.SetMatrix(uniformCache.modelView, modelViewStack.Current());
    uniformCache.Apply();
  } else {
    glLoadIdentity();
  }
  // Multiplies what is on screen by the batch colour: at grey 0.6 a value of 100 becomes 60.
  GL_State(GLSTATE_DEPTH_WRITE | GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO);
  triangleBatch_t batch;
  SetColor(batch, 0.6f);
  // Eye-space corners, which is why the model view was reset to identity. At distance 10 a half
  // width of 100 covers about 84 degrees to each side.
  const float quad[4][3] = {{-100, 100, -10}, {100, 100, -10}, {100, -100, -10}, {-100, -100, -10}};
  batch.Add(quad[0], quad[1], quad[2]);
  batch.Add(quad[0], quad[2], quad[3]);
  batch.Draw();
  if (!Glsl()) glColor4f(1, 1, 1, 1);
  glDisable(GL_STENCIL_TEST);
}
