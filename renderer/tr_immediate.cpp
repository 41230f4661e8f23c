// Immediate drawing through the streaming ring buffer (GLSL path), coloured
// points and lines on either path, the image grid of r_showImages and the
// raw images of cinematics.
#include <glad/gl.h>

#include <cstring>

#include "core/cvar.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_state.h"

// Draws small batches of vertices and textured quads straight away, outside the queued render
// commands. Callers fill immediateArrays from index 0, and RB_DrawImmediate copies that data into
// a GL buffer at streamRingPosition and draws it with tessProgram. Without the GLSL path, the
// drawing functions use glBegin and glEnd instead. The image grid and Draw_StretchRaw share one
// quad helper, which overwrites the first four vertices. Cinematic frames go through
// R_UploadScratch, which keeps a texture's storage as long as the frame size stays the same.
immediateArrays_t immediateArrays;
// Created by R_StartGL on the GLSL path and set back to zero by RE_Shutdown. RB_DrawImmediate
// takes a zero in entry 1 to mean that it can't draw.
uint32_t streamBuffers[2];
// Counted in vertices, not bytes, so one number locates a batch in the position, texture
// coordinate and colour regions alike.
int streamRingPosition;

namespace {

// Byte offsets of two regions in the stream buffer. Positions lie before the first one, which
// leaves room for 8000 vertices of 16 bytes.
enum { STREAM_ST_OFFSET = 128000, STREAM_COLOR_OFFSET = 256000 };

}  // namespace

// Streams the first count vertices and draws them. With the ring at 100, four vertices go to byte
// 1600 for positions, 128800 for texture coordinates and 256400 for colours, and the next batch
// starts at 104.
void RB_DrawImmediate(int mode, int count, bool texCoords, bool colors) {
  if (count < 1 || !tessProgram || !tessProgram->program || !streamBuffers[1]) return;
  const int posLoc = tessProgram->locations[OglTessProgram::A_POS];
  const int tcLoc = texCoords ? tessProgram->locations[OglTessProgram::A_TC0] : -1;
  const int colLoc = colors ? tessProgram->locations[OglTessProgram::A_COL] : -1;
  if (posLoc == -1 && tcLoc == -1 && colLoc == -1) return;
  if (count > IMMEDIATE_MAX_VERTEXES) return;
  // A batch is never split: if it doesn't fit in the rest of the ring, all of it goes to the
  // start.
  if (streamRingPosition + count > IMMEDIATE_MAX_VERTEXES) streamRingPosition = 0;

  glUseProgram(tessProgram->program);
  glBindBuffer(GL_ARRAY_BUFFER, streamBuffers[1]);
  const int ring = streamRingPosition;
  if (posLoc != -1) {
    glBufferSubData(GL_ARRAY_BUFFER, ring * 16, count * 16, immediateArrays.xyz);
    // The pointers stay at the start of each region, because glDrawArrays gets ring as its first
    // vertex. Adding the ring offset here too would count it twice. The stride of 16 skips the
    // fourth float.
    glVertexAttribPointer(posLoc, 3, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(posLoc);
  }
  if (tcLoc != -1) {
    glBufferSubData(GL_ARRAY_BUFFER, STREAM_ST_OFFSET + ring * 8, count * 8, immediateArrays.st);
    glVertexAttribPointer(tcLoc, 2, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void *>(STREAM_ST_OFFSET));
    glEnableVertexAttribArray(tcLoc);
  }
  if (colLoc != -1) {
    glBufferSubData(GL_ARRAY_BUFFER, STREAM_COLOR_OFFSET + ring * 4, count * 4,
                    immediateArrays.color);
    glVertexAttribPointer(colLoc, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0,
                          reinterpret_cast<const void *>(STREAM_COLOR_OFFSET));
    glEnableVertexAttribArray(colLoc);
  }
  glDrawArrays(mode, ring, count);
  glUseProgram(0);
  if (posLoc != -1) glDisableVertexAttribArray(posLoc);
  if (tcLoc != -1) glDisableVertexAttribArray(tcLoc);
  if (colLoc != -1) glDisableVertexAttribArray(colLoc);
  // With a buffer still bound, later client-side array pointers would be read as offsets into it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  streamRingPosition += count;
}

// Stores one vertex for a later draw. The index is not checked, so i must lie within
// immediateArrays.
void RB_SetImmediateVertex(int i, const float *xyz, const byte color[4]) {
  float *out = immediateArrays.xyz[i];
  out[0] = xyz[0];
  out[1] = xyz[1];
  out[2] = xyz[2];
  out[3] = 1;
  memcpy(immediateArrays.color[i], color, 4);
}

// Draws vertices stored beforehand with RB_SetImmediateVertex. size is a point size or a line
// width depending on mode, and is put back to 1 afterwards.
void RB_DrawImmediateColored(int mode, int count, float size) {
  if (count < 1) return;
  if (mode == GL_POINTS) glPointSize(size); else glLineWidth(size);
  if (glExtConfig.glPath == GLPATH_GLSL) {
    RB_DrawImmediate(mode, count, false, true);
  } else {
    glBegin(mode);
    for (int i = 0; i < count; i++) {
      glColor4ubv(immediateArrays.color[i]);
      glVertex3fv(immediateArrays.xyz[i]);
    }
    glEnd();
  }
  if (mode == GL_POINTS) glPointSize(1); else glLineWidth(1);
}

namespace {

// The corners are in strip order, left to right on one edge and then on the other, unlike the
// GL_QUADS code, which goes round the outline. No vertex colours are sent.
void RB_ImmediateQuad(float x, float y, float w, float h, const float st[4][2]) {
  const float xy[4][2] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
  for (int k = 0; k < 4; k++) {
    immediateArrays.xyz[k][0] = xy[k][0];
    immediateArrays.xyz[k][1] = xy[k][1];
    immediateArrays.xyz[k][2] = 0;
    immediateArrays.xyz[k][3] = 1;
    immediateArrays.st[k][0] = st[k][0];
    immediateArrays.st[k][1] = st[k][1];
  }
  RB_DrawImmediate(GL_TRIANGLE_STRIP, 4, true, false);
}

}  // namespace

void RB_DrawImageGrid(void) {
  if (!backEnd.projection2D) RB_Begin2D();
  glClear(GL_COLOR_BUFFER_BIT);
  // Waiting for GL here and again after the loop makes the printed time cover the drawing itself,
  // not just the issuing of commands.
  glFinish();
  const int start = ri.Milliseconds();
  for (int i = 0; i < R_ImageCount(); i++) {
    image_t *image = R_ImageByIndex(i);
    int w = glConfig.vidWidth / 40, h = glConfig.vidHeight / 30;
    if (r_showImages->integer == 2) {
      // Scales the cell by the uploaded size, with 512 as full size: a 32 pixel cell shows a 256
      // wide image at 16 pixels. Multiplying first keeps the integer division from giving 0 too
      // early.
      w = w * image->uploadedWidth / 512;
      h = h * image->uploadedHeight / 512;
    }
    const float x = static_cast<float>((i % 40) * w), y = static_cast<float>((i / 30) * h);
    GL_Bind(image);
    if (glExtConfig.glPath == GLPATH_GLSL) {
      static const float st[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      RB_ImmediateQuad(x, y, static_cast<float>(w), static_cast<float>(h), st);
    } else {
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0);
      glVertex2f(x, y);
      glTexCoord2f(1, 0);
      glVertex2f(x + w, y);
      glTexCoord2f(1, 1);
      glVertex2f(x + w, y + h);
      glTexCoord2f(0, 1);
      glVertex2f(x, y + h);
      glEnd();
    }
  }
  glFinish();
  ri.Printf(PRINT_ALL, "%i msec to draw all images\n", ri.Milliseconds() - start);
}

namespace {

// A power of two has a single bit set, which n - 1 clears: 64 & 63 is 0, while 96 & 95 leaves 64.
bool R_IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Leaves the scratch image bound for the caller to draw with. R_Error does not return, so bad
// sizes and indexes never reach the texture code.
void R_UploadScratch(int cols, int rows, const byte *data, int scratch, int dirty) {
  if (!R_IsPowerOfTwo(cols) || !R_IsPowerOfTwo(rows)) {
    R_Error(ERRK_DROP, "Draw_StretchRaw: size not a power of 2: %i by %i", cols, rows);
  }
  if (scratch < 0 || scratch >= NUM_SCRATCH_IMAGES) {
    R_Error(ERRK_DROP, "Draw_StretchRaw: bad scratch image %i", scratch);
  }
  image_t *image = tr.scratchImage[scratch];
  GL_Bind(image);
  // A new size needs new storage, so the pixels are uploaded even if dirty is zero. At the same
  // size, a clean frame uploads nothing.
  if (cols != image->uploadedWidth || rows != image->uploadedHeight) {
    image->uploadedWidth = image->width = cols;
    image->uploadedHeight = image->height = rows;
    glTexImage2D(GL_TEXTURE_2D, 0, 3, cols, rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_ClampWrapMode()));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_ClampWrapMode()));
  } else if (dirty) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, cols, rows, GL_RGBA, GL_UNSIGNED_BYTE, data);
  }
}

}  // namespace

