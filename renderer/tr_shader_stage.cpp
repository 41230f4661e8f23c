// The shader script language: stage blocks, blend functions, colour, alpha
// and texture-coordinate generators, and texture modifiers.
#include <cstdlib>
#include <cstring>

#include "core/cvar.h"
#include "core/common.h"
#include "core/strings.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_shader_parse_util.h"
#include "renderer/tr_state.h"

namespace {

// Turns the body of one stage block in a shader script into a filled shaderStage_t. ParseStage
// reads keywords up to the closing brace and hands each one's parameters to a helper, which writes
// into the stage or into a local stageParse_t. Defaults and overrides that depend on several
// keywords wait until the brace, where the collected bits are merged into stateBits. An empty
// string from SP_LineToken means the line has no more parameters. Failed image loads and unknown
// keywords reject the whole stage, while a bad generator name only warns. The shared shaderBuild
// must already describe the current shader, since its name, image flags and lightmap index are
// read here.
enum { GL_REPEAT_MODE = 0x2901, TCMOD_LINE_BYTES = 1024 };

const char *ShaderName() { return shaderBuild.shader.name; }

// Looks the name up without regard to case and falls back to GL_ONE with a warning, so a misspelt
// factor does not reject the stage. Source and destination need separate tables because the same
// GL name stands for different state bits on each side.
int SrcBlendMode(const char *name) {
  static const struct {
    const char *name;
    int bits;
  } modes[] = {{"GL_ONE", GLS_SRCBLEND_ONE},
               {"GL_ZERO", GLS_SRCBLEND_ZERO},
               {"GL_DST_COLOR", GLS_SRCBLEND_DST_COLOR},
               {"GL_ONE_MINUS_DST_COLOR", GLS_SRCBLEND_ONE_MINUS_DST_COLOR},
               {"GL_SRC_ALPHA", GLS_SRCBLEND_SRC_ALPHA},
               {"GL_ONE_MINUS_SRC_ALPHA", GLS_SRCBLEND_ONE_MINUS_SRC_ALPHA},
               {"GL_DST_ALPHA", GLS_SRCBLEND_DST_ALPHA},
               {"GL_ONE_MINUS_DST_ALPHA", GLS_SRCBLEND_ONE_MINUS_DST_ALPHA},
               {"GL_SRC_ALPHA_SATURATE", GLS_SRCBLEND_ALPHA_SATURATE}};
  for (const auto &m : modes) {
    if (!Xs_stricmp(name, m.name)) return m.bits;
  }
  ri.Printf(PRINT_WARNING, "WARNING: unknown blend mode '%s' in shader '%s', substituting GL_ONE\n",
            name, ShaderName());
  return GLS_SRCBLEND_ONE;
}

// Works like SrcBlendMode for the destination factor. The accepted names differ: GL_SRC_COLOR and
// its complement are known only here, GL_DST_COLOR, its complement and GL_SRC_ALPHA_SATURATE only
// on the source side. A name from the wrong side therefore ends up as GL_ONE.
int DstBlendMode(const char *name) {
  static const struct {
    const char *name;
    int bits;
  } modes[] = {{"GL_ONE", GLS_DSTBLEND_ONE},
               {"GL_ZERO", GLS_DSTBLEND_ZERO},
               {"GL_SRC_ALPHA", GLS_DSTBLEND_SRC_ALPHA},
               {"GL_ONE_MINUS_SRC_ALPHA", GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA},
               {"GL_DST_ALPHA", GLS_DSTBLEND_DST_ALPHA},
               {"GL_ONE_MINUS_DST_ALPHA", GLS_DSTBLEND_ONE_MINUS_DST_ALPHA},
               {"GL_SRC_COLOR", GLS_DSTBLEND_SRC_COLOR},
               {"GL_ONE_MINUS_SRC_COLOR", GLS_DSTBLEND_ONE_MINUS_SRC_COLOR}};
  for (const auto &m : modes) {
    if (!Xs_stricmp(name, m.name)) return m.bits;
  }
  ri.Printf(PRINT_WARNING, "WARNING: unknown blend mode '%s' in shader '%s', substituting GL_ONE\n",
            name, ShaderName());
  return GLS_DSTBLEND_ONE;
}

// Per-stage parse state beside the stage record.
struct stageParse_t {
  // Depth writing is on unless a blendFunc turns it off.
  int depthMaskBits = GLSTATE_DEPTH_WRITE;
  // Set by the depthwrite keyword so that a blendFunc later in the block does not clear the mask
  // again.
  bool depthMaskExplicit = false;
  // Zero in both blend fields means that no blending was asked for; ParseStage relies on this when
  // it picks the default rgbGen.
  int blendSrcBits = 0;
  int blendDstBits = 0;
  int atestBits = 0;
  // Zero stands for the default lequal test.
  int depthFuncBits = 0;
};

// Takes either one shorthand word or a pair of GL factor names. For example, "blend" gives the
// same bits as "GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA", and "filter" the same as "GL_DST_COLOR
// GL_ZERO".
void ParseBlendFunc(const char **text, stageParse_t *ps) {
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing parm for blendFunc in shader '%s'\n", ShaderName());
    return;
  }
  if (!Xs_stricmp(token, "add")) {
    ps->blendSrcBits = GLS_SRCBLEND_ONE;
    ps->blendDstBits = GLS_DSTBLEND_ONE;
  } else if (!Xs_stricmp(token, "filter")) {
    ps->blendSrcBits = GLS_SRCBLEND_DST_COLOR;
    ps->blendDstBits = GLS_DSTBLEND_ZERO;
  } else if (!Xs_stricmp(token, "blend")) {
    ps->blendSrcBits = GLS_SRCBLEND_SRC_ALPHA;
    ps->blendDstBits = GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
  } else {
    // A first word that is no shorthand is itself the source factor, so only the destination is
    // still to be read.
    ps->blendSrcBits = SrcBlendMode(token);
    token = SP_LineToken(text);
    if (!token[0]) {
      ri.Printf(PRINT_WARNING, "WARNING: missing parm for blendFunc in shader '%s'\n",
                ShaderName());
      return;
    }
    ps->blendDstBits = DstBlendMode(token);
  }
  // Blended surfaces normally leave the depth buffer alone so that they do not hide what is drawn
  // behind them later. The order of the keywords does not matter: an earlier depthwrite is
  // respected through the flag, and a later one sets the bit again.
  if (!ps->depthMaskExplicit) ps->depthMaskBits = 0;
}

