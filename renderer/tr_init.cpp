// R_Init, the GL set-up and the default GL state, RE_Shutdown.
#include "renderer/tr_init.h"

#include <glad/gl.h>

#include <cstring>

#include "core/cvar.h"
#include "platform/glw.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_console.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_flares.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"

// Starts the renderer, puts GL into a known state and takes it all down again.
// RE_BeginRegistration rewinds the hunk and calls R_Init, which clears tr and backEnd, allocates
// the frame data, and starts GL before the images and shaders that depend on it. R_StartGL opens a
// window only if there is none yet, then chooses between the GLSL and fixed-function paths.
// glConfig and glExtConfig are not cleared by R_Init, so the window can outlive a restart.
// RE_Shutdown saves or deletes the textures, frees the GL objects and, if asked, closes the
// window.
trGlobals_t tr;
// A vidWidth of zero is what makes R_StartGL open the window and probe the texture size.
glconfig_t glConfig;
glExtConfig_t glExtConfig;

static const char *const r_reloadText = "Trying to reload programs";

// Reads one error per call, and that read clears it even when r_ignoreGLErrors hides it. Codes
// 0x500 to 0x505 index the name table, so 0x502 gives entry 2, GL_INVALID_OPERATION; others are
// printed as numbers.
void GL_CheckErrors(void) {
  const GLenum err = glGetError();
  if (err == GL_NO_ERROR || r_ignoreGLErrors->integer) return;
  static const char *const names[] = {"GL_INVALID_ENUM",     "GL_INVALID_VALUE",
                                      "GL_INVALID_OPERATION", "GL_STACK_OVERFLOW",
                                      "GL_STACK_UNDERFLOW",  "GL_OUT_OF_MEMORY"};
  if (err >= 0x500 && err <= 0x505) R_Error(ERRK_FATAL_CRASH, "GL_CheckErrors: %s", names[err - 0x500]);
  R_Error(ERRK_FATAL_CRASH, "GL_CheckErrors: %u", err);
}

// The reported maximum is only a rough guide, so a square RGBA texture of that size is tried on
// the proxy target, which allocates nothing. A width of 0 means refused: if 8192 fails, 4096 is
// tried next. A result of 0 makes R_UploadSize skip its limit.
static void R_ProbeMaxTextureSize(void) {
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  if (size > 0) {
    for (;; size /= 2) {
      glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      GLint width = 0;
      glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
      if (width != 0 || size <= 1) break;
    }
  }
  glConfig.maxTextureSize = size > 0 ? size : 0;
}

// The program object is created once and reused by later reloads. Reload runs only if TryReload
// succeeds.
static void R_BuildTessProgram(void) {
  if (!tessProgram) {
    tessProgram = new OglTessProgram(r_tessVertexSource, r_tessFragmentSource);
  }
  if (tessProgram->TryReload()) {
    ri.Printf(PRINT_ALL, "\n%s...\n", "Reloading programs");
    tessProgram->Reload();
  }
}

// Serves both as a console command and as a step of R_StartGL, which must have set glPath first.
// The uniform cache lets go of the program while it is rebuilt, then binds it again and sends its
// values.
void R_ReloadPrograms_f(void) {
  if (glExtConfig.glPath != GLPATH_GLSL) {
    ri.Printf(PRINT_WARNING, "%s.\n", "No OpenGL 2.1+.\n");
    return;
  }
  ri.Printf(PRINT_ALL, "\n======== GLSL ========\n");
  ri.Printf(PRINT_ALL, "%s...\n", r_reloadText);
  uniformCache.BindProgram(nullptr);
  R_BuildTessProgram();
  uniformCache.BindProgram(tessProgram);
  uniformCache.Apply();
  ri.Printf(PRINT_ALL, "======== GLSL ========\n");
}