void Draw_StretchRaw(int x, int y, int w, int h, int cols, int rows, const byte *data,
                     int scratch, int dirty) {
  if (!tr.registered) return;
  // Commands queued earlier must be drawn first, because this picture is drawn at once and would
  // otherwise come before them.
  R_FlushCommandList();
  glFinish();
  const int start = r_speeds->integer ? ri.Milliseconds() : 0;
  R_UploadScratch(cols, rows, data, scratch, dirty);
  if (r_speeds->integer) {
    ri.Printf(PRINT_ALL, "::glTexSubImage2D %i, %i: %i msec\n", cols, rows,
              ri.Milliseconds() - start);
  }
  RB_Begin2D();
  const float l = tr.identityLight;
  if (glExtConfig.glPath == GLPATH_GLSL) {
    const float color[4] = {l, l, l, 1};
    uniformCache.SetPrimaryColor(color);
    uniformCache.Apply();
    static const float st[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    RB_ImmediateQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                     static_cast<float>(h), st);
  } else {
    glColor3f(l, l, l);
    // Insets the coordinates by half a texel so that linear filtering starts and ends on texel
    // centres: with 256 columns, s runs from 0.5 / 256 to 255.5 / 256.
    const float s0 = 0.5f / cols, t0 = 0.5f / rows;
    const float s1 = (cols - 0.5f) / cols, t1 = (rows - 0.5f) / rows;
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(static_cast<float>(x), static_cast<float>(y));
    glTexCoord2f(s1, t0);
    glVertex2f(static_cast<float>(x + w), static_cast<float>(y));
    glTexCoord2f(s1, t1);
    glVertex2f(static_cast<float>(x + w), static_cast<float>(y + h));
    glTexCoord2f(s0, t1);
    glVertex2f(static_cast<float>(x), static_cast<float>(y + h));
    glEnd();
  }
}

// Only refreshes the scratch texture; nothing is drawn, and the first two arguments are ignored.
void RE_UploadCinematic(int, int, int cols, int rows, const byte *data, int scratch, int dirty) {
  R_UploadScratch(cols, rows, data, scratch, dirty);
}