// Loads the image a "map"-like keyword names; false (with the warning)
// when it cannot be found.
bool LoadStageImage(textureBundle_t *bundle, const char *name, int wrapMode) {
  const shader_t &sh = shaderBuild.shader;
  // The shader's opt-out flags are inverted into opt-in arguments. They are read at load time, so
  // they affect only images loaded after they were set.
  bundle->image[0] = R_FindOrLoadImage(name, !sh.noMipMaps, !sh.noPicMip, wrapMode, 0);
  if (!bundle->image[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: R_FindImageFile could not find '%s' in shader '%s'\n", name,
              sh.name);
    return false;
  }
  return true;
}

// "$whiteimage", "*white", "$dlight" and "$lightmap"; true when name was one.
bool SpecialImage(textureBundle_t *bundle, const char *name) {
  if (!Xs_stricmp(name, "$whiteimage") || !Xs_stricmp(name, "*white")) {
    bundle->image[0] = tr.whiteImage;
  } else if (!Xs_stricmp(name, "$dlight")) {
    bundle->image[0] = tr.dlightImage;
  } else if (!Xs_stricmp(name, "$lightmap")) {
    // The flag is set even when the white image stands in below; ParseStage recognises a missing
    // lightmap by exactly that combination.
    bundle->isLightmap = 1;
    const int index = shaderBuild.shader.lightmapIndex;
    // A negative index means the shader has no lightmap page, and R_LightmapImage must not be
    // asked for one.
    bundle->image[0] = index < 0 ? tr.whiteImage : R_LightmapImage(index);
  } else {
    return false;
  }
  return true;
}

