// World loader: lightmaps, light colour shifting, the light grid and fog
// volumes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "renderer/tr_bsp_local.h"
#include "renderer/tr_cmds.h"
#include "core/cvar.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"

namespace {

// False-colour ramp of r_lightmap 2 and 3; returns the value v.
float FalseColour(const byte *in, byte *out) {
  // The weights add up to 1.078, so pure white would come to about 275; the next line caps that at
  // 1.
  float v = 0.33f * in[0] + 0.685f * in[1] + 0.063f * in[2];
  v = v > 255 ? 1.0f : v / 255.0f;
  // The ramp has five equal bands: u picks the band and t is the position inside it. A value of
  // 0.5 gives m = 2.5, u = 2, t = 0.5 and rise = 0.25, so the bytes are 0, 127, 63. Neighbouring
  // bands meet in the same colour, so the ramp has no jumps.
  const float m = 5 * v;
  const int u = (int)std::floor(m);
  const float t = m - (float)u, rise = t / 2, fall = (1 - t) / 2;
  float c[3] = {0, 0, 0};
  switch (u) {
    case 0: c[0] = 0.5f, c[1] = rise; break;
    case 1: c[0] = fall, c[1] = 0.5f; break;
    case 2: c[1] = 0.5f, c[2] = rise; break;
    case 3: c[1] = fall, c[2] = 0.5f; break;
    case 4: c[0] = rise, c[2] = 0.5f; break;
    // A value of 1 lands here with t = 0 and fall = 0.5, which is the colour that band 4 runs up
    // to.
    default: c[0] = 0.5f, c[2] = fall; break;
  }
  for (int k = 0; k < 3; k++) out[k] = (byte)(int)(c[k] * 255);
  if (r_lightmap->integer == 3) {
    const byte t2 = out[0];
    out[0] = out[2];
    out[2] = t2;
  }
  out[3] = 255;
  return v;
}

}  // namespace

// Scales a colour up by the overbright bits that tr.overbrightBits does not cover; a negative
// difference counts as no shift. Alpha passes through unshifted. All inputs are read before they
// are overwritten, so in and out may be the same array.
void R_ShiftLightBytes(const byte in[4], byte out[4]) {
  int shift = r_mapOverBrightBits->integer - tr.overbrightBits;
  if (shift < 0) shift = 0;
  int r = in[0] << shift, g = in[1] << shift, b = in[2] << shift;
  const int largest = r > g ? (r > b ? r : b) : (g > b ? g : b);
  // Scaling all three channels by the largest keeps their ratio, where clamping them one by one
  // would change the hue. With a shift of 1, 200, 100, 50 becomes 400, 200, 100 and then 255, 127,
  // 63.
  if (largest > 255) {
    r = (int)((float)r * 255 / largest);
    g = (int)((float)g * 255 / largest);
    b = (int)((float)b * 255 / largest);
  }
  out[0] = (byte)r, out[1] = (byte)g, out[2] = (byte)b, out[3] = in[3];
}

// Writes four bytes per pixel with alpha 255, reading three bytes from source and then advancing
// it by step. The return value is the peak brightness from 0 to 1 in the false-colour modes, and 0
// otherwise.
float R_ConvertLightmapPixels(const byte *source, int step, int width, int height, byte *dest) {
  float brightest = 0;
  for (int i = 0; i < width * height; i++, source += step, dest += 4) {
    if (r_lightmap->integer > 1) {
      const float v = FalseColour(source, dest);
      if (v > brightest) brightest = v;
    } else {
      const byte in[4] = {source[0], source[1], source[2], 255};
      R_ShiftLightBytes(in, dest);
      dest[3] = 255;
    }
  }
  return r_lightmap->integer > 1 ? brightest : 0;
}

