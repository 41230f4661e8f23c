// R_MarkFragments: world surfaces near a projected quadrilateral, their
// triangles clipped by the mark's volume (flat faces by a square with
// texture coordinates) and written as fragments of points.
#include "renderer/tr_marks.h"

#include <cmath>
#include <cstring>

#include "core/mathlib.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"

namespace {

const float MARK_EPSILON = 0.5f;

struct markPlanes_t {
  int count;
  vector3_t normals[6];
  float dists[6];
};

// What one call writes into the caller's buffers.
struct markOutput_t {
  int maxPoints, maxFragments;
  float *pointBuffer;
  markFragment_t *fragments;
  int numPoints, numFragments;
};

void BoxSurfaces(worldNode_t *node, const vector3_t mins, const vector3_t maxs, const vector3_t dir,
                 worldSurface_t **list, int *count) {
  // descend iteratively on one side, recursing only where the box straddles a plane
  while (node->contents == -1) {
    if (node->markFrame < tr.markCount - 2) return;
    const int side = Plane_BoxSide(mins, maxs, node->plane);
    if (side == 1) {
      node = node->children[0];
    } else if (side == 2) {
      node = node->children[1];
    } else {
      BoxSurfaces(node->children[0], mins, maxs, dir, list, count);
      node = node->children[1];
    }
  }
  if (node->markFrame < tr.markCount - 2) return;
  if (node->contents & 0x20000000) return;
  for (int i = 0; i < node->leafSurfaceCount && *count < MAX_MARK_SURFACES; i++) {
    worldSurface_t *surf = node->leafSurfaces[i];
    if (surf->lastView == tr.viewCount) continue;
    surf->lastView = tr.viewCount;
    const shader_t *sh = surf->shader;
    if (!sh || (sh->surfaceFlags & (0x10 | 0x20)) || (sh->contentFlags & 0x40)) continue;
    const int type = *surf->data;
    if (type != ST_FACE && type != ST_GRID && type != ST_TRIANGLES) continue;
    if (type == ST_FACE) {
      const plane_t &plane = reinterpret_cast<const srfWorldHead_t *>(surf->data)->plane;
      if (plane.type != 4 && (Plane_BoxSide(mins, maxs, &plane) != 3 || Vec3_Dot(plane.normal, dir) < -0.5f)) {
        continue;
      }
    }
    list[(*count)++] = surf;
  }
}

// Clips a polygon by every plane in turn and writes what is left as a fragment.
// Returns false once the fragment limit is reached.
bool AddFragment(int numPoints, vector3_t (*buffers)[MAX_VERTS_ON_POLY], const markPlanes_t &planes,
                 markOutput_t &out, const float *texOrigin, const float *texS, const float *texT,
                 float texScale) {
  int ping = 0;
  for (int i = 0; i < planes.count; i++) {
    R_ClipPolygonToPlane(numPoints, buffers[ping], &numPoints, buffers[!ping], planes.normals[i],
                         planes.dists[i], MARK_EPSILON);
    ping = !ping;
    if (!numPoints) return true;
  }
  if (out.numPoints + numPoints > out.maxPoints) return true;  // dropped; the search goes on
  markFragment_t &frag = out.fragments[out.numFragments++];
  frag.firstPoint = out.numPoints;
  frag.numPoints = texOrigin ? -numPoints : numPoints;
  for (int i = 0; i < numPoints; i++) {
    float *p = out.pointBuffer + (out.numPoints + i) * 5;
    Vec3_Copy(buffers[ping][i], p);
    if (texOrigin) {
      vector3_t delta;
      Vec3_Subtract(p, texOrigin, delta);
      p[3] = 0.5f + Vec3_Dot(delta, texS) * texScale;
      p[4] = 0.5f + Vec3_Dot(delta, texT) * texScale;
    }
  }
  out.numPoints += numPoints;
  return out.numFragments < out.maxFragments;
}

bool AddTriangle(const float *a, const float *b, const float *c, const markPlanes_t &planes,
                 markOutput_t &out, const float *texOrigin = nullptr,
                 const float *texS = nullptr, const float *texT = nullptr, float texScale = 0) {
  static vector3_t buffers[2][MAX_VERTS_ON_POLY];
  Vec3_Copy(a, buffers[0][0]);
  Vec3_Copy(b, buffers[0][1]);
  Vec3_Copy(c, buffers[0][2]);
  return AddFragment(3, buffers, planes, out, texOrigin, texS, texT, texScale);
}

// dot(dir, normal) of the triangle a, b, c with normal
// normalized cross(a - b, c - b): for a grid cell's triangles in the order
// below, the side the grid faces (its vertex normals point there too).
float TriangleFacing(const float *a, const float *b, const float *c, const vector3_t dir) {
  vector3_t v1, v2, normal;
  Vec3_Subtract(a, b, v1);
  Vec3_Subtract(c, b, v2);
  Vec3_Cross(v1, v2, normal);
  Vec3_Normalize(normal);
  return Vec3_Dot(normal, dir);
}

// A curve takes marks on the side it faces, as a flat face does: the mark
// direction points out of the surface, along its normal.
bool GridFragments(const srfGridMesh_t *grid, const vector3_t dir, const markPlanes_t &planes,
                   markOutput_t &out) {
  const int w = grid->width;
  for (int m = 0; m < grid->height - 1; m++) {
    for (int n = 0; n < w - 1; n++) {
      const drawVert_t *dv = grid->verts + m * w + n;
      const float *p00 = dv[0].xyz, *p10 = dv[w].xyz, *p01 = dv[1].xyz, *p11 = dv[w + 1].xyz;
      if (TriangleFacing(p00, p10, p01, dir) > 0.1f && !AddTriangle(p00, p10, p01, planes, out)) {
        return false;
      }
      if (TriangleFacing(p01, p10, p11, dir) > 0.05f && !AddTriangle(p01, p10, p11, planes, out)) {
        return false;
      }
    }
  }
  return true;
}

// Triangle soups take the mark's own volume in both modes: its planes turned
// inside out keep nothing (the two slab planes then face apart).
bool SoupFragments(const srfTriangles_t *soup, const markPlanes_t &planes, markOutput_t &out) {
  for (int i = 0; i + 2 < soup->numIndexes; i += 3) {
    const int32_t *ix = soup->indexes + i;
    if (!AddTriangle(soup->verts[ix[0]].xyz, soup->verts[ix[1]].xyz, soup->verts[ix[2]].xyz, planes, out)) {
      return false;
    }
  }
  return true;
}

const int32_t *FaceIndexes(const srfSurfaceFace_t *face) {
  return reinterpret_cast<const int32_t *>(reinterpret_cast<const byte *>(face) + face->ofsIndices);
}

bool FaceTriangles(const srfSurfaceFace_t *face, const markPlanes_t &planes, markOutput_t &out,
                   const float *texOrigin = nullptr, const float *texS = nullptr,
                   const float *texT = nullptr, float texScale = 0) {
  const int32_t *ix = FaceIndexes(face);
  for (int i = 0; i + 2 < face->numIndices; i += 3) {
    if (!AddTriangle(face->points[ix[i]], face->points[ix[i + 1]], face->points[ix[i + 2]], planes, out,
                     texOrigin, texS, texT, texScale)) {
      return false;
    }
  }
  return true;
}

// A flat face in the normal mode: clipped by a square of side 2 x radius on
// the face, turned by orientation about its normal, with texture coordinates.
bool FaceSquareFragments(const srfSurfaceFace_t *face, const vector3_t centre, const vector3_t dir,
                         const vector3_t markDir, float radius, float orientation, markOutput_t &out) {
  const plane_t &plane = face->head.plane;
  const bool usable = plane.type != 4;
  vector3_t n;
  Vec3_Copy(usable ? plane.normal : markDir, n);
  vector3_t p;
  Vec3_Copy(centre, p);
  if (usable) {
    const float a = Vec3_Dot(centre, n) - plane.dist;
    if ((a < -0.5f && Vec3_Dot(dir, n) >= 0.01f) || fabsf(a) > radius) return true;
    Vec3_MA(p, -a, markDir, p);
    Vec3_MA(p, -(Vec3_Dot(p, n) - plane.dist), n, p);
  }
  vector3_t perp, u, v;
  Vec3_Perpendicular(n, perp);
  Vec3_RotateAroundAxis(u, n, perp, orientation);
  Vec3_Cross(n, u, v);
  vector3_t corners[4];
  const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int k = 0; k < 4; k++) {
    Vec3_MA(p, signs[k][0] * radius, v, corners[k]);
    Vec3_MA(corners[k], signs[k][1] * radius, u, corners[k]);
  }
  markPlanes_t square;
  square.count = 4;
  for (int k = 0; k < 4; k++) {
    vector3_t edge;
    Vec3_Subtract(corners[(k + 1) % 4], corners[k], edge);
    Vec3_Cross(edge, n, square.normals[k]);
    Vec3_Normalize(square.normals[k]);
    square.dists[k] = Vec3_Dot(square.normals[k], corners[k]);
  }
  return FaceTriangles(face, square, out, p, v, u, 0.5f / radius);
}

}  // namespace