// Fills image[0] from the next token. The keyword selects the wrap mode and appears in the
// warning. A false result makes ParseStage abandon the stage.
bool ParseMap(const char **text, textureBundle_t *bundle, const char *keyword) {
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing parameter for '%s' keyword in shader '%s'\n", keyword,
              ShaderName());
    return false;
  }
  char name[MAX_QPATH];
  // The name is copied so that it does not depend on the token reader's storage; anything beyond
  // MAX_QPATH - 1 characters is cut off.
  Xs_strncpyz(name, token, sizeof(name));
  // Special names are tried before the keyword is looked at, so "clampmap $whiteimage" gives the
  // built-in image without any file lookup or wrap mode.
  if (SpecialImage(bundle, name)) return true;
  if (!Xs_stricmp(keyword, "lightmap")) {
    // A lightmap given by file name is loaded without mipmaps or picmip, whatever the shader's own
    // flags say, and is clamped at its edges. It is marked as a lightmap only once the load has
    // succeeded.
    bundle->image[0] = R_FindOrLoadImage(name, 0, 0, GL_ClampWrapMode(), 1);
    if (!bundle->image[0]) {
      ri.Printf(PRINT_WARNING, "WARNING: R_FindImageFile could not find '%s' in shader '%s'\n",
                name, ShaderName());
      return false;
    }
    bundle->isLightmap = 1;
    return true;
  }
  return LoadStageImage(bundle, name,
                        !Xs_stricmp(keyword, "clampmap") ? GL_ClampWrapMode() : GL_REPEAT_MODE);
}

// The first parameter is the animation speed and the rest of the line lists the frames in playing
// order. One frame that cannot be loaded fails the whole stage.
bool ParseAnimMap(const char **text, textureBundle_t *bundle) {
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing parameter for 'animMmap' keyword in shader '%s'\n",
              ShaderName());
    return false;
  }
  bundle->imageAnimationSpeed = static_cast<float>(atof(token));
  for (;;) {
    token = SP_LineToken(text);
    if (!token[0]) break;
    // When the frame array is full the loop keeps reading without storing. The surplus names are
    // thus used up and do not come back to ParseStage as unknown keywords.
    if (bundle->numImageAnimations >= MAX_IMAGE_ANIMATIONS) continue;
    char name[MAX_QPATH];
    Xs_strncpyz(name, token, sizeof(name));
    // LoadStageImage writes to image[0], so each frame goes through a temporary bundle; loading
    // straight into the real one would overwrite the first frame.
    textureBundle_t frame = {};
    if (!LoadStageImage(&frame, name, GL_REPEAT_MODE)) return false;
    bundle->image[bundle->numImageAnimations++] = frame.image[0];
  }
  return true;
}

bool ParseVideoMap(const char **text, textureBundle_t *bundle) {
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing parameter for 'videoMmap' keyword in shader '%s'\n",
              ShaderName());
    return false;
  }
  // The returned handle doubles as the index into tr.scratchImage, which is why it is checked
  // against the size of that array before use.
  bundle->videoMapHandle = ri.PlayCinematic(token, 0, 0, 256, 256, 26);
  // A handle without a scratch image counts as a failed start.
  if (bundle->videoMapHandle >= 0 && bundle->videoMapHandle < NUM_SCRATCH_IMAGES) {
    bundle->isVideoMap = 1;
    bundle->image[0] = tr.scratchImage[bundle->videoMapHandle];
  } else {
    bundle->videoMapHandle = -1;
  }
  // A video that did not start still counts as parsed, so the shader survives with isVideoMap left
  // as it was; only a missing file name rejects the stage.
  return true;
}