static void R_StartGL(void) {
  if (glConfig.vidWidth == 0) {
    GLWin_Init();
    R_ProbeMaxTextureSize();
  }
  glExtConfig.glPath = GLPATH_GL11;
  if (glExtConfig.flags2[GLEXT2_GLSL]) {
    glExtConfig.glPath = GLPATH_GLSL;
    // A throwaway program that tests whether the shaders work on this driver. It is gone at the
    // end of this block, before R_ReloadPrograms_f builds the one that is kept.
    OglTessProgram probe(r_tessVertexSource, r_tessFragmentSource);
    ri.Printf(PRINT_ALL, "\n======== GLSL probe ========\n");
    ri.Printf(PRINT_ALL, "%s...\n", r_reloadText);
    const bool ok = probe.TryReload();
    ri.Printf(PRINT_ALL, "======== GLSL probe ========\n");
    if (ok) {
      ri.Printf(PRINT_ALL, "\nUsing OpenGL 2.0+ path...\n");
    } else {
      glExtConfig.glPath = GLPATH_GL11;
      ri.Printf(PRINT_WARNING, "\nFalling back to OpenGL 1.1+ path...");
    }
  }
  if (glExtConfig.glPath == GLPATH_GLSL) {
    R_ReloadPrograms_f();
    glGenBuffers(2, streamBuffers);
    for (uint32_t buffer : streamBuffers) {
      glBindBuffer(GL_ARRAY_BUFFER, buffer);
      // Only reserves the storage; RB_DrawImmediate fills it with glBufferSubData, which can't
      // enlarge a buffer.
      glBufferData(GL_ARRAY_BUFFER, STREAM_BUFFER_BYTES, nullptr, GL_DYNAMIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    streamRingPosition = 0;
    ri.CvarSet("r_ext_NV_fog_dist", "1");
    ri.Printf(PRINT_ALL, "Emulating %s...\n", "GL_NV_fog_distance");
  }
  R_GfxInfo_f();
  GL_SetDefaults();
}

static void GL_TextureMode(void) {
  R_SetTextureMode(r_textureMode->string);
  R_SetTextureAnisotropy(r_textureAnisotropy->value);
}

// Sets GL and the cached copy of its state together. The two must agree, so a default changed here
// has to be changed in glCache or uniformCache as well.
void GL_SetDefaults(void) {
  const bool glsl = glExtConfig.glPath == GLPATH_GLSL;
  if (glConfig.anisotropyAvailable) {
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &glConfig.maxAnisotropy);
  }
  // Without the extension the query is skipped, and 1 stands for no anisotropy.
  if (glConfig.maxAnisotropy < 1) glConfig.maxAnisotropy = 1;
  GL_ResetStateCache();
  if (glsl) uniformCache.Reset();
  glClearDepth(1.0);
  glCullFace(GL_FRONT);
  const float white[4] = {1, 1, 1, 1};
  if (glsl) {
    uniformCache.SetPrimaryColor(white);
  } else {
    glColor4f(1, 1, 1, 1);
  }
  if (glExtConfig.flags[GLEXT_MULTITEXTURE]) {
    glActiveTexture(GL_TEXTURE1);
    // The unit was switched by a direct GL call, so the cache has to be told before
    // GL_SelectTexture goes back to unit 0.
    glCache.currentUnit = 1;
    GL_TextureMode();
    // Zero is not a valid mode, so the cached value can't be mistaken for the GL_MODULATE set
    // next.
    glCache.texEnv[1] = 0;
    GL_TexEnv(GL_MODULATE);
    if (!glsl) glDisable(GL_TEXTURE_2D);
    GL_SelectTexture(0);
  }
  if (!glsl) glEnable(GL_TEXTURE_2D);
  GL_TextureMode();
  if (glsl) {
    uniformCache.SetMultitexturing(false);
    uniformCache.SetTexEnv(0, GL_MODULATE);
  }
  glCache.texEnv[0] = 0;
  GL_TexEnv(GL_MODULATE);
  if (!glsl) {
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
  }
  glDepthFunc(GL_LEQUAL);
  // Must describe the calls below: depth writes on, depth test off and blending off.
  glCache.stateBits = GLSTATE_DEPTH_WRITE | GLSTATE_NO_DEPTH_TEST;
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_SCISSOR_TEST);
  if (glsl) uniformCache.Apply();
}

