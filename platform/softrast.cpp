// Rasteriser of Dear ImGui draw lists into a 32-bit framebuffer.
#include "platform/softrast.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Draws Dear ImGui output in software, into pixels with alpha in the top byte, then red, green and
// blue. SoftRast_RenderDrawData clears the framebuffer and passes each command with its run of
// indices to SoftRast_RenderDrawCommand. That function looks six indices ahead: textured quads go
// to TexturedRect, flat upright rectangles to FillRect, and what remains to Triangle. This struct
// pairs a surface with the uv of its white texel, by which IsWhite recognises plain shapes drawn
// with a texture bound.
struct texture_t {
  const SDL_Surface *surf;  // null: untextured
  float whiteU, whiteV;
};

// Clip rectangle in the same coordinates as the vertices; x1 and y1 are exclusive.
struct clip_t {
  float x0, y0, x1, y1;
};

// Exchanges the red and blue bytes: Dear ImGui's colour words and the font
// surface's words into framebuffer order.
inline uint32_t SwapRB(uint32_t c) {
  // 0x80112233 becomes 0x80332211. Applying it twice gives the word back, so it serves in both
  // directions.
  return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

// Float to int, truncated toward zero, saturated (and NaN as 0) so that
// stray coordinates cannot overflow the conversion.
inline int Trunc(float f) {
  if (!(f == f)) return 0;
  if (f > 1.0e8f) return 100000000;
  if (f < -1.0e8f) return -100000000;
  return (int)f;
}

// Rounds 2.5 to 3. Negative values are cut toward zero instead, which does not matter to FillRect,
// as it clamps its start to 0.
inline int Near(float t) { return Trunc(t + 0.5f); }

// Colour with alpha a (0..255) over the old pixel, integer arithmetic.
inline uint32_t BlendInt(uint32_t src, uint32_t dst) {
  // Alpha 255 gives the source colour exactly and alpha 0 the old pixel. Alpha 128 with red 255
  // over red 0 gives 128. An opaque old pixel stays opaque.
  const uint32_t a = src >> 24, ia = 255 - a;
  const uint32_t r = (a * ((src >> 16) & 0xFF) + ia * ((dst >> 16) & 0xFF)) / 255;
  const uint32_t g = (a * ((src >> 8) & 0xFF) + ia * ((dst >> 8) & 0xFF)) / 255;
  const uint32_t b = (a * (src & 0xFF) + ia * (dst & 0xFF)) / 255;
  const uint32_t na = (a * 255 + ia * (dst >> 24)) / 255;
  return (na << 24) | (r << 16) | (g << 8) | b;
}

// Nearest texel in framebuffer order.
inline uint32_t Texel(const SDL_Surface *s, float u, float v) {
  // u from 0 to 1 spans the first to the last column: with w = 5, u = 0.5 gives 2.5, hence column
  // 2.
  float fc = (float)(s->w - 1) * u + 0.5f;
  float fr = (float)(s->h - 1) * v + 0.5f;
  // Written as a negated comparison so that NaN ends up at 0 as well, before the cast to int.
  if (!(fc >= 0.0f)) fc = 0.0f;
  if (fc > (float)(s->w - 1)) fc = (float)(s->w - 1);
  if (!(fr >= 0.0f)) fr = 0.0f;
  if (fr > (float)(s->h - 1)) fr = (float)(s->h - 1);
  const int col = (int)fc, row = (int)fr;
  // pitch is in bytes and may exceed four times the width, so the row offset is applied to a byte
  // pointer.
  const uint32_t *line = (const uint32_t *)((const uint8_t *)s->pixels + (size_t)row * s->pitch);
  return SwapRB(line[col]);
}

// The comparison is exact, so it relies on plain shapes carrying the very uv stored in whiteU and
// whiteV.
inline bool IsWhite(const texture_t &t, const ImDrawVert &v) {
  return !t.surf || (v.uv.x == t.whiteU && v.uv.y == t.whiteV);
}

void FillRect(softFramebuffer_t *fb, float px0, float py0, float px1, float py1, uint32_t color) {
  const int x0 = std::max(Near(px0), 0), x1 = std::min(Near(px1), fb->width);
  const int y0 = std::max(Near(py0), 0), y1 = std::min(Near(py1), fb->height);
  // Remembers the last blend, as neighbouring pixels are often equal. The pair must match from the
  // start, so it begins with the result over 0, the value of a cleared pixel.
  uint32_t lastOld = 0, lastNew = BlendInt(color, 0);
  for (int y = y0; y < y1; y++) {
    uint32_t *p = fb->pixels + (size_t)y * fb->width;
    for (int x = x0; x < x1; x++) {
      if (p[x] != lastOld) {
        lastOld = p[x];
        lastNew = BlendInt(color, lastOld);
      }
      p[x] = lastNew;
    }
  }
}

// a is the top left corner and b the bottom right. The caller has checked that the corners share
// one colour and that uv runs straight along x and y, so a.col and two constant steps are enough.
void TexturedRect(softFramebuffer_t *fb, const texture_t &tex, const clip_t &clip, const ImDrawVert &a,
                  const ImDrawVert &b) {
  if (!(b.pos.x > a.pos.x) || !(b.pos.y > a.pos.y)) return;  // empty or flipped
  const float du = (b.uv.x - a.uv.x) / (b.pos.x - a.pos.x);
  const float dv = (b.uv.y - a.uv.y) / (b.pos.y - a.pos.y);
  const int x0 = std::max(Trunc(std::max(a.pos.x, clip.x0)), 0);
  // Taking off 0.5 makes the clip edge exclusive: clip.x1 = 100 gives Trunc(99.5) + 1 = 100, so
  // column 99 is the last.
  const int x1 = std::min(fb->width, Trunc(std::min(clip.x1 - 0.5f, b.pos.x)) + 1);
  const int y0 = std::max(Trunc(std::max(a.pos.y, clip.y0)), 0);
  const int y1 = std::min(fb->height, Trunc(std::min(clip.y1 - 0.5f, b.pos.y)) + 1);
  const uint32_t color = SwapRB(a.col);
  const uint32_t cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
  const uint32_t ca = color >> 24;
  // Sampled at pixel centres and counted from the unclipped corner, so clipping does not shift the
  // image. With a.pos.x = 10 and x0 = 14, u starts 4.5 steps in.
  const float u0 = a.uv.x + ((float)x0 + 0.5f - a.pos.x) * du;
  float v = a.uv.y + ((float)y0 + 0.5f - a.pos.y) * dv;
  for (int y = y0; y < y1; y++, v += dv) {
    uint32_t *p = fb->pixels + (size_t)y * fb->width;
    float u = u0;
    for (int x = x0; x < x1; x++, u += du) {
      const uint32_t t = Texel(tex.surf, u, v);
      const uint32_t ta = t >> 24;
      if (ta == 0) continue;
      if (t == 0xFFFFFFFFu) {
        p[x] = color;
        continue;
      }
      // Texel times vertex colour, channel by channel: two alphas of 128 give 64.
      const uint32_t src = ((ca * ta / 255) << 24) | ((cr * ((t >> 16) & 0xFF) / 255) << 16) |
                           ((cg * ((t >> 8) & 0xFF) / 255) << 8) | (cb * (t & 0xFF) / 255);
      p[x] = BlendInt(src, p[x]);
    }
  }
}

// NaN fails both comparisons and becomes 0.
inline float Clamp01(float f) { return f > 1.0f ? 1.0f : (f > 0.0f ? f : 0.0f); }

// Edge function of a to b at p; for (v0, v1, v2) it equals the area term h.
inline float EdgeF(const ImVec2 &a, const ImVec2 &b, float px, float py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Decides who owns a pixel centre lying exactly on an edge. Two neighbours of the same winding run
// along their shared edge in opposite directions, so just one of them gets true and the pixel is
// not blended twice.
inline bool IsTopLeft(const ImVec2 &a, const ImVec2 &b) {
  const float dy = b.y - a.y;
  return dy > 0.0f || (dy == 0.0f && b.x - a.x < 0.0f);
}

struct fixedPt_t {
  int64_t x, y;
};

// 1.5 becomes 384. floor rounds negatives the same way as positives. The 64-bit fields are needed
// for the edge products: 4000 pixels are 1024000 units, and the square of that is far beyond 32
// bits.
inline fixedPt_t ToFixed(const ImVec2 &p) {
  return {(int64_t)std::floor((double)p.x * 256.0), (int64_t)std::floor((double)p.y * 256.0)};
}

void Triangle(softFramebuffer_t *fb, const texture_t *tex, const clip_t &clip, const ImDrawVert &v0,
              const ImDrawVert &v1, const ImDrawVert &v2) {
  const ImVec2 &p0 = v0.pos, &p1 = v1.pos, &p2 = v2.pos;
  const float h = (p2.y - p0.y) * (p1.x - p0.x) - (p1.y - p0.y) * (p2.x - p0.x);
  // h is twice the signed area. Zero, infinity and NaN are refused here because h is a divisor
  // below and the corners are converted to integers.
  if (!(h != 0.0f) || !std::isfinite(h)) return;

  const float minX = std::min(p0.x, std::min(p1.x, p2.x)), maxX = std::max(p0.x, std::max(p1.x, p2.x));
  const float minY = std::min(p0.y, std::min(p1.y, p2.y)), maxY = std::max(p0.y, std::max(p1.y, p2.y));
  const int x0 = std::max(Trunc(std::max(minX, clip.x0)), 0);
  const int x1 = std::min(fb->width, Trunc(std::min(clip.x1 - 0.5f, maxX)) + 1);
  const int y0 = std::max(Trunc(std::max(minY, clip.y0)), 0);
  const int y1 = std::min(fb->height, Trunc(std::min(clip.y1 - 0.5f, maxY)) + 1);
  if (x0 >= x1 || y0 >= y1) return;

  // Edges opposite v0, v1, v2 in 24.8 fixed point, signs normalised by h.
  const fixedPt_t f[3] = {ToFixed(p0), ToFixed(p1), ToFixed(p2)};
  // Makes the inside positive for either winding, so no triangle is dropped for facing the other
  // way.
  const int64_t sign = h > 0.0f ? 1 : -1;
  const int from[3] = {1, 2, 0}, to[3] = {2, 0, 1};
  const ImVec2 *pts[3] = {&p0, &p1, &p2};
  int64_t stepX[3], bias[3], rowStart[3];
  // Centre of the first column: x0 = 3 gives 896, which is 3.5 pixels.
  const int64_t sx = 256 * (int64_t)x0 + 128;
  for (int e = 0; e < 3; e++) {
    const fixedPt_t &a = f[from[e]], &b = f[to[e]];
    // An edge value is linear in x and y, so one addition per pixel replaces the products. In
    // integers the sums stay exact and do not drift along a row.
    stepX[e] = -(b.y - a.y) * 256 * sign;
    // A centre on the edge has the value 0, which passes against bias 0 and fails against bias 1.
    bias[e] = IsTopLeft(*pts[from[e]], *pts[to[e]]) ? 0 : 1;
    rowStart[e] = sign * ((b.x - a.x) * (256 * (int64_t)y0 + 128 - a.y) - (b.y - a.y) * (sx - a.x));
  }
  int64_t stepY[3];
  for (int e = 0; e < 3; e++) stepY[e] = sign * (f[to[e]].x - f[from[e]].x) * 256;

  // With all three vertices on the white texel, the lookup would change nothing and is skipped.
  const bool textured = tex && tex->surf && !(IsWhite(*tex, v0) && IsWhite(*tex, v1) && IsWhite(*tex, v2));
  const bool sameColor = v0.col == v1.col && v1.col == v2.col;
  const bool flat = !textured && sameColor;
  const uint32_t c[3] = {SwapRB(v0.col), SwapRB(v1.col), SwapRB(v2.col)};
  const uint32_t flatColor = c[0];
  uint32_t lastOld = 0, lastNew = BlendInt(flatColor, 0);

  for (int y = y0; y < y1; y++) {
    int64_t e0 = rowStart[0], e1 = rowStart[1], e2 = rowStart[2];
    // Advanced before the pixel loop, so leaving that loop early does not upset the next row.
    rowStart[0] += stepY[0];
    rowStart[1] += stepY[1];
    rowStart[2] += stepY[2];
    uint32_t *p = fb->pixels + (size_t)y * fb->width;
    bool entered = false;
    for (int x = x0; x < x1; x++, e0 += stepX[0], e1 += stepX[1], e2 += stepX[2]) {
      if (e0 < bias[0] || e1 < bias[1] || e2 < bias[2]) {
        // A triangle covers one unbroken span per row, so after leaving it the rest of the row is
        // outside.
        if (entered) break;
        continue;
      }
      entered = true;
      if (flat) {
        if (p[x] != lastOld) {
          lastOld = p[x];
          lastNew = BlendInt(flatColor, lastOld);
        }
        p[x] = lastNew;
        continue;
      }
      const float fx = (float)x, fy = (float)y;
      // Weights of the three vertices, adding up to 1. For corners (0,0), (4,0), (0,4), h is 16
      // and the point (1,1) gets 0.5, 0.25 and 0.25. They are taken at (x, y) while coverage is
      // tested at the centre, so a weight can fall slightly outside 0 to 1; hence Clamp01 on the
      // colours.
      const float w0 = EdgeF(p1, p2, fx, fy) / h, w1 = EdgeF(p2, p0, fx, fy) / h, w2 = EdgeF(p0, p1, fx, fy) / h;
      float ch[4];  // a, r, g, b
      for (int k = 0; k < 4; k++) {
        // k = 0 to 3 gives shifts 24, 16, 8 and 0.
        const int shift = 24 - 8 * k;
        if (sameColor)
          ch[k] = (float)((c[0] >> shift) & 0xFF) / 255.0f;
        else
          ch[k] = Clamp01((w0 * ((c[0] >> shift) & 0xFF) + w1 * ((c[1] >> shift) & 0xFF) +
                           w2 * ((c[2] >> shift) & 0xFF)) / 255.0f);
      }
      float alpha = ch[0];
      if (textured) {
        const float u = w0 * v0.uv.x + w1 * v1.uv.x + w2 * v2.uv.x;
        const float v = w0 * v0.uv.y + w1 * v1.uv.y + w2 * v2.uv.y;
        // Just the texel's alpha is used here; the colour comes from the vertices, unlike in
        // TexturedRect.
        alpha *= (float)(Texel(tex->surf, u, v) >> 24) / 255.0f;
      }
      if (alpha <= 0.0f) continue;
      if (alpha >= 1.0f) {
        p[x] = 0xFF000000u | ((uint32_t)(ch[1] * 255.0f + 0.5f) << 16) | ((uint32_t)(ch[2] * 255.0f + 0.5f) << 8) |
               (uint32_t)(ch[3] * 255.0f + 0.5f);
        continue;
      }
      const uint32_t old = p[x];
      uint32_t out = (uint32_t)(((float)(old >> 24) / 255.0f * (1.0f - alpha) + alpha) * 255.0f + 0.5f) << 24;
      for (int k = 1; k < 4; k++) {
        const int shift = 24 - 8 * k;
        const float o = (float)((old >> shift) & 0xFF) / 255.0f;
        out |= (uint32_t)((o * (1.0f - alpha) + ch[k] * alpha) * 255.0f + 0.5f) << shift;
      }
      p[x] = out;
    }
  }
}

inline bool SameRectCorner(float v, float lo, float hi) { return v == lo || v == hi; }

}  // namespace

void SoftRast_RenderDrawCommand(softFramebuffer_t *fb, const ImDrawVert *vtx, int numVerts, const ImDrawIdx *idx,
                                const ImDrawCmd *cmd, const ImVec2 *white) {
  texture_t tex = {(const SDL_Surface *)cmd->TextureId, 0.0f, 0.0f};
  if (tex.surf) {
    // Texel reads whole 32-bit words, so a surface of another pixel size is not drawn.
    if (!tex.surf->pixels || !tex.surf->format || tex.surf->format->BytesPerPixel != 4 || tex.surf->w <= 0 ||
        tex.surf->h <= 0)
      return;
    // Without a given white uv, the centre of the first texel is taken for it.
    tex.whiteU = white ? white->x : 0.5f / (float)tex.surf->w;
    tex.whiteV = white ? white->y : 0.5f / (float)tex.surf->h;
  }
  const clip_t clip = {cmd->ClipRect.x, cmd->ClipRect.y, cmd->ClipRect.z, cmd->ClipRect.w};
  const unsigned count = cmd->ElemCount;
  for (unsigned i = 0; i + 3 <= count;) {
    if (idx[i] >= numVerts || idx[i + 1] >= numVerts || idx[i + 2] >= numVerts) {
      i += 3;  // index past the vertex buffer
      continue;
    }
    const ImDrawVert &a = vtx[idx[i]], &b = vtx[idx[i + 1]], &c = vtx[idx[i + 2]];
    // The length test comes first, so idx is not read beyond the command.
    const bool six = i + 6 <= count && idx[i + 3] < numVerts && idx[i + 4] < numVerts && idx[i + 5] < numVerts;
    if (six) {
      // Indices 0 1 2 0 2 3 describe a quad; the sixth one names its fourth corner.
      const ImDrawVert &d = vtx[idx[i + 5]];
      // Textured quad as Dear ImGui emits glyphs and images.
      if (tex.surf && idx[i + 3] == idx[i] && idx[i + 4] == idx[i + 2] && a.pos.x == d.pos.x &&
          b.pos.x == c.pos.x && a.pos.y == b.pos.y && c.pos.y == d.pos.y && a.uv.x == d.uv.x &&
          b.uv.x == c.uv.x && a.uv.y == b.uv.y && c.uv.y == d.uv.y && a.col == b.col && a.col == c.col &&
          a.col == d.col && !(IsWhite(tex, a) && IsWhite(tex, b) && IsWhite(tex, c) && IsWhite(tex, d))) {
        TexturedRect(fb, tex, clip, a, c);
        i += 6;
        continue;
      }
      // Axis-aligned rectangle: clipped, and filled when flat.
      const float minX = std::min(a.pos.x, std::min(b.pos.x, c.pos.x));
      const float maxX = std::max(a.pos.x, std::max(b.pos.x, c.pos.x));
      const float minY = std::min(a.pos.y, std::min(b.pos.y, c.pos.y));
      const float maxY = std::max(a.pos.y, std::max(b.pos.y, c.pos.y));
      bool corners = true;
      // A vertex with a coordinate between the extremes, as on a slanted edge, fails the test and
      // leaves the shape to Triangle.
      for (int k = 0; k < 6 && corners; k++) {
        const ImVec2 &p = vtx[idx[i + k]].pos;
        corners = SameRectCorner(p.x, minX, maxX) && SameRectCorner(p.y, minY, maxY);
      }
      if (corners) {
        const float x0 = std::max(clip.x0, minX), y0 = std::max(clip.y0, minY);
        // FillRect rounds its end: clip.x1 = 100 gives 99.5, then 100, which is exclusive there.
        const float x1 = std::min(clip.x1 - 0.5f, maxX), y1 = std::min(clip.y1 - 0.5f, maxY);
        if (x0 > x1 || y0 > y1) {
          i += 6;
          continue;
        }
        bool same = true;
        // A gradient or a textured vertex fails here, and the shape is drawn as triangles.
        for (int k = 0; k < 6 && same; k++) {
          const ImDrawVert &v = vtx[idx[i + k]];
          same = v.col == a.col && IsWhite(tex, v);
        }
        if (same) {
          FillRect(fb, x0, y0, x1, y1, SwapRB(a.col));
          i += 6;
          continue;
        }
      }
    }
    Triangle(fb, &tex, clip, a, b, c);
    // Moves on by one triangle only, so the second half of a failed pair is tested afresh with the
    // indices after it.
    i += 3;
  }
}

void SoftRast_RenderDrawData(softFramebuffer_t *fb, const ImDrawData *data, const ImFontAtlas *fonts) {
  if (!fb->pixels) return;
  // Comes before the test of data, so a frame without draw data still wipes the previous picture.
  std::memset(fb->pixels, 0, (size_t)fb->width * fb->height * sizeof(uint32_t));
  if (!data) return;
  for (int n = 0; n < data->CmdListsCount; n++) {
    const ImDrawList *list = data->CmdLists[n];
    const int numIdx = list->IdxBuffer.Size;
    int offset = 0;
    for (int c = 0; c < list->CmdBuffer.Size; c++) {
      const ImDrawCmd *cmd = &list->CmdBuffer[c];
      // Added in 64 bits so a huge ElemCount cannot wrap round. Later commands start even further
      // on, so the rest of the list is dropped too.
      if ((int64_t)offset + cmd->ElemCount > numIdx) break;  // command past the index buffer
      if (cmd->UserCallback) {
        // ImDrawCallback_ResetRenderState is a marker value, not a function that can be called.
        if (cmd->UserCallback != ImDrawCallback_ResetRenderState) cmd->UserCallback(list, cmd);
      } else {
        // The white uv belongs to the font atlas, so other textures are passed null.
        const bool atlas = fonts && cmd->TextureId && cmd->TextureId == fonts->TexID;
        SoftRast_RenderDrawCommand(fb, list->VtxBuffer.Data, list->VtxBuffer.Size, list->IdxBuffer.Data + offset,
                                   cmd, atlas ? &fonts->TexUvWhitePixel : nullptr);
      }
      // Commands use consecutive runs of indices, so this advances after callbacks as well.
      offset += (int)cmd->ElemCount;
    }
  }
}