// A missing or unknown parameter leaves rgbGen as it was. If it is still CGEN_BAD at the end of
// the block, ParseStage chooses a default from the blend factors.
void ParseRgbGen(const char **text, shaderStage_t *stage) {
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing parameters for rgbGen in shader '%s'\n",
              ShaderName());
    return;
  }
  if (!Xs_stricmp(token, "wave")) {
    ParseWaveForm(text, &stage->rgbWave);
    stage->rgbGen = CGEN_WAVEFORM;
  } else if (!Xs_stricmp(token, "const")) {
    float c[3] = {};
    ParseVector(text, 3, c);
    // Script components run from 0 to 1 and are scaled to bytes, so 0.5 reaches SP_ColorByte as
    // 127.5. Index 3 is left alone because the alpha byte belongs to ParseAlphaGen.
    for (int i = 0; i < 3; i++) stage->constantColor[i] = SP_ColorByte(255 * c[i]);
    stage->rgbGen = CGEN_CONST;
  } else if (!Xs_stricmp(token, "identity")) {
    stage->rgbGen = CGEN_IDENTITY;
  } else if (!Xs_stricmp(token, "identityLighting")) {
    stage->rgbGen = CGEN_IDENTITY_LIGHTING;
  } else if (!Xs_stricmp(token, "entity")) {
    stage->rgbGen = CGEN_ENTITY;
  } else if (!Xs_stricmp(token, "oneMinusEntity")) {
    stage->rgbGen = CGEN_ONE_MINUS_ENTITY;
  } else if (!Xs_stricmp(token, "vertex")) {
    stage->rgbGen = CGEN_VERTEX;
    // Vertex colour brings vertex alpha with it, but only while alphaGen is still at identity. An
    // earlier "alphaGen const" is kept, and a later alphaGen line replaces this choice.
    // exactVertex has no such side effect.
    if (stage->alphaGen == AGEN_IDENTITY) stage->alphaGen = AGEN_VERTEX;
  } else if (!Xs_stricmp(token, "exactVertex")) {
    stage->rgbGen = CGEN_EXACT_VERTEX;
  } else if (!Xs_stricmp(token, "lightingDiffuse")) {
    stage->rgbGen = CGEN_LIGHTING_DIFFUSE;
  } else if (!Xs_stricmp(token, "oneMinusVertex")) {
    stage->rgbGen = CGEN_ONE_MINUS_VERTEX;
  } else {
    ri.Printf(PRINT_WARNING, "WARNING: unknown rgbGen parameter '%s' in shader '%s'\n", token,
              ShaderName());
  }
}

// Mirrors ParseRgbGen for alpha and uses the fourth byte of constantColor, so "rgbGen const" and
// "alphaGen const" can be combined in either order. The portal form also writes to the shader as a
// whole rather than to the stage.
void ParseAlphaGen(const char **text, shaderStage_t *stage) {
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing parameters for alphaGen in shader '%s'\n",
              ShaderName());
    return;
  }
  if (!Xs_stricmp(token, "wave")) {
    ParseWaveForm(text, &stage->alphaWave);
    stage->alphaGen = AGEN_WAVEFORM;
  } else if (!Xs_stricmp(token, "const")) {
    // With no value on the line atof sees an empty string and returns 0, which makes the constant
    // alpha 0.
    stage->constantColor[3] = SP_ColorByte(255 * static_cast<float>(atof(SP_LineToken(text))));
    stage->alphaGen = AGEN_CONST;
  } else if (!Xs_stricmp(token, "identity")) {
    stage->alphaGen = AGEN_IDENTITY;
  } else if (!Xs_stricmp(token, "entity")) {
    stage->alphaGen = AGEN_ENTITY;
  } else if (!Xs_stricmp(token, "oneMinusEntity")) {
    stage->alphaGen = AGEN_ONE_MINUS_ENTITY;
  } else if (!Xs_stricmp(token, "normalzfade")) {
    stage->alphaGen = AGEN_NORMALZFADE;
    // Up to three optional numbers follow: the alpha, then the two fade bounds. "normalzfade 0.5
    // -0.2 0.8" passes 127.5 to SP_ColorByte and stores the bounds -0.2 and 0.8, while a bare
    // "normalzfade" gives 255 with bounds -1 and 1.
    token = SP_LineToken(text);
    stage->constantColor[3] = token[0] ? SP_ColorByte(255 * static_cast<float>(atof(token))) : 255;
    token = SP_LineToken(text);
    if (token[0]) {
      stage->zFadeBounds[0] = static_cast<float>(atof(token));
      stage->zFadeBounds[1] = static_cast<float>(atof(SP_LineToken(text)));
    } else {
      stage->zFadeBounds[0] = -1;
      stage->zFadeBounds[1] = 1;
    }
  } else if (!Xs_stricmp(token, "vertex")) {
    stage->alphaGen = AGEN_VERTEX;
  } else if (!Xs_stricmp(token, "lightingSpecular")) {
    stage->alphaGen = AGEN_LIGHTING_SPECULAR;
  } else if (!Xs_stricmp(token, "oneMinusVertex")) {
    stage->alphaGen = AGEN_ONE_MINUS_VERTEX;
  } else if (!Xs_stricmp(token, "portal")) {
    stage->alphaGen = AGEN_PORTAL;
    token = SP_LineToken(text);
    if (!token[0]) {
      // The range is stored once per shader, so if several stages use alphaGen portal the last one
      // parsed decides it.
      shaderBuild.shader.portalRange = 256;
      ri.Printf(PRINT_WARNING,
                "WARNING: missing range parameter for alphaGen portal in shader '%s', defaulting "
                "to 256\n",
                ShaderName());
    } else {
      shaderBuild.shader.portalRange = static_cast<float>(atof(token));
    }
  } else {
    ri.Printf(PRINT_WARNING, "WARNING: unknown alphaGen parameter '%s' in shader '%s'\n", token,
              ShaderName());
  }
}

