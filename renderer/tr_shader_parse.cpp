// The shader script language: the general keywords of a shader body, wave
// forms, vectors, deforms and surface parameters.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/strings.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_shader_parse_util.h"
#include "renderer/tr_sky.h"
#include "renderer/tr_state.h"

// Turns the text of one shader body into the shared build state in shaderBuild. ParseShader owns
// the loop: it takes each keyword with SP_AnyToken, which may cross lines, and hands it to a small
// parser that takes its parameters with SP_LineToken, which may not. Stage bodies go to
// ParseStage, which fills the next entry of shaderBuild.stages. The build state must be reset
// before each body, because flags and deforms are added to what is already there. Sun, fog and
// light grid keywords write to state outside shaderBuild, so their effect outlasts the shader that
// names them.
int allowCompress = 1;
// Colour scaled to the sun's intensity, and a unit vector; both are written by ParseSun.
float sunLight[3];
float sunDirection[3];
// Changed only by a value above zero, and kept until another shader sets a new one.
float lightGridMulAmbient = 1;
float lightGridMulDirected = 1;

namespace {

const char *ShaderName() { return shaderBuild.shader.name; }

// One surfaceParm word and the bits it adds; a zero mask leaves that flag word unchanged.
struct infoParm_t {
  const char *name;
  int surfaceFlags;
  int contents;
};

// Several words may share a bit: "metal" and "metalsteps" both add 0x1000. The cast on "nodrop" is
// needed because 0x80000000 does not fit a signed int without narrowing. The "fog" content bit
// 0x40 is also tested by number in ParseShader and GeneratePermanentShader, so a change here must
// be made there too.
const infoParm_t infoParms[] = {
    {"clipmissile", 0, 0x80},        {"water", 0, 0x20},
    {"slag", 0, 0x10},               {"lava", 0, 0x8},
    {"playerclip", 0, 0x10000},      {"monsterclip", 0, 0x20000},
    {"nodrop", 0, static_cast<int>(0x80000000u)},
    {"nonsolid", 0x4000, 0},         {"origin", 0, 0x1000000},
    {"trans", 0, 0x20000000},        {"detail", 0, 0x8000000},
    {"structural", 0, 0x10000000},   {"areaportal", 0, 0x8000},
    {"clusterportal", 0, 0x100000},  {"donotenter", 0, 0x200000},
    {"donotenterlarge", 0, 0x400000}, {"fog", 0, 0x40},
    {"sky", 0x4, 0},                 {"lightfilter", 0x8000, 0},
    {"alphashadow", 0x10000, 0},     {"hint", 0x100, 0},
    {"slick", 0x2, 0},               {"noimpact", 0x10, 0},
    {"nomarks", 0x20, 0},            {"ladder", 0x8, 0},
    {"nodamage", 0x1, 0},            {"monsterslick", 0x4000000, 0},
    {"glass", 0x200000, 0},          {"splash", 0x40, 0},
    {"metal", 0x1000, 0},            {"metalsteps", 0x1000, 0},
    {"nosteps", 0x2000, 0},          {"woodsteps", 0x40000, 0},
    {"grasssteps", 0x80000, 0},      {"gravelsteps", 0x100000, 0},
    {"carpetsteps", 0x2000000, 0},   {"snowsteps", 0x400000, 0},
    {"roofsteps", 0x800000, 0},      {"rubble", 0x1000000, 0},
    {"nodraw", 0x80, 0},             {"pointlight", 0x800, 0},
    {"nolightmap", 0x400, 0},        {"nodlight", 0x20000, 0},
    {"monsterslicknorth", 0x10000000, 0}, {"monsterslickeast", 0x20000000, 0},
    {"monsterslicksouth", 0x40000000, 0}, {"monsterslickwest", 0x8000000, 0},
};

// Bits are OR-ed in, so several surfaceParm lines add up. A word that is not in the table is
// ignored without a warning, and the shader still loads.
void ParseSurfaceParm(const char **text) {
  const char *token = SP_LineToken(text);
  for (const infoParm_t &p : infoParms) {
    if (!Xs_stricmp(token, p.name)) {
      shaderBuild.shader.surfaceFlags |= p.surfaceFlags;
      shaderBuild.shader.contentFlags |= p.contents;
      return;
    }
  }
}

void ParseSort(const char **text) {
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing sort parameter in shader '%s'\n", ShaderName());
    return;
  }
  // Names are tried before numbers, since atof would turn a word such as "decal" into 0.
  static const struct {
    const char *name;
    float sort;
  } names[] = {{"portal", SS_PORTAL},   {"sky", SS_ENVIRONMENT},     {"opaque", SS_OPAQUE},
               {"decal", SS_DECAL},     {"seeThrough", SS_SEE_THROUGH}, {"banner", SS_BANNER},
               {"additive", SS_BLEND1}, {"nearest", SS_NEAREST},     {"underwater", SS_UNDERWATER}};
  for (const auto &n : names) {
    if (!Xs_stricmp(token, n.name)) {
      shaderBuild.shader.sort = n.sort;
      return;
    }
  }
  // Any other token is read as a number, so "sort 5" works and text that is no number gives 0.
  shaderBuild.shader.sort = static_cast<float>(atof(token));
}