void R_Init(void) {
  ri.Printf(PRINT_ALL, "----- R_Init -----\n");
  // Also clears tr.registered, so Draw_StretchRaw does nothing until RE_BeginRegistration sets it
  // again.
  memset(&tr, 0, sizeof(tr));
  memset(&backEnd, 0, sizeof(backEnd));
  // The world went with the rewound hunk: a restart loads its map afresh.
  R_ClearWorld();
  R_InitTess();
  if (reinterpret_cast<uintptr_t>(tess.xyz) & 15) ri.Printf(PRINT_ALL, "WARNING: tess.xyz not 16 byte aligned\n");
  tr.identityLight = 1;

  R_InitWaveTables();
  R_Hunk_Begin();
  R_InitNoiseTables();
  R_Register();

  // The cvars can only raise these limits: 1000 polys becomes 4096, while 10000 is kept.
  tr.maxPolys = r_maxpolys->integer < 4096 ? 4096 : r_maxpolys->integer;
  tr.maxPolyVerts = r_maxpolyverts->integer < 8192 ? 8192 : r_maxpolyverts->integer;
  tr.frameData = static_cast<frameData_t *>(ri.HunkAlloc(sizeof(frameData_t), 1));
  tr.frameData->polyVerts = static_cast<polyVert_t *>(ri.HunkAlloc(sizeof(polyVert_t) * tr.maxPolyVerts, 1));
  R_AllocFrameLists();
  R_ResetFrameLists();

  R_StartGL();
  R_StartImages();
  R_InitShaders();
  R_StartSkins();
  R_PreloadCachedModels();
  R_ForgetFonts();

  // Unlike GL_CheckErrors, this only prints the error and lets start-up finish.
  const GLenum err = glGetError();
  if (err != GL_NO_ERROR) ri.Printf(PRINT_ALL, "glGetError() = 0x%x\n", err);
  ri.Printf(PRINT_ALL, "----- finished R_Init -----\n");
}

// The rewind comes first because R_Init allocates from the hunk. The config is copied after
// R_Init, once R_StartGL has filled it in.
void RE_BeginRegistration(glconfig_t *config) {
  ri.HunkRewindToMark();
  R_Init();
  *config = glConfig;
  R_FlushCommandList();
  // R_Init left 0 here, which could be a real cluster number; -1 can't match one.
  tr.lastCluster = -1;
  R_ResetFlares();
  tr.registered = 1;
  // An empty picture of the default shader starts the 2D state.
  RE_StretchPic(0, 0, 0, 0, 0, 0, 1, 1, 0);
}

void RE_EndRegistration(void) { R_FlushCommandList(); }

void R_PurgeCache(void) {
  R_PurgeBackupShaders(1);
  R_PurgeSavedImages(9999999);
  R_Hunk_Reset();
}

// With destroyWindow zero, the window stays open and r_cache may keep models, shaders and images
// for the next start. Otherwise the textures are deleted and the window goes too.
void RE_Shutdown(int destroyWindow) {
  ri.Printf(PRINT_ALL, "RE_Shutdown( %i )\n", destroyWindow);
  R_UnregisterCommands();
  // The old cache is emptied before the saves below fill it again.
  R_PurgeBackupShaders(1);
  R_PurgeSavedImages(9999999);
  R_Hunk_Reset();
  if (tr.registered) {
    if (r_cache->integer && !destroyWindow) {
      if (r_cacheModels->integer) R_SaveModelsForReuse();
      if (r_cacheShaders->integer) R_BackupShaders();
      // Image records live on the heap only with both cache cvars.
      if (r_cacheShaders->integer) {
        R_SaveImagesForReuse();
      } else {
        R_FlushCommandList();
        R_DeleteAllTextures();
      }
    } else {
      // Queued commands may still use the textures, so they are run before the deletion.
      R_FlushCommandList();
      R_DeleteAllTextures();
    }
  }
  R_ForgetFonts();
  if (glExtConfig.glPath == GLPATH_GLSL) {
    // The cache must drop its pointer before the program is deleted. The GL objects go before
    // GLWin_Shutdown, while there is still a context to delete them in.
    uniformCache.BindProgram(nullptr);
    delete tessProgram;
    tessProgram = nullptr;
    glDeleteBuffers(2, streamBuffers);
    streamBuffers[0] = streamBuffers[1] = 0;
  }
  if (destroyWindow) {
    GLWin_Shutdown();
    R_Hunk_Free();
    R_FreeScratchBuffers();
    R_ForgetZoneShaderData();
    ri.FreeAll();
  }
  tr.registered = 0;
}

void R_TagInfo_f(void) { ri.Printf(PRINT_ALL, "command not functional\n"); }

void R_CropImages_f(void) {}
