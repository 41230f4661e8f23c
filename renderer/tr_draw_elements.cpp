// Vertex arrays and drawing of index lists on both GL paths: client arrays
// with strips or one list (path 1), the streaming ring buffer (path 2).
#include <glad/gl.h>

#include "core/cvar.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_tess.h"

namespace {

// Feeds vertex arrays to OpenGL and draws triangle lists from them. The setters either hand
// pointers to the fixed-function client arrays at once or, on the GLSL path, record them in
// glslFeed. R_DrawElements then picks the path: strips or a plain list for client arrays, or an
// upload of the recorded arrays into a ring buffer followed by one draw. Arrays must therefore be
// set and enabled before the draw, and on the GLSL path they must stay valid until it.
enum { RING_VERTEXES = IMMEDIATE_MAX_VERTEXES, ST0_OFFSET = 128000, ST1_OFFSET = 192000, COLOR_OFFSET = 256000 };

bool Glsl() { return glExtConfig.glPath == GLPATH_GLSL; }

// Switches the client unit just when it differs from the cached one, and leaves the cache alone.
// RestoreClientUnit must follow with the same unit, or later array calls would go to the wrong
// one.
void ClientUnit(int unit) {
  if (glCache.currentUnit != unit) glClientActiveTexture(GL_TEXTURE0 + unit);
}

void RestoreClientUnit(int unit) {
  if (glCache.currentUnit != unit) glClientActiveTexture(GL_TEXTURE0 + glCache.currentUnit);
}

// Discrete vertex calls: colour, texture coordinates, position per index.
void ElementDiscrete(int index) {
  // glVertex emits the vertex with whatever attributes are current, so colour and texture
  // coordinates must come before the position.
  glColor4ubv(tess.stageColors[index]);
  // Unit 1 being current is taken as the sign that two textures are in use, so both coordinate
  // sets are sent.
  if (glCache.currentUnit == 1) {
    glMultiTexCoord2fv(GL_TEXTURE0, tess.stageTexCoords[0][index]);
    glMultiTexCoord2fv(GL_TEXTURE1, tess.stageTexCoords[1][index]);
  } else {
    glTexCoord2fv(tess.stageTexCoords[0][index]);
  }
  glVertex3fv(tess.xyz[index]);
}

void ElementArray(int index) { glArrayElement(index); }

// Turns a triangle list into strips greedily, in list order. It reads three indexes straight away,
// so the count must be a multiple of three.
void DrawStrips(int numIndexes, const int32_t *indexes, void (*element)(int)) {
  if (numIndexes <= 0) return;
  glBegin(GL_TRIANGLE_STRIP);
  backEnd.stripBegins++;
  element(indexes[0]);
  element(indexes[1]);
  element(indexes[2]);
  backEnd.stripVertexes += 3;
  int last[3] = {indexes[0], indexes[1], indexes[2]};
  bool even = true;
  for (int i = 3; i + 2 < numIndexes; i += 3) {
    const int a = indexes[i], b = indexes[i + 1], c = indexes[i + 2];
    // Strip winding alternates, so the shared edge is matched by parity. The list 0 1 2, 2 1 3, 2
    // 3 4 becomes one strip 0 1 2 3 4: the second triangle matches as even, the third as odd.
    const bool continues = even ? (a == last[2] && b == last[1]) : (b == last[2] && a == last[0]);
    if (continues) {
      element(c);
      backEnd.stripVertexes++;
      even = !even;
    } else {
      glEnd();
      glBegin(GL_TRIANGLE_STRIP);
      backEnd.stripBegins++;
      element(a);
      element(b);
      element(c);
      backEnd.stripVertexes += 3;
      // A new strip starts with its first triangle in list winding, so parity starts over.
      even = true;
    }
    last[0] = a;
    last[1] = b;
    last[2] = c;
  }
  glEnd();
}

void DrawElementsGL11(int numIndexes, const int32_t *indexes) {
  const bool compiled = glExtConfig.flags[GLEXT_COMPILED_VERTEX_ARRAY] != 0;
  // Mode 0 lets the driver decide: one list when compiled vertex arrays are available, strips
  // otherwise. Modes 1 to 3 force a method, and other values draw nothing.
  switch (r_primitives->integer) {
    case 0:
      if (compiled) {
        glDrawElements(GL_TRIANGLES, numIndexes, GL_UNSIGNED_INT, indexes);
      } else {
        DrawStrips(numIndexes, indexes, ElementArray);
      }
      break;
    case 1: DrawStrips(numIndexes, indexes, ElementArray); break;
    case 2: glDrawElements(GL_TRIANGLES, numIndexes, GL_UNSIGNED_INT, indexes); break;
    case 3: DrawStrips(numIndexes, indexes, ElementDiscrete); break;
    default: break;
  }
}

void DrawElementsGLSL(int numIndexes, const int32_t *indexes) {
  glslFeed_t &f = glslFeed;
  const int count = f.feedVertexCount;
  // A batch that cannot fit the ring in one piece is not drawn at all.
  if (count <= 0 || count > RING_VERTEXES || !tessProgram || !tessProgram->program || !streamBuffers[1]) return;
  const int32_t *loc = tessProgram->locations;
  // A location of -1 stands both for an attribute the program lacks and for one that is not fed;
  // the steps below skip it either way.
  const int posLoc = f.feedPositions ? loc[OglTessProgram::A_POS] : -1;
  const int colLoc = f.feedColorsOn && f.feedColors ? loc[OglTessProgram::A_COL] : -1;
  const int tc0Loc = f.feedTexCoords0On && f.feedTexCoords0 ? loc[OglTessProgram::A_TC0] : -1;
  const int tc1Loc = f.feedTexCoords1On && f.feedTexCoords1 ? loc[OglTessProgram::A_TC1] : -1;
  if (posLoc == -1 && colLoc == -1 && tc0Loc == -1 && tc1Loc == -1) return;
  // A batch is never split across the end: with room for 100 vertices left, one of 200 starts
  // again at 0.
  if (streamRingPosition + count > RING_VERTEXES) streamRingPosition = 0;
  const int ring = streamRingPosition;
  const bool baseVertex = glExtConfig.flags[GLEXT_DRAW_ELEMENTS_BASE_VERTEX] && glDrawElementsBaseVertex;
  if (!baseVertex) {
    if (f.rebasedIndexes.capacity() < SHADER_MAX_INDEXES) f.rebasedIndexes.reserve(SHADER_MAX_INDEXES);
    f.rebasedIndexes.resize(numIndexes);
    // Without base-vertex drawing the ring offset goes into the indexes themselves: at ring 300,
    // index 5 becomes 305.
    for (int i = 0; i < numIndexes; i++) f.rebasedIndexes[i] = indexes[i] + ring;
  }
  glUseProgram(tessProgram->program);
  glBindBuffer(GL_ARRAY_BUFFER, streamBuffers[1]);
  if (posLoc != -1) {
    glBufferSubData(GL_ARRAY_BUFFER, ring * 16, count * 16, f.feedPositions);
    // The data goes to the batch's place in the ring, but the pointer stays at the start of the
    // region, because the base vertex or the rebased indexes already add the offset. Adding it
    // here as well would apply it twice.
    glVertexAttribPointer(posLoc, 3, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(posLoc);
  }
  if (tc0Loc != -1) {
    // Each attribute has its own region, indexed by the same ring position. 128000 bytes of
    // 16-byte positions and 64000 of 8-byte coordinates both hold 8000 vertices, so a larger ring
    // needs new offsets.
    glBufferSubData(GL_ARRAY_BUFFER, ST0_OFFSET + ring * 8, count * 8, f.feedTexCoords0);
    glVertexAttribPointer(tc0Loc, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void *>(ST0_OFFSET));
    glEnableVertexAttribArray(tc0Loc);
  }
  if (tc1Loc != -1) {
    glBufferSubData(GL_ARRAY_BUFFER, ST1_OFFSET + ring * 8, count * 8, f.feedTexCoords1);
    glVertexAttribPointer(tc1Loc, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void *>(ST1_OFFSET));
    glEnableVertexAttribArray(tc1Loc);
  }
  if (colLoc != -1) {
    glBufferSubData(GL_ARRAY_BUFFER, COLOR_OFFSET + ring * 4, count * 4, f.feedColors);
    // GL_TRUE maps the bytes 0 to 255 to 0 to 1 in the shader.
    glVertexAttribPointer(colLoc, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, reinterpret_cast<const void *>(COLOR_OFFSET));
    glEnableVertexAttribArray(colLoc);
  }
  if (baseVertex) {
    glDrawElementsBaseVertex(GL_TRIANGLES, numIndexes, GL_UNSIGNED_INT, indexes, ring);
  } else {
    glDrawElements(GL_TRIANGLES, numIndexes, GL_UNSIGNED_INT, f.rebasedIndexes.data());
  }
  glUseProgram(0);
  // The next program may use other locations, so no array is left enabled.
  if (posLoc != -1) glDisableVertexAttribArray(posLoc);
  if (tc0Loc != -1) glDisableVertexAttribArray(tc0Loc);
  if (tc1Loc != -1) glDisableVertexAttribArray(tc1Loc);
  if (colLoc != -1) glDisableVertexAttribArray(colLoc);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // The next batch is placed after this one, clear of data the GPU may still be reading.
  streamRingPosition += count;
}

}  // namespace

void RB_SetPositionArray(const float (*xyz)[4]) {
  if (Glsl()) {
    glslFeed.feedPositions = xyz;
    // The vertex count is taken here, not at the draw, so the batch must be complete before its
    // positions are set. The stride of 16 on the other path skips the fourth float.
    glslFeed.feedVertexCount = tess.numVertexes;
  } else {
    glVertexPointer(3, GL_FLOAT, 16, xyz);
  }
}

void RB_SetColorArray(const byte (*colors)[4]) {
  if (Glsl()) {
    glslFeed.feedColors = colors;
  } else {
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
  }
}

void RB_EnableColorArray(bool on) {
  if (Glsl()) {
    // Only recorded; at the draw the colours count when this is on and a pointer is set.
    glslFeed.feedColorsOn = on;
  } else if (on) {
    glEnableClientState(GL_COLOR_ARRAY);
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
  }
}

void RB_SetTexCoordArray(int unit, const float (*st)[2]) {
  if (Glsl()) {
    (unit ? glslFeed.feedTexCoords1 : glslFeed.feedTexCoords0) = st;
    return;
  }
  ClientUnit(unit);
  glTexCoordPointer(2, GL_FLOAT, 0, st);
  RestoreClientUnit(unit);
}

void RB_EnableTexCoordArray(int unit, bool on) {
  if (Glsl()) {
    (unit ? glslFeed.feedTexCoords1On : glslFeed.feedTexCoords0On) = on;
    return;
  }
  ClientUnit(unit);
  if (on) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  RestoreClientUnit(unit);
}

void RB_EnableUnit1(bool on) {
  if (Glsl()) {
    uniformCache.SetMultitexturing(on);
    uniformCache.Apply();
  } else if (on) {
    // Applies to the active texture unit, so unit 1 must already be selected.
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
}

void R_DrawElements(int numIndexes, const int32_t *indexes) {
  if (numIndexes <= 0) return;
  if (Glsl()) {
    DrawElementsGLSL(numIndexes, indexes);
  } else {
    DrawElementsGL11(numIndexes, indexes);
  }
}