void R_LoadLightmapLump(void) {
  // The old lightmap state is reset before the empty-lump return, so a map without lightmaps does
  // not keep the previous map's images.
  worldState.numLightmaps = 0;
  memset(worldState.lightmaps, 0, sizeof(worldState.lightmaps));
  R_ClearLightmapImages();
  const bspLumpView_t &lump = bspLoad.lumps[LUMP_LIGHTMAPS];
  if (!lump.length) return;
  R_FlushCommandList();
  // The division rounds down, so a lump shorter than one image yields no lightmaps at all.
  int count = lump.length / BSP_LIGHTMAP_BYTES;
  if (count == 1) count = 2;
  if (count > MAX_WORLD_LIGHTMAPS) count = MAX_WORLD_LIGHTMAPS;
  std::vector<byte> picture(BSP_LIGHTMAP_SIZE * BSP_LIGHTMAP_SIZE * 4);
  std::vector<byte> source(BSP_LIGHTMAP_BYTES);
  float brightest = 0;
  for (int i = 0; i < count; i++) {
    // the second image of a one-lightmap lump is what follows (none: black)
    const int64_t start = (int64_t)i * BSP_LIGHTMAP_BYTES;
    const int64_t have = lump.length - start;
    // The buffer is reused for each image, so it is cleared first; a short last read then leaves
    // black pixels and not remains of the image before.
    memset(source.data(), 0, source.size());
    if (have > 0) memcpy(source.data(), lump.data + start, (size_t)(have < (int64_t)BSP_LIGHTMAP_BYTES ? have : (int64_t)BSP_LIGHTMAP_BYTES));
    const float v = R_ConvertLightmapPixels(source.data(), 3, BSP_LIGHTMAP_SIZE, BSP_LIGHTMAP_SIZE,
                                            picture.data());
    if (v > brightest) brightest = v;
    char name[32];
    snprintf(name, sizeof(name), "*lightmap%d", i);
    worldState.lightmaps[i] = R_CreateImage(name, picture.data(), BSP_LIGHTMAP_SIZE, BSP_LIGHTMAP_SIZE, 0,
                                            0, GL_ClampWrapMode());
    R_SetLightmapImage(i, worldState.lightmaps[i]);
  }
  worldState.numLightmaps = count;
  if (r_lightmap->integer > 1) ri.Printf(PRINT_ALL, "Brightest lightmap value: %d\n", (int)(brightest * 255));
}

// Must run after surfaces, planes, brush models and shaders are loaded, because it checks or reads
// them. Slot 0 stands for no fog, so fog row i goes to slot i + 1.
void R_LoadFogLump(void) {
  const int rows = R_LumpRows(LUMP_FOGS, sizeof(bspFog_t));
  const int numBrushes = R_LumpRows(LUMP_BRUSHES, sizeof(bspBrush_t));
  const int numSides = R_LumpRows(LUMP_BRUSHSIDES, sizeof(bspBrushSide_t));
  if (rows + 1 > MAX_WORLD_FOGS)
    R_Error(ERRK_DROP, "LoadMap: too many fogs (%i, at most %i) in %s", rows, MAX_WORLD_FOGS - 1,
            s_worldData.name);
  s_worldData.numFogs = rows + 1;
  s_worldData.fogs = static_cast<worldFog_t *>(R_WorldAlloc((rows + 1) * (int)sizeof(worldFog_t)));
  s_worldData.globalFog = -1;
  // The surface loader could only test fog numbers against the fixed maximum; here the real count
  // is known. The message prints f - 1 to show the number as it is in the file.
  for (int i = 0; i < s_worldData.numSurfaces; i++) {
    const int f = s_worldData.surfaces[i].fog;
    if (f < 0 || f >= s_worldData.numFogs)
      R_Error(ERRK_DROP, "LoadMap: bad fog number %i in %s", f - 1, s_worldData.name);
  }
  for (int i = 0; i < rows; i++) {
    bspFog_t in = R_LumpRow<bspFog_t>(LUMP_FOGS, i);
    // Forces an end on the name, which may fill all 64 bytes in the file.
    in.shader[63] = 0;
    worldFog_t *out = s_worldData.fogs + i + 1;
    out->brushNum = in.brushNum;
    int firstSide = 0;
    // Brush number -1 marks a fog that covers the whole world, so it gets huge fixed bounds and no
    // brush lookup.
    if (in.brushNum == -1) {
      for (int k = 0; k < 3; k++) out->bounds[0][k] = -131072, out->bounds[1][k] = 131072;
    } else {
      if (in.brushNum < 0 || in.brushNum >= numBrushes) R_Error(ERRK_DROP, "fog brushNumber out of range");
      for (int m = 0; m < s_worldData.numBrushModels; m++) {
        const brushModel_t &bm = s_worldData.brushModels[m];
        if (in.brushNum >= bm.firstBrush && (int64_t)in.brushNum < (int64_t)bm.firstBrush + bm.numBrushes) {
          out->modelNum = m;
          break;
        }
      }
      const bspBrush_t brush = R_LumpRow<bspBrush_t>(LUMP_BRUSHES, in.brushNum);
      firstSide = brush.firstSide;
      // Six sides are read from firstSide. Comparing with numSides - 6 avoids the overflow that
      // firstSide + 6 could cause.
      if (firstSide < 0 || firstSide > numSides - 6) R_Error(ERRK_DROP, "fog brush sideNumber out of range");
      float d[6];
      for (int k = 0; k < 6; k++) {
        const int plane = R_LumpRow<bspBrushSide_t>(LUMP_BRUSHSIDES, firstSide + k).planeNum;
        if (plane < 0 || plane >= s_worldData.numPlanes)
          R_Error(ERRK_DROP, "LoadMap: bad fog brush plane %i in %s", plane, s_worldData.name);
        d[k] = s_worldData.planes[plane].dist;
      }
      // The first six sides are taken to be axial, in the order -x, +x, -y, +y, -z, +z. A
      // negative-facing plane stores the negated coordinate, so a brush from x = 128 to 256 has
      // distances -128 and 256, and the first must be negated.
      out->bounds[0][0] = -d[0], out->bounds[0][1] = -d[2], out->bounds[0][2] = -d[4];
      out->bounds[1][0] = d[1], out->bounds[1][1] = d[3], out->bounds[1][2] = d[5];
    }
    shader_t *sh = R_FindShader(in.shader, LIGHTMAP_NONE, 1);
    out->shader = sh;
    for (int k = 0; k < 3; k++) out->color[k] = sh->fogParms.color[k];
    out->color[3] = sh->fogParms.depthForOpaque;
    out->colorInt = sh->fogParms.colorInt;
    out->tcScale = sh->fogParms.tcScale;
    if (in.brushNum == -1) {
      // If several rows use brush -1, the last one wins. The colour is also saved separately, with
      // the opaque depth as its fourth value.
      s_worldData.globalFog = i + 1;
      memcpy(s_worldData.globalOriginalFog, out->color, sizeof(out->color));
    }
    const int v = in.visibleSide;
    // A negative visibleSide means no visible boundary; hasSurface then stays 0 from the zeroed
    // allocation.
    if (in.brushNum != -1 && v >= 0 && (int64_t)firstSide + v < numSides) {
      const int plane = R_LumpRow<bspBrushSide_t>(LUMP_BRUSHSIDES, firstSide + v).planeNum;
      if (plane < 0 || plane >= s_worldData.numPlanes)
        R_Error(ERRK_DROP, "LoadMap: bad fog brush plane %i in %s", plane, s_worldData.name);
      out->hasSurface = 1;
      // Side normals point out of the brush, so negating the whole plane makes distances positive
      // on the fog side.
      for (int k = 0; k < 3; k++) out->surface[k] = -s_worldData.planes[plane].normal[k];
      out->surface[3] = -s_worldData.planes[plane].dist;
    }
  }
}

