// 2D pictures and polygons: four vertices and two triangles a picture, a
// fan a polygon, in the batch of the command's shader.
#include "renderer/tr_2d.h"

#include <cmath>
#include <cstring>

#include "renderer/tr_backend.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_tess.h"

namespace {

// Turns 2D commands into vertices and indexes in the shared tess batch. The draw functions go
// through RB_Begin2DBatch first, which sets up the 2D projection if it is off, opens a batch for
// the command's shader and makes room, and then append geometry. Commands in a row with the same
// shader share a batch, so the last one is left open here for a later command to end. The pictures
// differ in corners and colours and share RB_AddQuad, while polygons write their own fan.
void RB_Begin2DBatch(shader_t *shader, int verts, int indexes) {
  if (!backEnd.projection2D) RB_Begin2D();
  if (shader != tess.shader) {
    if (tess.numIndexes) RB_EndSurface();
    RB_BeginSurface(shader, 0);
  }
  // Vertices must stay below maxShaderVerts and indexes may reach SHADER_MAX_INDEXES - 1. Callers
  // read tess.numVertexes as their base only after this check.
  if (tess.numVertexes + verts >= tess.maxShaderVerts || tess.numIndexes + indexes > SHADER_MAX_INDEXES - 1) {
    RB_CheckOverflow(verts, indexes);
  }
}

// Appends vertices 1..4 at the given corners with the picture's texture
// coordinates and indexes 4, 1, 3, 3, 1, 2.
void RB_AddQuad(const rcmdPic_t *cmd, const float corners[4][2], const byte *top,
                const byte *bottom) {
  const int base = tess.numVertexes;
  // With base 8 the indexes are 11, 8, 10 and 10, 8, 9: two triangles that share the diagonal
  // between corners 0 and 2.
  static const int order[6] = {3, 0, 2, 2, 0, 1};
  for (int i = 0; i < 6; i++) tess.indexes[tess.numIndexes + i] = base + order[i];
  const float st[4][2] = {{cmd->s1, cmd->t1}, {cmd->s2, cmd->t1}, {cmd->s2, cmd->t2}, {cmd->s1, cmd->t2}};
  for (int k = 0; k < 4; k++) {
    float *xyz = tess.xyz[base + k];
    xyz[0] = corners[k][0];
    xyz[1] = corners[k][1];
    xyz[2] = 0;
    xyz[3] = 1;
    tess.texCoords[base + k][0] = st[k][0];
    tess.texCoords[base + k][1] = st[k][1];
    memcpy(tess.vertexColors[base + k], k < 2 ? top : bottom, 4);
  }
  tess.numVertexes += 4;
  tess.numIndexes += 6;
}

}  // namespace

void RB_DrawPic(const rcmdPic_t *cmd) {
  RB_Begin2DBatch(cmd->shader, 4, 6);
  const float corners[4][2] = {{cmd->x, cmd->y},
                               {cmd->x + cmd->w, cmd->y},
                               {cmd->x + cmd->w, cmd->y + cmd->h},
                               {cmd->x, cmd->y + cmd->h}};
  RB_AddQuad(cmd, corners, backEnd.color2D, backEnd.color2D);
}

void RB_DrawRotatedPic(const rcmdPic_t *cmd) {
  RB_Begin2DBatch(cmd->shader, 4, 6);
  // The corners lie a quarter turn apart around (x, y), with w and h as radii. Angle counts whole
  // turns: at 0 the first corner is (x + w, y), at 0.25 it is (x, y + h).
  static const float quarter[4] = {0.0f, 1.5707964f, 3.1415927f, 4.712389f};
  float corners[4][2];
  for (int k = 0; k < 4; k++) {
    const double theta = static_cast<double>(cmd->angle) * 6.2831855f + quarter[k];
    corners[k][0] = static_cast<float>(cmd->x + cos(theta) * cmd->w);
    corners[k][1] = static_cast<float>(cmd->y + sin(theta) * cmd->h);
  }
  RB_AddQuad(cmd, corners, backEnd.color2D, backEnd.color2D);
}

void RB_DrawGradientPic(const rcmdPic_t *cmd) {
  RB_Begin2DBatch(cmd->shader, 4, 6);
  const float corners[4][2] = {{cmd->x, cmd->y},
                               {cmd->x + cmd->w, cmd->y},
                               {cmd->x + cmd->w, cmd->y + cmd->h},
                               {cmd->x, cmd->y + cmd->h}};
  RB_AddQuad(cmd, corners, backEnd.color2D, cmd->gradientColor);
}

void RB_DrawPolys2D(const rcmdPolys2D_t *cmd) {
  const int n = cmd->numVerts;
  if (n < 3) return;
  // A fan of n vertices has n - 2 triangles, so five vertices need 9 indexes.
  RB_Begin2DBatch(cmd->shader, n, 3 * n - 6);
  const int first = tess.numVertexes;
  for (int i = 0; i < n - 2; i++) {
    tess.indexes[tess.numIndexes++] = first;
    tess.indexes[tess.numIndexes++] = first + i + 1;
    tess.indexes[tess.numIndexes++] = first + i + 2;
  }
  for (int i = 0; i < n; i++) {
    const polyVert_t &v = cmd->verts[i];
    float *xyz = tess.xyz[tess.numVertexes];
    xyz[0] = v.xyz[0];
    xyz[1] = v.xyz[1];
    xyz[2] = 0;
    xyz[3] = 1;
    tess.texCoords[tess.numVertexes][0] = v.st[0];
    tess.texCoords[tess.numVertexes][1] = v.st[1];
    memcpy(tess.vertexColors[tess.numVertexes], v.modulate, 4);
    tess.numVertexes++;
  }
}