void R_ClipPolygonToPlane(int numIn, const vector3_t *in, int *numOut, vector3_t *out,
                          const vector3_t normal, float dist, float epsilon) {
  *numOut = 0;
  if (numIn >= MARK_MAX_INPUT_POINTS) return;
  R_ClipPolygonFront(numIn, in, numOut, out, normal, dist, epsilon);
}

int R_MarkFragments(float orientation, const vector3_t *points, const vector3_t projection,
                    int maxPoints, float *pointBuffer, int maxFragments, markFragment_t *fragmentBuffer) {
  if (!worldState.world || !s_worldData.nodes) return 0;
  tr.viewCount++;
  vector3_t centre = {0, 0, 0};
  for (int i = 0; i < 4; i++) Vec3_Add(centre, points[i], centre);
  Vec3_Scale(centre, 0.25f, centre);

  const bool deep = maxFragments < 0;
  if (deep) maxFragments = -maxFragments;
  if (maxFragments == 0 || maxPoints <= 0) return 0;
  vector3_t dir;
  const float radius = 0.5f * Vec3_NormalizeTo(projection, dir);
  vector3_t markDir;
  Vec3_Scale(dir, deep ? -1.0f : 1.0f, markDir);
  const float farScale = deep ? 1 + 4 * radius : 1;
  const float nearOffset = deep ? 20 + 4 * radius : 20;
  const float halfThickness = deep ? 11 * radius : radius;

  vector3_t mins, maxs;
  Bounds_Clear(mins, maxs);
  for (int i = 0; i < 4; i++) {
    vector3_t p;
    Bounds_AddPoint(points[i], mins, maxs);
    Vec3_MA(points[i], farScale, projection, p);
    Bounds_AddPoint(p, mins, maxs);
    Vec3_MA(points[i], -nearOffset, dir, p);
    Bounds_AddPoint(p, mins, maxs);
  }

  markPlanes_t planes;
  planes.count = 6;
  for (int i = 0; i < 4; i++) {
    vector3_t edge, back;
    Vec3_Subtract(points[(i + 1) % 4], points[i], edge);
    Vec3_Scale(projection, -1, back);
    Vec3_Cross(edge, back, planes.normals[i]);
    Vec3_Normalize(planes.normals[i]);
    planes.dists[i] = Vec3_Dot(planes.normals[i], points[i]);
  }
  Vec3_Copy(dir, planes.normals[4]);
  planes.dists[4] = Vec3_Dot(dir, points[0]) - halfThickness;
  Vec3_Scale(dir, -1, planes.normals[5]);
  planes.dists[5] = Vec3_Dot(planes.normals[5], points[0]) - halfThickness;

  static worldSurface_t *surfaces[MAX_MARK_SURFACES];
  int numSurfaces = 0;
  BoxSurfaces(s_worldData.nodes, mins, maxs, dir, surfaces, &numSurfaces);

  markOutput_t out = {maxPoints, maxFragments, pointBuffer, fragmentBuffer, 0, 0};
  for (int i = 0; i < numSurfaces; i++) {
    const int *data = surfaces[i]->data;
    bool more = true;
    if (*data == ST_GRID) {
      more = GridFragments(reinterpret_cast<const srfGridMesh_t *>(data), dir, planes, out);
    } else if (*data == ST_TRIANGLES) {
      more = SoupFragments(reinterpret_cast<const srfTriangles_t *>(data), planes, out);
    } else if (deep) {
      more = FaceTriangles(reinterpret_cast<const srfSurfaceFace_t *>(data), planes, out);
    } else {
      more = FaceSquareFragments(reinterpret_cast<const srfSurfaceFace_t *>(data), centre, dir, markDir,
                                 radius, orientation, out);
    }
    if (!more) break;
  }
  return out.numFragments;
}