// "%s_%s.tga" for the six sides; missing sides get the default image.
void LoadSkyBox(const char *base, image_t **box, int wrapMode) {
  // The order fixes which slot of box each side takes: base "env/a" puts env/a_rt.tga in box[0]
  // and env/a_dn.tga in box[5].
  static const char *const suffixes[6] = {"rt", "bk", "lf", "ft", "up", "dn"};
  for (int i = 0; i < 6; i++) {
    char path[MAX_QPATH];
    Com_sprintf(path, sizeof(path), "%s_%s.tga", base, suffixes[i]);
    box[i] = R_FindOrLoadImage(path, 1, 1, wrapMode, 0);
    if (!box[i]) box[i] = tr.defaultImage;
  }
}

// Reads three parameters in order: outer box, cloud height, inner box. A "-" for a box loads
// nothing and leaves its image slots as they were. isSky is set only after all three were present,
// so a short line may load the outer box and still not make the shader a sky.
void ParseSkyParms(const char **text) {
  shader_t &sh = shaderBuild.shader;
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: 'skyParms' missing parameter in shader '%s'\n", sh.name);
    return;
  }
  char outer[MAX_QPATH];
  Xs_strncpyz(outer, token, sizeof(outer));
  if (strcmp(outer, "-")) LoadSkyBox(outer, sh.sky.outerbox, GL_ClampWrapMode());

  token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: 'skyParms' missing parameter in shader '%s'\n", sh.name);
    return;
  }
  sh.sky.cloudHeight = static_cast<float>(atof(token));
  // Zero, which is also what atof gives for "-" or other text, selects the default height of 512.
  // This has to come before the texture coordinates are built from the height.
  if (!sh.sky.cloudHeight) sh.sky.cloudHeight = 512;
  R_InitSkyTexCoords(sh.sky.cloudHeight);

  token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: 'skyParms' missing parameter in shader '%s'\n", sh.name);
    return;
  }
  char inner[MAX_QPATH];
  Xs_strncpyz(inner, token, sizeof(inner));
  // The inner box repeats its texture, while the outer box above uses the clamp mode.
  if (strcmp(inner, "-")) LoadSkyBox(inner, sh.sky.innerbox, 0x2901 /* GL_REPEAT */);
  sh.isSky = 1;
}

// Red goes in the lowest byte, then green and blue, with alpha fixed at 255. With scale 1, the
// colour (1, 0.5, 0) gives bytes 255, 127 and 0, so the result is 0xFF007FFF. SP_ColorByte clamps
// each channel, so a large scale cannot spill into the next byte.
unsigned PackColor(const float rgb[3], float scale) {
  unsigned packed = 0;
  for (int i = 0; i < 3; i++) packed |= static_cast<unsigned>(SP_ColorByte(rgb[i] * scale * 255)) << (8 * i);
  return packed | 0xFF000000u;
}

