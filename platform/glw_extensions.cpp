// The extension probe: fills the extension fields of glConfig and the flags
// of glExtConfig. Presence comes from the loader, which reads the version and
// extension strings and matches whole names.
#include <SDL.h>
#include <glad/gl.h>

#include "core/cvar.h"
#include "platform/glw.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_import.h"

namespace {

// Decides which optional OpenGL features the renderer may use and prints the findings.
// GLWin_InitExtensions runs the probes in sequence and stores their answers in glConfig and
// glExtConfig; GLW_Probe weighs the loader's presence flag against a cvar, and GLW_Report prints
// the outcome. A current GL context, loaded entry points and zeroed structures are needed first,
// which GLWin_Init arranges, because several paths leave a field untouched to mean unavailable.
// The swap interval probe also marks r_swapInterval modified, which GLWin_EndFrame acts on later.
enum probeResult_t { PROBE_FOUND, PROBE_MISSING, PROBE_IGNORED };

void GLW_Report(probeResult_t result, const char *name) {
  // Both tables are indexed by probeResult_t, so their order must follow the enum: PROBE_MISSING
  // (1) gives "^1" and "-".
  static const char *const colour[] = {"^2", "^1", "^3"};
  static const char *const mark[] = {"+", "-", "*"};
  ri.Printf(PRINT_ALL, "  [%s%s%s] %s\n", colour[result], mark[result], "^7", name);
}

// Found and wanted: 1. Found and refused by the cvar: reported ignored.
int GLW_Probe(int present, const cvar_t *allow, const char *name) {
  // Absence is tested before the cvar, so a missing extension is reported as missing even when its
  // cvar is off. A null allow means that no cvar can refuse it.
  if (!present) {
    GLW_Report(PROBE_MISSING, name);
    return 0;
  }
  if (allow && !allow->integer) {
    GLW_Report(PROBE_IGNORED, name);
    return 0;
  }
  GLW_Report(PROBE_FOUND, name);
  return 1;
}

// Walks the kinds in order of preference and stops at the first one present, even if the cvar
// refuses it. With r_ext_compressed_textures at 0 and the first two present, the ARB entry is
// reported as ignored, the second is not looked at, and textureCompression keeps the zero from
// GLWin_Init.
void GLW_ProbeCompression(void) {
  struct kind_t {
    int present;
    int value;
    const char *name;
  };
  const kind_t kinds[] = {
      {GLAD_GL_ARB_texture_compression, TC_ARB, "GL_ARB_texture_compression"},
      {GLAD_GL_EXT_texture_compression_s3tc, TC_EXT_COMP_S3TC, "GL_EXT_texture_compression_s3tc"},
      {GLAD_GL_S3_s3tc, TC_S3TC, "GL_S3_s3tc"},
  };
  for (const kind_t &kind : kinds) {
    if (!kind.present) continue;
    if (GLW_Probe(1, r_ext_compressed_textures, kind.name)) glConfig.textureCompression = kind.value;
    return;
  }
  GLW_Report(PROBE_MISSING, "any supported texture compression");
}

void GLW_ProbeSwapControl(void) {
  // Support is found by trying the intervals on the current context: -1 for late swaps that may
  // tear, then 0 and 1 for plain control. The old interval is put back afterwards, so the probe
  // itself changes nothing lasting.
  const int remembered = SDL_GL_GetSwapInterval();
  const bool tear = SDL_GL_SetSwapInterval(-1) == 0;
  const bool control = SDL_GL_SetSwapInterval(0) == 0 && SDL_GL_SetSwapInterval(1) == 0;
  SDL_GL_SetSwapInterval(remembered);
  glExtConfig.flags[GLEXT_SWAP_CONTROL] = control;
  glExtConfig.flags2[GLEXT2_SWAP_CONTROL_TEAR] = tear;
  // Makes the next GLWin_EndFrame look at the cvar again, since the restored interval need not
  // match it.
  if (control || tear) r_swapInterval->modified = 1;
  GLW_Report(control ? PROBE_FOUND : PROBE_MISSING, "XXX_EXT_swap_control");
  GLW_Report(tear ? PROBE_FOUND : PROBE_MISSING, "XXX_EXT_swap_control_tear");
}

// Tests the loaded pointers themselves, because an advertised extension does not prove that these
// unsuffixed functions were resolved. One null entry rules out the GLSL path.
bool GLW_HasGlslEntryPoints(void) {
  const void *const entries[] = {
      reinterpret_cast<void *>(glad_glActiveTexture),
      reinterpret_cast<void *>(glad_glAttachShader),
      reinterpret_cast<void *>(glad_glBindBuffer),
      reinterpret_cast<void *>(glad_glBufferData),
      reinterpret_cast<void *>(glad_glBufferSubData),
      reinterpret_cast<void *>(glad_glCompileShader),
      reinterpret_cast<void *>(glad_glCreateProgram),
      reinterpret_cast<void *>(glad_glCreateShader),
      reinterpret_cast<void *>(glad_glDeleteBuffers),
      reinterpret_cast<void *>(glad_glDeleteProgram),
      reinterpret_cast<void *>(glad_glDeleteShader),
      reinterpret_cast<void *>(glad_glDisableVertexAttribArray),
      reinterpret_cast<void *>(glad_glEnableVertexAttribArray),
      reinterpret_cast<void *>(glad_glGenBuffers),
      reinterpret_cast<void *>(glad_glGetAttribLocation),
      reinterpret_cast<void *>(glad_glGetProgramInfoLog),
      reinterpret_cast<void *>(glad_glGetProgramiv),
      reinterpret_cast<void *>(glad_glGetShaderInfoLog),
      reinterpret_cast<void *>(glad_glGetShaderiv),
      reinterpret_cast<void *>(glad_glGetUniformLocation),
      reinterpret_cast<void *>(glad_glLinkProgram),
      reinterpret_cast<void *>(glad_glShaderSource),
      reinterpret_cast<void *>(glad_glUniform1f),
      reinterpret_cast<void *>(glad_glUniform1i),
      reinterpret_cast<void *>(glad_glUniform4fv),
      reinterpret_cast<void *>(glad_glUniformMatrix4fv),
      reinterpret_cast<void *>(glad_glUseProgram),
      reinterpret_cast<void *>(glad_glVertexAttrib2f),
      reinterpret_cast<void *>(glad_glVertexAttrib4f),
      reinterpret_cast<void *>(glad_glVertexAttribPointer),
  };
  for (const void *entry : entries) {
    if (!entry) return false;
  }
  return true;
}

}  // namespace