// Chooses how texture coordinates are produced for bundle 0. Missing or unknown words warn and
// keep the previous generator.
void ParseTcGen(const char **text, shaderStage_t *stage) {
  textureBundle_t &b = stage->bundle[0];
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing texgen parm in shader '%s'\n", ShaderName());
  } else if (!Xs_stricmp(token, "environment")) {
    b.tcGen = TCGEN_ENVIRONMENT_MAPPED;
  } else if (!Xs_stricmp(token, "firerisenv")) {
    b.tcGen = TCGEN_FIRERISEENV_MAPPED;
  } else if (!Xs_stricmp(token, "lightmap")) {
    b.tcGen = TCGEN_LIGHTMAP;
  } else if (!Xs_stricmp(token, "texture") || !Xs_stricmp(token, "base")) {
    b.tcGen = TCGEN_TEXTURE;
  } else if (!Xs_stricmp(token, "vector")) {
    // Both vectors are read in script order before the generator is switched to use them.
    ParseVector(text, 3, b.tcGenVectors[0]);
    ParseVector(text, 3, b.tcGenVectors[1]);
    b.tcGen = TCGEN_VECTOR;
  } else {
    ri.Printf(PRINT_WARNING, "WARNING: unknown texgen parm in shader '%s'\n", ShaderName());
  }
}

// The rest of the line, tokens joined by single blanks; tokens that would
// not fit the buffer are dropped.
void JoinRestOfLine(const char **text, char *out, int size) {
  out[0] = 0;
  int used = 0;
  for (;;) {
    const char *token = SP_LineToken(text);
    if (!token[0]) break;
    const int len = static_cast<int>(strlen(token));
    // The 2 reserves room for a separating blank and the closing zero. With a size of 1024 and
    // 1000 bytes used, a token of 22 characters still fits and one of 23 is dropped. The loop goes
    // on, so the line is always consumed to its end and a shorter token may still be added.
    if (used + len + 2 > size) continue;
    if (used) out[used++] = ' ';
    memcpy(out + used, token, len);
    used += len;
    out[used] = 0;
  }
}

// Stores one number per pointer, in the order of the array, and stops at the first gap; fields
// before the gap keep their new values. Both messages are format strings whose one %s takes the
// shader name. Callers set the modifier's type only after a true result.
bool ReadFloats(const char **text, float *const *fields, int count, const char *firstMissing,
                const char *laterMissing) {
  for (int i = 0; i < count; i++) {
    const char *token = SP_LineToken(text);
    if (!token[0]) {
      ri.Printf(PRINT_WARNING, i == 0 ? firstMissing : laterMissing, ShaderName());
      return false;
    }
    *fields[i] = static_cast<float>(atof(token));
  }
  return true;
}

}  // namespace