// Returns false only for a bad colour vector, which makes ParseShader reject the whole shader. A
// missing depth gives a warning, keeps the colour and lets parsing go on.
bool ParseFogParms(const char **text) {
  fogParms_t &fog = shaderBuild.shader.fogParms;
  if (!ParseVector(text, 3, fog.color)) return false;
  fog.colorInt = PackColor(fog.color, tr.identityLight);
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing parm for 'fogParms' keyword in shader '%s'\n",
              ShaderName());
    return true;
  }
  fog.depthForOpaque = static_cast<float>(atof(token));
  // The negated test also catches NaN. With a depth of at least 1, the division below stays finite
  // and tcScale is at most 1; a depth of 500 gives 0.002.
  if (!(fog.depthForOpaque >= 1)) fog.depthForOpaque = 1;
  fog.tcScale = 1.0f / fog.depthForOpaque;
  // Further tokens on the line are dropped, or ParseShader would read them as keywords and fail.
  Com_SkipRestOfLine(text);
  return true;
}

// "( r g b ) value": false when the vector is bad; value empty when missing.
bool ParseColorAndValue(const char **text, float color[3], char *value, int size) {
  if (!ParseVector(text, 3, color)) return false;
  Xs_strncpyz(value, SP_LineToken(text), size);
  return true;
}

// Serves three keywords that share the form "( r g b ) value" and differ in how the value is read.
// Only a bad vector returns false; a missing or unusable value just warns or sets no fog, and the
// shader goes on.
bool ParseFogVars(const char **text, const char *keyword) {
  float c[3];
  char value[MAX_TOKEN_CHARS];
  if (!ParseColorAndValue(text, c, value, sizeof(value))) return false;
  const float v = static_cast<float>(atof(value));
  if (!Xs_stricmp(keyword, "skyfogvars")) {
    // Tests the text and not the number, because atof gives 0 for both an empty token and a
    // written 0.
    if (!value[0]) {
      ri.Printf(PRINT_WARNING, "WARNING: missing density value for sky fog\n");
    } else if (v > 1) {
      ri.Printf(PRINT_WARNING,
                "WARNING: last value for skyfogvars is 'density' which needs to be 0.0-1.0\n");
    } else {
      R_SetFog(1, 0, 5, c[0], c[1], c[2], v);
    }
  } else if (!Xs_stricmp(keyword, "waterfogvars")) {
    if (!value[0]) {
      ri.Printf(PRINT_WARNING, "WARNING: missing density/distance value for water fog\n");
    } else if (v != 0) {
      // Up to 1 the value is a density, above 1 a distance. So 0.5 is passed on as the last
      // argument with 5 in the third, while 2000 becomes the third argument with 1.1 as the last.
      if (v <= 1) {
        R_SetFog(5, 0, 5, c[0], c[1], c[2], v);
      } else {
        // The cap at 1e9 keeps the conversion inside the range of int; converting a larger float
        // would be undefined.
        R_SetFog(5, 0, static_cast<int>(fminf(v, 1e9f)), c[0], c[1], c[2], 1.1f);
      }
    }
  } else {
    if (!value[0]) {
      ri.Printf(PRINT_WARNING, "WARNING: missing density value for the fog\n");
    } else {
      // Here the raw value is passed last in both cases: 3000 gives 3000 as third and last
      // argument, 0.5 gives 5 and 0.5.
      R_SetFog(4, 0, v > 1 ? static_cast<int>(fminf(v, 1e9f)) : 5, c[0], c[1], c[2], v);
      R_SetFog(10, 4, 50, 0, 0, 0, 0);
    }
  }
  return true;
}

// Takes six numbers: a colour, an intensity and two angles in degrees. Missing ones count as 0,
// since atof of an empty token is 0. The results are globals, so the last parsed shader with this
// keyword decides the sun.
void ParseSun(const char **text) {
  float v[6];
  for (float &f : v) f = static_cast<float>(atof(SP_LineToken(text)));
  float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // The colour gives only the hue and the fourth number the strength: (3, 4, 0) with intensity 100
  // has length 5 and becomes (60, 80, 0). A black colour has length 0 and yields black instead of
  // a division by zero.
  for (int i = 0; i < 3; i++) sunLight[i] = length > 0 ? v[i] / length * v[3] : 0;
  // The first angle turns in the xy plane and the second lifts towards z, so the direction has
  // length 1. Angles 0 and 0 give (1, 0, 0); a second angle of 90 gives very nearly (0, 0, 1).
  const float a1 = v[4] / 180.0f * 3.1415927f, a2 = v[5] / 180.0f * 3.1415927f;
  sunDirection[0] = cosf(a1) * cosf(a2);
  sunDirection[1] = sinf(a1) * cosf(a2);
  sunDirection[2] = sinf(a2);
}

