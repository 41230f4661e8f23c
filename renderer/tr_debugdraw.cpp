// Debug drawing of the export table: filled polygons with white outlines
// (also the collision model's debug surfaces) and text at a point.
#include <glad/gl.h>

#include "renderer/tr_backend.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_glstate.h"

// Draws each debug polygon twice through one fan routine, filled and then as a white outline, and
// text as one display list per character. On the GLSL path the fan fills the shared immediate
// arrays and cuts off points past their limit; otherwise it uses glBegin. Depth range changes are
// put back to 0..1 before returning.
static void R_DebugFan(const float color[4], int numPoints, const float *points) {
  if (glExtConfig.glPath == GLPATH_GLSL) {
    if (numPoints > IMMEDIATE_MAX_VERTEXES) numPoints = IMMEDIATE_MAX_VERTEXES;
    for (int i = 0; i < numPoints; i++) {
      for (int k = 0; k < 3; k++) immediateArrays.xyz[i][k] = points[i * 3 + k];
      immediateArrays.xyz[i][3] = 1;
    }
    uniformCache.SetPrimaryColor(color);
    uniformCache.Apply();
    RB_DrawImmediate(GL_TRIANGLE_FAN, numPoints, false, false);
  } else {
    glColor3f(color[0], color[1], color[2]);
    glBegin(GL_POLYGON);
    for (int i = 0; i < numPoints; i++) glVertex3fv(points + i * 3);
    glEnd();
  }
}

void R_DebugPolygon(int color, int numPoints, float *points) {
  GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE | GLSTATE_DEPTH_WRITE);
  // The low three bits are red, green and blue, so color 5 fills with red and blue.
  const float fill[4] = {static_cast<float>(color & 1), static_cast<float>((color >> 1) & 1),
                         static_cast<float>((color >> 2) & 1), 1};
  R_DebugFan(fill, numPoints, points);
  GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE | GLSTATE_DEPTH_WRITE | GLSTATE_LINES);
  // Squeezes the outline to the nearest depth, so the geometry behind it doesn't hide it.
  glDepthRange(0, 0);
  const float white[4] = {1, 1, 1, 1};
  R_DebugFan(white, numPoints, points);
  glDepthRange(0, 1);
}

void R_DebugText(const vector3_t origin, float r, float g, float b, const char *text,
                 int neverOcclude) {
  if (neverOcclude) glDepthRange(0, 0);
  if (glExtConfig.glPath != GLPATH_GLSL) {
    // glRasterPos latches the current colour, so the colour has to be set before it.
    glColor3f(r, g, b);
    glRasterPos3fv(origin);
    glPushAttrib(GL_LIST_BIT);
    glListBase(0);
    for (const char *c = text; *c; c++) glCallList(static_cast<unsigned char>(*c));
    glListBase(0);
    glPopAttrib();
  }
  if (neverOcclude) glDepthRange(0, 1);
}