// Parses a single modifier from its own string, the text after the tcMod keyword. The text pointer
// is local, so the caller's position does not move. Modifiers are appended, which keeps them in
// script order.
void ParseTexMod(const char *line, shaderStage_t *stage) {
  textureBundle_t &b = stage->bundle[0];
  if (b.numTexMods == TR_MAX_TEXMODS) {
    // This relies on R_Error not returning; otherwise the next line would take a slot past the end
    // of texMods.
    R_Error(ERRK_DROP, "ERROR: too many tcMod stages in shader '%s'\n", ShaderName());
  }
  texModInfo_t *tm = &b.texMods[b.numTexMods++];
  const char **text = &line;
  const char *token = SP_LineToken(text);
  if (!Xs_stricmp(token, "swap")) {
    tm->type = TMOD_SWAP;
  } else if (!Xs_stricmp(token, "turb")) {
    // The script order is base, amplitude, phase, frequency: "turb 0 0.2 0 1.5" sets amplitude 0.2
    // and frequency 1.5. Unlike stretch, turb takes no wave function name in front.
    float *f[4] = {&tm->wave.base, &tm->wave.amplitude, &tm->wave.phase, &tm->wave.frequency};
    if (!ReadFloats(text, f, 4, "WARNING: missing tcMod turb parms in shader '%s'\n",
                    "WARNING: missing tcMod turb in shader '%s'\n")) {
      return;
    }
    tm->type = TMOD_TURBULENT;
  } else if (!Xs_stricmp(token, "scale")) {
    float *f[2] = {&tm->scale[0], &tm->scale[1]};
    const char *w = "WARNING: missing scale parms in shader '%s'\n";
    if (!ReadFloats(text, f, 2, w, w)) return;
    tm->type = TMOD_SCALE;
  } else if (!Xs_stricmp(token, "scroll")) {
    float *f[2] = {&tm->scroll[0], &tm->scroll[1]};
    const char *w = "WARNING: missing scale scroll parms in shader '%s'\n";
    if (!ReadFloats(text, f, 2, w, w)) return;
    tm->type = TMOD_SCROLL;
  } else if (!Xs_stricmp(token, "stretch")) {
    const char *w = "WARNING: missing stretch parms in shader '%s'\n";
    token = SP_LineToken(text);
    if (!token[0]) {
      ri.Printf(PRINT_WARNING, w, ShaderName());
      return;
    }
    // The wave function comes first, then the same four numbers as for turb, as in "stretch sin 1
    // 0.1 0 0.5".
    tm->wave.func = NameToGenFunc(token);
    float *f[4] = {&tm->wave.base, &tm->wave.amplitude, &tm->wave.phase, &tm->wave.frequency};
    if (!ReadFloats(text, f, 4, w, w)) return;
    tm->type = TMOD_STRETCH;
  } else if (!Xs_stricmp(token, "transform")) {
    // Six numbers fill the matrix with its first index varying slowest, then the offset.
    // "transform 1 0 0 1 0.5 0" is therefore an identity matrix with a translation of 0.5 and 0.
    float *f[6] = {&tm->matrix[0][0], &tm->matrix[0][1], &tm->matrix[1][0],
                   &tm->matrix[1][1], &tm->translate[0], &tm->translate[1]};
    const char *w = "WARNING: missing transform parms in shader '%s'\n";
    if (!ReadFloats(text, f, 6, w, w)) return;
    tm->type = TMOD_TRANSFORM;
  } else if (!Xs_stricmp(token, "rotate")) {
    float *f[1] = {&tm->rotateSpeed};
    const char *w = "WARNING: missing tcMod rotate parms in shader '%s'\n";
    if (!ReadFloats(text, f, 1, w, w)) return;
    tm->type = TMOD_ROTATE;
  } else if (!Xs_stricmp(token, "entityTranslate")) {
    tm->type = TMOD_ENTITY_TRANSLATE;
  } else {
    ri.Printf(PRINT_WARNING, "WARNING: unknown tcMod '%s' in shader '%s'\n", token, ShaderName());
  }
}