// Sets 2 for no culling and 1 for culling back sides. A missing or unknown word only warns and
// keeps the earlier cullType, which leaves DefaultStages free to apply the implicit one if that is
// 0.
void ParseCull(const char **text) {
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing cull parms in shader '%s'\n", ShaderName());
  } else if (!Xs_stricmp(token, "none") || !Xs_stricmp(token, "twosided") ||
             !Xs_stricmp(token, "disable")) {
    shaderBuild.shader.cullType = 2;
  } else if (!Xs_stricmp(token, "back") || !Xs_stricmp(token, "backside") ||
             !Xs_stricmp(token, "backsided")) {
    shaderBuild.shader.cullType = 1;
  } else {
    ri.Printf(PRINT_WARNING, "WARNING: invalid cull parm '%s' in shader '%s'\n", token,
              ShaderName());
  }
}

// Reads three numbers and derives the fourth entry as the reciprocal of the range between the
// first two. A missing number warns and keeps what the slot already held.
void ParseDistanceCull(const char **text) {
  float *d = shaderBuild.shader.distanceCull;
  for (int i = 0; i < 3; i++) {
    const char *token = SP_LineToken(text);
    if (!token[0]) {
      ri.Printf(PRINT_WARNING, "WARNING: missing distancecull parms in shader '%s'\n",
                ShaderName());
    } else {
      d[i] = static_cast<float>(atof(token));
    }
  }
  // The range must be positive, otherwise all four entries become 0. With 1000 and 1500 the
  // reciprocal is 1/500, or 0.002.
  if (d[1] - d[0] > 0) {
    d[3] = 1.0f / (d[1] - d[0]);
  } else {
    d[0] = d[1] = d[2] = d[3] = 0;
  }
}

// Sets up a shader without stage blocks: the state bits, cull type and image name are stored here,
// and DefaultStages builds the stages from them later. ParseShader matches only the prefix
// "implicit", so every such keyword other than the two named ones ends in the last branch.
void ParseImplicit(const char *keyword, const char **text) {
  if (!Xs_stricmp(keyword, "implicitBlend")) {
    // The low byte is non-zero here, which makes DefaultStages draw the image before the lightmap.
    shaderBuild.implicitStateBits = 0x165;
    shaderBuild.implicitCullType = 2;
  } else if (!Xs_stricmp(keyword, "implicitMask")) {
    shaderBuild.implicitStateBits = 0x40000100;
    shaderBuild.implicitCullType = 2;
  } else {
    shaderBuild.implicitStateBits = 0x100;
    shaderBuild.implicitCullType = 0;
  }
  const char *token = SP_LineToken(text);
  // A missing name is stored as "-", which R_FindShader replaces by the shader's own name. The
  // field must not stay empty, because a filled implicitMap is the sign that the shader is
  // implicit.
  Xs_strncpyz(shaderBuild.implicitMap, token[0] ? token : "-", sizeof(shaderBuild.implicitMap));
}

// Reads a value keyword's number; false (with the warning) when missing.
bool ParseValue(const char **text, float *value, const char *warning) {
  // On a missing token the output is not written, so callers must check the result before they use
  // the value.
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "%s", warning);
    return false;
  }
  *value = static_cast<float>(atof(token));
  return true;
}

}  // namespace

// Gives an empty token when the line has no more, which is how the parsers notice missing
// parameters.
const char *SP_LineToken(const char **text) { return Com_GetToken(text, 0); }
const char *SP_AnyToken(const char **text) { return Com_GetToken(text, 1); }

// Both limits are tested before the cast, because converting a float outside the byte range is
// undefined. The fraction is cut off, so 254.9 becomes 254.
byte SP_ColorByte(float value) {
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  return static_cast<byte>(value);
}

// The position in the list is added to GF_SIN, so the list must keep the order of the GF_
// constants: "sawtooth" gives GF_SIN + 3. An unknown name warns and falls back to sine, so the
// caller always gets a usable function.
int NameToGenFunc(const char *name) {
  static const char *const names[] = {"sin", "square", "triangle", "sawtooth", "inversesawtooth",
                                      "noise"};
  for (int i = 0; i < 6; i++) {
    if (!Xs_stricmp(name, names[i])) return GF_SIN + i;
  }
  ri.Printf(PRINT_WARNING, "WARNING: invalid genfunc name '%s' in shader '%s'\n", name,
            ShaderName());
  return GF_SIN;
}