void GLWin_InitExtensions(void) {
  // Returning here leaves the fields as GLWin_Init cleared them, so each optional feature reads as
  // unavailable.
  if (!r_allowExtensions->integer) {
    ri.Printf(PRINT_ALL, "^3Ignoring OpenGL extensions\n");
    return;
  }
  ri.Printf(PRINT_ALL, "Initializing OpenGL extensions\n");
  ri.Printf(PRINT_ALL, "(Legend: [+] found; [-] not found; [*] ignored)\n");

  GLW_ProbeCompression();
  glConfig.texEnvAddAvailable =
      GLW_Probe(GLAD_GL_EXT_texture_env_add, r_ext_texture_env_add, "GL_EXT_texture_env_add");
  GLW_ProbeSwapControl();

  if (GLAD_GL_ARB_multitexture && r_ext_multitexture->integer) {
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    // The count is stored even when it is too low: with 1 unit textureUnits becomes 1, but the
    // multitexture flag stays 0.
    glConfig.textureUnits = units;
    if (units < 2) {
      GLW_Report(PROBE_MISSING, "GL_ARB_multitexture/units less than 2");
    } else {
      glExtConfig.flags[GLEXT_MULTITEXTURE] = 1;
      GLW_Report(PROBE_FOUND, "GL_ARB_multitexture");
    }
  } else {
    // Reached when the extension is absent or its cvar is off, so this call just prints which of
    // the two it was; its result would be 0 either way.
    GLW_Probe(GLAD_GL_ARB_multitexture, r_ext_multitexture, "GL_ARB_multitexture");
  }

  glExtConfig.flags[GLEXT_COMPILED_VERTEX_ARRAY] = GLW_Probe(
      GLAD_GL_EXT_compiled_vertex_array, r_ext_compiled_vertex_array, "GL_EXT_compiled_vertex_array");

  glConfig.fogDistanceAvailable =
      GLW_Probe(GLAD_GL_NV_fog_distance, r_ext_NV_fog_dist, "GL_NV_fog_distance");
  // Keeps the cvar in step with the result, so it does not read as on while the feature is
  // unavailable.
  if (!glConfig.fogDistanceAvailable) ri.CvarSet("r_ext_NV_fog_dist", "0");

  glConfig.anisotropyAvailable =
      GLW_Probe(GLAD_GL_EXT_texture_filter_anisotropic, r_ext_texture_filter_anisotropic,
                "GL_EXT_texture_filter_anisotropic");

  const int fbo = GLW_Probe(GLAD_GL_ARB_framebuffer_object, nullptr, "GL_ARB_framebuffer_object");
  // Both framebuffer flags come from the single ARB extension and are therefore equal.
  glExtConfig.flags[GLEXT_FRAMEBUFFER_OBJECT] = fbo;
  glExtConfig.flags[GLEXT_FRAMEBUFFER_OBJECT2] = fbo;
  glExtConfig.flags[GLEXT_DRAW_ELEMENTS_BASE_VERTEX] = GLW_Probe(
      GLAD_GL_ARB_draw_elements_base_vertex, nullptr, "GL_ARB_draw_elements_base_vertex");

  // Needs the five extensions and the resolved entry points together. No cvar takes part and
  // nothing is printed.
  glExtConfig.flags2[GLEXT2_GLSL] = GLAD_GL_ARB_multitexture && GLAD_GL_ARB_shader_objects &&
                                    GLAD_GL_ARB_vertex_buffer_object &&
                                    GLAD_GL_ARB_vertex_program && GLAD_GL_ARB_vertex_shader &&
                                    GLW_HasGlslEntryPoints();
}