// Expects the opening brace to have been read already, since a '{' would count as an unknown
// keyword. The caller must also have initialised the stage, with CGEN_BAD marking an rgbGen that
// was not given. On false the stage is only partly filled and the text position is wherever
// parsing stopped.
bool ParseStage(shaderStage_t *stage, const char **text) {
  stageParse_t ps;
  for (;;) {
    const char *token = SP_AnyToken(text);
    if (!token[0]) {
      ri.Printf(PRINT_WARNING, "WARNING: no matching '}' found\n");
      return false;
    }
    char keyword[MAX_TOKEN_CHARS];
    // The keyword needs its own copy because further tokens are read while it is still in use, and
    // because the map branch lowers its case in place.
    Xs_strncpyz(keyword, token, sizeof(keyword));
    const bool compression = glConfig.textureCompression && r_ext_compressed_textures->integer;
    if (!strcmp(keyword, "}")) break;
    // These variants let a script name alternative images for different hardware. With 16 colour
    // bits map16 is used and map32 skipped; with 24 or 32 bits it is the other way round.
    if (!Xs_stricmp(keyword, "map16") || !Xs_stricmp(keyword, "map32") ||
        !Xs_stricmp(keyword, "mapcomp") || !Xs_stricmp(keyword, "mapnocomp")) {
      bool use;
      if (!Xs_stricmp(keyword, "map16")) {
        use = glConfig.colorBits <= 16;
      } else if (!Xs_stricmp(keyword, "map32")) {
        use = glConfig.colorBits > 16;
      } else if (!Xs_stricmp(keyword, "mapcomp")) {
        use = compression;
      } else {
        use = !glConfig.textureCompression;
      }
      if (!use) {
        // The image name of an unused variant must be skipped too, or the next pass would take it
        // for a keyword and reject the stage.
        Com_SkipRestOfLine(text);
        continue;
      }
      // Passing "map" gives the chosen variant the repeating wrap mode and the wording of a plain
      // map line.
      if (!ParseMap(text, &stage->bundle[0], "map")) return false;
    } else if (!Xs_stricmp(keyword, "animmapcomp") || !Xs_stricmp(keyword, "animmapnocomp")) {
      const bool use = !Xs_stricmp(keyword, "animmapcomp") ? compression : !glConfig.textureCompression;
      if (!use) {
        Com_SkipRestOfLine(text);
        continue;
      }
      if (!ParseAnimMap(text, &stage->bundle[0])) return false;
    } else if (!Xs_stricmp(keyword, "map") || !Xs_stricmp(keyword, "clampmap") ||
               !Xs_stricmp(keyword, "lightmap")) {
      Xs_strlwr(keyword);
      if (!ParseMap(text, &stage->bundle[0], keyword)) return false;
    } else if (!Xs_stricmp(keyword, "animMap")) {
      if (!ParseAnimMap(text, &stage->bundle[0])) return false;
    } else if (!Xs_stricmp(keyword, "videoMap")) {
      if (!ParseVideoMap(text, &stage->bundle[0])) return false;
    } else if (!Xs_stricmp(keyword, "alphaFunc")) {
      token = SP_LineToken(text);
      if (!token[0]) {
        ri.Printf(PRINT_WARNING, "WARNING: missing parameter for 'alphaFunc' keyword in shader '%s'\n",
                  ShaderName());
        // A missing parameter rejects the stage, whereas an unknown name below only switches the
        // alpha test off, including one set by an earlier alphaFunc line.
        return false;
      }
      if (!Xs_stricmp(token, "GT0")) {
        ps.atestBits = GLSTATE_ALPHA_GT_0;
      } else if (!Xs_stricmp(token, "LT128")) {
        ps.atestBits = GLSTATE_ALPHA_LT_HALF;
      } else if (!Xs_stricmp(token, "GE128")) {
        ps.atestBits = GLSTATE_ALPHA_GE_HALF;
      } else {
        ri.Printf(PRINT_WARNING, "WARNING: invalid alphaFunc name '%s' in shader '%s'\n", token,
                  ShaderName());
        ps.atestBits = 0;
      }
    } else if (!Xs_stricmp(keyword, "depthfunc")) {
      token = SP_LineToken(text);
      if (!token[0]) {
        ri.Printf(PRINT_WARNING, "WARNING: missing parameter for 'depthfunc' keyword in shader '%s'\n",
                  ShaderName());
        return false;
      }
      if (!Xs_stricmp(token, "lequal")) {
        // Writing zero is not redundant: it lets a later lequal cancel an earlier equal.
        ps.depthFuncBits = 0;
      } else if (!Xs_stricmp(token, "equal")) {
        ps.depthFuncBits = GLSTATE_DEPTH_EQUAL;
      } else {
        ri.Printf(PRINT_WARNING, "WARNING: unknown depthfunc '%s' in shader '%s'\n", token,
                  ShaderName());
      }
    } else if (!Xs_stricmp(keyword, "detail")) {
      stage->isDetail = 1;
    } else if (!Xs_stricmp(keyword, "fog")) {
      token = SP_LineToken(text);
      if (!token[0]) {
        ri.Printf(PRINT_WARNING, "WARNING: missing parm for fog in shader '%s'\n", ShaderName());
      } else {
        // Any word other than "on" turns fog off for the stage.
        stage->isFogged = !Xs_stricmp(token, "on");
      }
    } else if (!Xs_stricmp(keyword, "blendfunc")) {
      ParseBlendFunc(text, &ps);
    } else if (!Xs_stricmp(keyword, "rgbGen")) {
      ParseRgbGen(text, stage);
    } else if (!Xs_stricmp(keyword, "alphaGen")) {
      ParseAlphaGen(text, stage);
    } else if (!Xs_stricmp(keyword, "texgen") || !Xs_stricmp(keyword, "tcGen")) {
      ParseTcGen(text, stage);
    } else if (!Xs_stricmp(keyword, "tcMod")) {
      char line[TCMOD_LINE_BYTES];
      // The line is collected first because ParseTexMod works on a separate string. This also uses
      // up surplus parameters, which would otherwise be read as keywords.
      JoinRestOfLine(text, line, sizeof(line));
      ParseTexMod(line, stage);
    } else if (!Xs_stricmp(keyword, "depthwrite")) {
      ps.depthMaskBits = GLSTATE_DEPTH_WRITE;
      ps.depthMaskExplicit = true;
    } else {
      ri.Printf(PRINT_WARNING, "WARNING: unknown parameter '%s' in shader '%s'\n", keyword,
                ShaderName());
      return false;
    }
  }

  // The default can be chosen only now, because blendFunc may follow anywhere in the block.
  // Without blending, or with a source factor of one or source alpha, the stage gets identity
  // lighting. After "blendFunc filter" the source is GL_DST_COLOR, so it gets plain identity.
  if (stage->rgbGen == CGEN_BAD) {
    const bool lit = ps.blendSrcBits == 0 || ps.blendSrcBits == GLS_SRCBLEND_ONE ||
                     ps.blendSrcBits == GLS_SRCBLEND_SRC_ALPHA;
    stage->rgbGen = lit ? CGEN_IDENTITY_LIGHTING : CGEN_IDENTITY;
  }
  // A $lightmap stage on a shader without a lightmap draws the white image, so its light has to
  // come from the vertex colours. This replaces even an rgbGen given in the script and must
  // therefore follow the default above.
  if (stage->bundle[0].isLightmap && stage->bundle[0].image[0] == tr.whiteImage &&
      shaderBuild.shader.lightmapIndex < 0) {
    stage->rgbGen = CGEN_EXACT_VERTEX;
  }
  // One times source plus zero times destination is just the source, so the pair is treated as no
  // blending. Depth writing is restored because ParseBlendFunc switched it off when it saw the
  // line.
  if (ps.blendSrcBits == GLS_SRCBLEND_ONE && ps.blendDstBits == GLS_DSTBLEND_ZERO) {
    ps.blendSrcBits = ps.blendDstBits = 0;
    ps.depthMaskBits = GLSTATE_DEPTH_WRITE;
  }
  // This tests the final rgbGen, so it has to come after the steps that settle it: a stage moved
  // to CGEN_EXACT_VERTEX above keeps its entity alpha.
  if (stage->alphaGen == AGEN_ENTITY &&
      (stage->rgbGen == CGEN_IDENTITY || stage->rgbGen == CGEN_LIGHTING_DIFFUSE)) {
    stage->alphaGen = AGEN_SKIP;
  }
  // Each part is either zero or its own group of state bits, so a plain OR combines them.
  stage->stateBits = ps.depthMaskBits | ps.blendSrcBits | ps.blendDstBits | ps.atestBits |
                     ps.depthFuncBits;
  return true;
}