// Both parentheses must arrive as tokens of their own, and exactly count numbers must stand
// between them on the same line. Numbers read before a failure stay in v, so its content is not
// usable when the result is false.
bool ParseVector(const char **text, int count, float *v) {
  const char *token = SP_LineToken(text);
  if (strcmp(token, "(")) {
    ri.Printf(PRINT_WARNING, "WARNING: missing parenthesis in shader '%s'\n", ShaderName());
    return false;
  }
  for (int i = 0; i < count; i++) {
    token = SP_LineToken(text);
    if (!token[0]) {
      ri.Printf(PRINT_WARNING, "WARNING: missing vector element in shader '%s'\n", ShaderName());
      return false;
    }
    v[i] = static_cast<float>(atof(token));
  }
  token = SP_LineToken(text);
  if (strcmp(token, ")")) {
    ri.Printf(PRINT_WARNING, "WARNING: missing parenthesis in shader '%s'\n", ShaderName());
    return false;
  }
  return true;
}

// Fills the function, then base, amplitude, phase and frequency in that order. It cannot report
// failure: a short line warns and leaves the remaining fields as they were, and the caller goes
// on.
void ParseWaveForm(const char **text, waveForm_t *wave) {
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing waveform parm in shader '%s'\n", ShaderName());
    return;
  }
  wave->func = NameToGenFunc(token);
  float *fields[4] = {&wave->base, &wave->amplitude, &wave->phase, &wave->frequency};
  for (float *f : fields) {
    token = SP_LineToken(text);
    if (!token[0]) {
      ri.Printf(PRINT_WARNING, "WARNING: missing waveform parm in shader '%s'\n", ShaderName());
      return;
    }
    *f = static_cast<float>(atof(token));
  }
}

void ParseDeform(const char **text) {
  shader_t &sh = shaderBuild.shader;
  const char *token = SP_LineToken(text);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing deform parm in shader '%s'\n", sh.name);
    return;
  }
  if (sh.numDeforms == MAX_SHADER_DEFORMS) {
    ri.Printf(PRINT_WARNING, "WARNING: MAX_SHADER_DEFORMS in '%s'\n", sh.name);
    // The rest of the line is dropped, since ParseShader would otherwise take the parameters for
    // unknown keywords and reject the shader.
    Com_SkipRestOfLine(text);
    return;
  }
  // The slot is taken before the subtype is known. In the branches with parameters the type is
  // written last, so a line that breaks off early keeps its slot but leaves deformation at its
  // former value.
  deformStage_t *ds = &sh.deforms[sh.numDeforms++];
  if (!Xs_stricmp(token, "projectionShadow")) {
    ds->deformation = DEFORM_PROJECTION_SHADOW;
  } else if (!Xs_stricmp(token, "autosprite")) {
    ds->deformation = DEFORM_AUTOSPRITE;
  } else if (!Xs_stricmp(token, "autosprite2")) {
    ds->deformation = DEFORM_AUTOSPRITE2;
  } else if (!Xs_strnicmp(token, "text", 4)) {
    // Only the fifth character counts: "text3" selects the fourth text deform. Plain "text" gives
    // a negative n and "text9" gives 9, and both fall back to 0.
    const int n = token[4] - '0';
    ds->deformation = DEFORM_TEXT0 + (n >= 0 && n <= 7 ? n : 0);
  } else if (!Xs_stricmp(token, "bulge")) {
    float *fields[3] = {&ds->bulgeWidth, &ds->bulgeHeight, &ds->bulgeSpeed};
    for (float *f : fields) {
      token = SP_LineToken(text);
      if (!token[0]) {
        ri.Printf(PRINT_WARNING, "WARNING: missing deformVertexes bulge parm in shader '%s'\n",
                  sh.name);
        return;
      }
      *f = static_cast<float>(atof(token));
    }
    ds->deformation = DEFORM_BULGE;
  } else if (!Xs_stricmp(token, "wave")) {
    token = SP_LineToken(text);
    if (!token[0]) {
      ri.Printf(PRINT_WARNING, "WARNING: missing deformVertexes parm in shader '%s'\n", sh.name);
      return;
    }
    const float div = static_cast<float>(atof(token));
    if (div != 0) {
      // The script gives a divisor and the stage stores its reciprocal: 100 becomes a spread of
      // 0.01. Zero would divide by zero, so it takes a spread of 100 and warns.
      ds->deformationSpread = 1.0f / div;
    } else {
      ds->deformationSpread = 100.0f;
      ri.Printf(PRINT_WARNING,
                "WARNING: illegal div value of 0 in deformVertexes command for shader '%s'\n",
                sh.name);
    }
    ParseWaveForm(text, &ds->deformationWave);
    ds->deformation = DEFORM_WAVE;
  } else if (!Xs_stricmp(token, "normal")) {
    // Normals need just two numbers and borrow these fields of the wave; its function, base and
    // phase are not set.
    float *fields[2] = {&ds->deformationWave.amplitude, &ds->deformationWave.frequency};
    for (float *f : fields) {
      token = SP_LineToken(text);
      if (!token[0]) {
        ri.Printf(PRINT_WARNING, "WARNING: missing deformVertexes parm in shader '%s'\n", sh.name);
        return;
      }
      *f = static_cast<float>(atof(token));
    }
    ds->deformation = DEFORM_NORMALS;
  } else if (!Xs_stricmp(token, "move")) {
    // The three vector components come first, then a complete wave form on the same line.
    for (float &f : ds->moveVector) {
      token = SP_LineToken(text);
      if (!token[0]) {
        ri.Printf(PRINT_WARNING, "WARNING: missing deformVertexes parm in shader '%s'\n", sh.name);
        return;
      }
      f = static_cast<float>(atof(token));
    }
    ParseWaveForm(text, &ds->deformationWave);
    ds->deformation = DEFORM_MOVE;
  } else {
    ri.Printf(PRINT_WARNING, "WARNING: unknown deformVertexes subtype '%s' found in shader '%s'\n",
              token, sh.name);
  }
}