const worldFog_t *R_WorldFog(int fogNum) {
  // Slot 0 is refused as well, so callers get null for "no fog" just as for a bad number.
  if (!worldState.world || fogNum <= 0 || fogNum >= s_worldData.numFogs) return nullptr;
  return &s_worldData.fogs[fogNum];
}

void R_LoadLightGridLump(void) {
  renderWorld_t &w = s_worldData;
  for (int k = 0; k < 3; k++) w.lightGridInverseSize[k] = 1.0f / w.lightGridSize[k];
  const bspLumpView_t &lump = bspLoad.lumps[LUMP_LIGHTGRID];
  // a grid needs the world model's bounds and a sane spacing
  bool usable = w.numBrushModels > 0;
  int64_t points = 1;
  for (int k = 0; k < 3 && usable; k++) {
    const double size = w.lightGridSize[k];
    // Written as a negated test so that NaN fails too.
    if (!(size > 0) || !std::isfinite(size)) {
      usable = false;
      break;
    }
    // Grid points sit on multiples of the spacing inside the world bounds. With size 64 and bounds
    // -100 to 200, origin is -64 and maxs is 192, which gives (192 + 64) / 64 + 1 = 5 points.
    const double origin = size * std::ceil(w.brushModels[0].bounds[0][k] / size);
    const double maxs = size * std::floor(w.brushModels[0].bounds[1][k] / size);
    const double bounds = (maxs - origin) / size + 1;
    // Rejects NaN and empty axes, and keeps the value small enough for the int cast below.
    if (!(bounds >= 1) || bounds > 1 << 20) {
      usable = false;
      break;
    }
    w.lightGridOrigin[k] = (float)origin;
    w.lightGridBounds[k] = (int)bounds;
    points *= w.lightGridBounds[k];
  }
  // A point takes eight bytes, and the lump must match exactly. On a mismatch the map still loads,
  // with lightGridData null; there is no warning if the lump is empty and the grid was unusable
  // anyway.
  if (!usable || points * 8 != lump.length) {
    if (usable || lump.length) ri.Printf(PRINT_WARNING, "WARNING: light grid mismatch\n");
    w.lightGridData = nullptr;
    return;
  }
  w.lightGridData = static_cast<byte *>(R_WorldAlloc(lump.length));
  memcpy(w.lightGridData, lump.data, lump.length);
  for (int64_t i = 0; i < points; i++) {
    byte *p = w.lightGridData + i * 8;
    // Bytes 0 to 2 and 3 to 5 are two colours that are shifted separately. Bytes 6 and 7 are not
    // colour and stay as loaded.
    byte in[4] = {p[0], p[1], p[2], 0}, out[4];
    R_ShiftLightBytes(in, out);
    memcpy(p, out, 3);
    byte in2[4] = {p[3], p[4], p[5], 0};
    R_ShiftLightBytes(in2, out);
    memcpy(p + 3, out, 3);
  }
}

// External lightmap images get the same conversion as the map's own.
void R_ProcessLightmapPixels(const byte *in, int stride, int width, int height, byte *out) {
  R_ConvertLightmapPixels(in, stride, width, height, out);
}