// Expects text just before the "{" and reads through the matching "}". A false result makes
// R_FindShader mark the shader as default; whatever was parsed up to then stays in shaderBuild.
// Most bad parameters only warn, while broken structure, bad fog vectors and unknown keywords are
// fatal.
bool ParseShader(const char **text) {
  shader_t &sh = shaderBuild.shader;
  // Compression settings do not carry over from one shader to the next.
  allowCompress = 1;
  const char *token = SP_AnyToken(text);
  if (token[0] != '{' || token[1]) {
    ri.Printf(PRINT_WARNING, "WARNING: expecting '{', found '%s' instead in shader '%s'\n", token,
              sh.name);
    return false;
  }
  int stage = 0;
  for (;;) {
    token = SP_AnyToken(text);
    // An empty token here means the text has ended, as SP_AnyToken skips line breaks.
    if (!token[0]) {
      ri.Printf(PRINT_WARNING, "WARNING: no concluding '}' in shader %s\n", sh.name);
      return false;
    }
    // The keyword is kept in its own buffer because the parsers fetch more tokens while
    // ParseFogVars, ParseImplicit and the final warning still need it.
    char keyword[MAX_TOKEN_CHARS];
    Xs_strncpyz(keyword, token, sizeof(keyword));
    if (!strcmp(keyword, "{")) {
      // Checked before the stage is parsed, so the index below stays inside the stages array.
      if (stage == MAX_SHADER_STAGES) {
        ri.Printf(PRINT_WARNING, "WARNING: too many stages in shader %s\n", sh.name);
        return false;
      }
      if (!ParseStage(&shaderBuild.stages[stage], text)) return false;
      shaderBuild.stages[stage].active = 1;
      stage++;
    } else if (!strcmp(keyword, "}")) {
      break;
    } else if (!Xs_strnicmp(keyword, "qer", 3)) {
      Com_SkipRestOfLine(text);
    } else if (!Xs_stricmp(keyword, "xjmap_sun")) {
      ParseSun(text);
    } else if (!Xs_stricmp(keyword, "deformVertexes")) {
      ParseDeform(text);
    } else if (!Xs_stricmp(keyword, "tesssize")) {
      Com_SkipRestOfLine(text);
    } else if (!Xs_stricmp(keyword, "clampTime")) {
      token = SP_LineToken(text);
      if (token[0]) sh.clampTime = static_cast<float>(atof(token));
    } else if (!Xs_strnicmp(keyword, "xjmap", 5)) {
      Com_SkipRestOfLine(text);
    } else if (!Xs_stricmp(keyword, "surfaceParm")) {
      ParseSurfaceParm(text);
    } else if (!Xs_stricmp(keyword, "nomipmaps") || !Xs_stricmp(keyword, "nomipmap")) {
      // Without mipmaps there is no smaller level to pick, so this also turns picmip off.
      sh.noMipMaps = 1;
      sh.noPicMip = 1;
    } else if (!Xs_stricmp(keyword, "nopicmip")) {
      sh.noPicMip = 1;
    } else if (!Xs_stricmp(keyword, "polygonOffset")) {
      sh.polygonOffset = 1;
    } else if (!Xs_stricmp(keyword, "entityMergable")) {
      sh.entityMergable = 1;
    } else if (!Xs_stricmp(keyword, "fogParms")) {
      if (!ParseFogParms(text)) return false;
    } else if (!Xs_stricmp(keyword, "portal")) {
      sh.sort = SS_PORTAL;
    } else if (!Xs_stricmp(keyword, "skyparms")) {
      ParseSkyParms(text);
    } else if (!Xs_stricmp(keyword, "skyfogvars") || !Xs_stricmp(keyword, "waterfogvars") ||
               !Xs_stricmp(keyword, "fogvars")) {
      if (!ParseFogVars(text, keyword)) return false;
    } else if (!Xs_stricmp(keyword, "sunshader")) {
      token = SP_LineToken(text);
      if (!token[0]) {
        ri.Printf(PRINT_WARNING, "WARNING: missing shader name for 'sunshader'\n");
      } else {
        const size_t n = strlen(token) + 1;
        // The token is copied to memory held by shaderReg, as the name is needed after parsing.
        // The former name is freed only once the copy is made, and a later sunshader line replaces
        // this one.
        char *copy = static_cast<char *>(ri.Malloc(static_cast<int>(n)));
        memcpy(copy, token, n);
        if (shaderReg.sunShaderName) ri.Free(shaderReg.sunShaderName);
        shaderReg.sunShaderName = copy;
      }
    } else if (!Xs_stricmp(keyword, "lightgridmulamb")) {
      float v;
      if (ParseValue(text, &v, "WARNING: missing value for 'lightgrid ambient multiplier'\n") && v > 0) {
        lightGridMulAmbient = v;
      }
    } else if (!Xs_stricmp(keyword, "lightgridmuldir")) {
      float v;
      if (ParseValue(text, &v, "WARNING: missing value for 'lightgrid directional multiplier'\n") &&
          v > 0) {
        lightGridMulDirected = v;
      }
    } else if (!Xs_stricmp(keyword, "nofog")) {
      sh.noFog = 1;
    } else if (!Xs_stricmp(keyword, "allowcompress")) {
      allowCompress = 1;
    } else if (!Xs_stricmp(keyword, "nocompress")) {
      allowCompress = -1;
    } else if (!Xs_stricmp(keyword, "light")) {
      // The one parameter is read and dropped to keep it from being taken as a keyword.
      SP_LineToken(text);
    } else if (!Xs_stricmp(keyword, "cull")) {
      ParseCull(text);
    } else if (!Xs_stricmp(keyword, "distancecull")) {
      ParseDistanceCull(text);
    } else if (!Xs_stricmp(keyword, "sort")) {
      ParseSort(text);
    } else if (!Xs_strnicmp(keyword, "implicit", 8)) {
      ParseImplicit(keyword, text);
    } else {
      ri.Printf(PRINT_WARNING, "WARNING: unknown general shader parameter '%s' in '%s'\n", keyword,
                sh.name);
      // An unknown keyword rejects the shader, as the number of its parameters is not known.
      return false;
    }
  }
  allowCompress = 1;
  // A body with no stages is valid only if something else supplies the drawing: a sky, the fog
  // content bit 0x40, or an implicit image from which stages are built later.
  if (stage == 0 && !sh.isSky && !(sh.contentFlags & 0x40) && !shaderBuild.implicitMap[0]) {
    return false;
  }
  sh.explicitlyDefined = 1;
  return true;
}
