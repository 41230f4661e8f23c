// The renderer's console variables and commands.
#include "renderer/tr_cvars.h"

#include <cstdio>

#include "core/cvar.h"
#include "renderer/tr_console.h"
#include "renderer/tr_import.h"

// Defines the renderer's cvar pointers and fills them. R_Register walks r_cvarDefs, asks for each
// variable by name, default and flags, and stores the result in the row's pointer; r_maxpolys and
// r_maxpolyverts are fetched separately. It then limits a few values and adds the commands in
// r_commandDefs, which R_UnregisterCommands later removes by name. The pointers are null until
// R_Register has run, so code that reads them, such as R_RunCommandList or R_BuildPatchGrid, has
// to come after it.
cvar_t *r_glDriver;
cvar_t *r_allowExtensions;
cvar_t *r_ext_compressed_textures;
cvar_t *r_ext_gamma_control;
cvar_t *r_ext_multitexture;
cvar_t *r_ext_compiled_vertex_array;
cvar_t *r_glIgnoreWicked3D;
cvar_t *r_ext_ATI_pntriangles;
cvar_t *r_ext_texture_filter_anisotropic;
cvar_t *r_ext_NV_fog_dist;
cvar_t *r_ext_texture_env_add;
cvar_t *r_clampToEdge;
cvar_t *r_texturebits;
cvar_t *r_colorbits;
cvar_t *r_stereo;
cvar_t *r_stencilbits;
cvar_t *r_depthbits;
cvar_t *r_mode;
cvar_t *r_smp;
// From here through r_nv_fogdist_mode the rows keep CVF_ARCHIVE and CVF_UNSAFE but carry no
// CVF_LATCH.
cvar_t *r_ati_truform_tess;
cvar_t *r_ati_truform_normalmode;
cvar_t *r_ati_truform_pointmode;
cvar_t *r_ati_fsaa_samples;
cvar_t *r_nv_fogdist_mode;
// Limited to 0 through 3 by R_Register, as is r_picmip2.
cvar_t *r_picmip;
cvar_t *r_picmip2;
cvar_t *r_roundImagesDown;
cvar_t *r_lowMemTextureSize;
cvar_t *r_lowMemTextureThreshold;
cvar_t *r_rmse;
cvar_t *r_detailtextures;
// Limited to 0 through 1 by R_Register, unlike r_mapOverBrightBits, which may go up to 3.
cvar_t *r_overBrightBits;
cvar_t *r_ignorehwgamma;
cvar_t *r_fullscreen;
cvar_t *r_customwidth;
cvar_t *r_customheight;
cvar_t *r_customaspect;
cvar_t *r_simpleMipMaps;
cvar_t *r_vertexLight;
// The bulge, in the units of the vertex positions, that R_BuildPatchGrid accepts without splitting
// a span. Lower values give denser grids, until MAX_GRID_SIZE leaves no room.
cvar_t *r_subdivisions;
cvar_t *r_ignoreFastPath;
// From here through r_cacheModels the rows have CVF_LATCH without CVF_ARCHIVE.
cvar_t *r_colorMipLevels;
cvar_t *r_mapOverBrightBits;
// Limited to 0 through 1.5 by R_Register; fractions are allowed.
cvar_t *r_intensity;
cvar_t *r_cache;
cvar_t *r_cacheShaders;
cvar_t *r_cacheModels;
// From here through r_highQualityVideo the rows have CVF_ARCHIVE alone.
cvar_t *r_oldMode;
cvar_t *r_lodCurveError;
cvar_t *r_lodbias;
cvar_t *r_flares;
cvar_t *r_ignoreGLErrors;
cvar_t *r_fastsky;
cvar_t *r_inGameVideo;
cvar_t *r_drawSun;
cvar_t *r_dynamiclight;
cvar_t *r_dlightScale;
cvar_t *r_dlightBacks;
cvar_t *r_finish;
cvar_t *r_textureMode;
cvar_t *r_textureAnisotropy;
cvar_t *r_swapInterval;
cvar_t *r_gamma;
cvar_t *r_facePlaneCull;
cvar_t *r_railWidth;
cvar_t *r_railCoreWidth;
cvar_t *r_railSegmentLength;
cvar_t *r_primitives;
cvar_t *r_trisColor;
cvar_t *r_normallength;
cvar_t *r_highQualityVideo;
// From here through cg_skybox the rows carry no flags.
cvar_t *r_uifullscreen;
cvar_t *r_printShaders;
cvar_t *r_saveFontData;
cvar_t *r_compressModels;
cvar_t *r_exportCompressedModels;
cvar_t *cl_cacheGathering;
cvar_t *com_buildscript;
cvar_t *cg_shadows;
cvar_t *cg_skybox;
// This one and r_maxpolyverts have no row in r_cvarDefs; R_Register fetches them itself, with
// defaults of 4096 and 8192.
cvar_t *r_maxpolys;
cvar_t *r_maxpolyverts;
cvar_t *r_displayRefresh;
cvar_t *r_fullbright;
cvar_t *r_singleShader;
// R_Register keeps this between 0.001 and 200, so it cannot stay at zero. From here through
// r_noportals the rows have CVF_CHEAT alone.
cvar_t *r_znear;
cvar_t *r_zfar;
cvar_t *r_ambientScale;
cvar_t *r_directedScale;
cvar_t *r_debugSort;
cvar_t *r_bonesDebug;
cvar_t *r_grakfog;
cvar_t *r_nocurves;
cvar_t *r_drawworld;
cvar_t *r_drawfoliage;
cvar_t *r_lightmap;
cvar_t *r_portalOnly;
cvar_t *r_flareSize;
cvar_t *r_flareFade;
cvar_t *r_showSmp;
// When nonzero, R_RunCommandList rewinds the command list without running it, so queued commands
// are discarded.
cvar_t *r_skipBackEnd;
cvar_t *r_measureOverdraw;
cvar_t *r_lodscale;
cvar_t *r_norefresh;
cvar_t *r_drawentities;
cvar_t *r_ignore;
cvar_t *r_nocull;
cvar_t *r_novis;
cvar_t *r_showcluster;
// Selects what R_PrintFrameCounters prints. Any nonzero value gives the general line; 2 adds model
// culling, 3 the view cluster, 4 dynamic lights, 6 flares and 7 decals.
cvar_t *r_speeds;
cvar_t *r_verbose;
cvar_t *r_logFile;
cvar_t *r_debugSurface;
cvar_t *r_nobind;
cvar_t *r_showtris;
cvar_t *r_showsky;
cvar_t *r_shownormals;
cvar_t *r_showmodelbounds;
cvar_t *r_clear;
cvar_t *r_offsetfactor;
cvar_t *r_offsetunits;
cvar_t *r_drawBuffer;
cvar_t *r_lockpvs;
cvar_t *r_noportals;
// This and the two fog colours below are registered with CVF_READONLY.
cvar_t *r_waterFogColor;
cvar_t *r_mapFogColor;
cvar_t *r_savegameFogColor;
cvar_t *r_showImages;
cvar_t *r_debuglight;
// The one row that combines CVF_ARCHIVE with CVF_CHEAT.
cvar_t *r_dbg_use_glsl_shader_files;

namespace {

// One row of the registration table: the global to fill, followed by the three arguments for
// CvarGet.
struct cvarDef_t {
  // The address of the global pointer and not its value, because the pointer is still null when
  // the table is set up and R_Register writes through this.
  cvar_t **var;
  const char *name;
  // Defaults are text even for numbers, as CvarGet takes a string.
  const char *value;
  // CVF_ bits joined with |, or 0 for none.
  int flags;
};

// A new variable needs both a global above and a row here. Without the row its pointer stays null
// and the first read through it fails. Rows are grouped by flags, in the same order as the
// globals, which makes a missing one easier to spot.
const cvarDef_t r_cvarDefs[] = {
    {&r_glDriver, "r_glDriver", "opengl32", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_allowExtensions, "r_allowExtensions", "1", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_ext_compressed_textures, "r_ext_compressed_textures", "1", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_ext_gamma_control, "r_ext_gamma_control", "1", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_ext_multitexture, "r_ext_multitexture", "1", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_ext_compiled_vertex_array, "r_ext_compiled_vertex_array", "1", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_glIgnoreWicked3D, "r_glIgnoreWicked3D", "0", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_ext_ATI_pntriangles, "r_ext_ATI_pntriangles", "0", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_ext_texture_filter_anisotropic, "r_ext_texture_filter_anisotropic", "1", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_ext_NV_fog_dist, "r_ext_NV_fog_dist", "1", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_ext_texture_env_add, "r_ext_texture_env_add", "1", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_clampToEdge, "r_clampToEdge", "1", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_texturebits, "r_texturebits", "0", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_colorbits, "r_colorbits", "0", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_stereo, "r_stereo", "0", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_stencilbits, "r_stencilbits", "0", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_depthbits, "r_depthbits", "0", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_mode, "r_mode", "4", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_smp, "r_smp", "0", CVF_ARCHIVE | CVF_LATCH | CVF_UNSAFE},
    {&r_ati_truform_tess, "r_ati_truform_tess", "1", CVF_ARCHIVE | CVF_UNSAFE},
    {&r_ati_truform_normalmode, "r_ati_truform_normalmode", "GL_PN_TRIANGLES_NORMAL_MODE_LINEAR", CVF_ARCHIVE | CVF_UNSAFE},
    {&r_ati_truform_pointmode, "r_ati_truform_pointmode", "GL_PN_TRIANGLES_POINT_MODE_LINEAR", CVF_ARCHIVE | CVF_UNSAFE},
    {&r_ati_fsaa_samples, "r_ati_fsaa_samples", "0", CVF_ARCHIVE | CVF_UNSAFE},
    {&r_nv_fogdist_mode, "r_nv_fogdist_mode", "GL_EYE_RADIAL_NV", CVF_ARCHIVE | CVF_UNSAFE},
    {&r_picmip, "r_picmip", "0", CVF_ARCHIVE | CVF_LATCH},
    {&r_picmip2, "r_picmip2", "0", CVF_ARCHIVE | CVF_LATCH},
    {&r_roundImagesDown, "r_roundImagesDown", "1", CVF_ARCHIVE | CVF_LATCH},
    {&r_lowMemTextureSize, "r_lowMemTextureSize", "0", CVF_ARCHIVE | CVF_LATCH},
    {&r_lowMemTextureThreshold, "r_lowMemTextureThreshold", "15.0", CVF_ARCHIVE | CVF_LATCH},
    {&r_rmse, "r_rmse", "0.0", CVF_ARCHIVE | CVF_LATCH},
    {&r_detailtextures, "r_detailtextures", "1", CVF_ARCHIVE | CVF_LATCH},
    {&r_overBrightBits, "r_overBrightBits", "0", CVF_ARCHIVE | CVF_LATCH},
    {&r_ignorehwgamma, "r_ignorehwgamma", "0", CVF_ARCHIVE | CVF_LATCH},
    {&r_fullscreen, "r_fullscreen", "1", CVF_ARCHIVE | CVF_LATCH},
    {&r_customwidth, "r_customwidth", "1600", CVF_ARCHIVE | CVF_LATCH},
    {&r_customheight, "r_customheight", "1024", CVF_ARCHIVE | CVF_LATCH},
    {&r_customaspect, "r_customaspect", "1", CVF_ARCHIVE | CVF_LATCH},
    {&r_simpleMipMaps, "r_simpleMipMaps", "1", CVF_ARCHIVE | CVF_LATCH},
    {&r_vertexLight, "r_vertexLight", "0", CVF_ARCHIVE | CVF_LATCH},
    {&r_subdivisions, "r_subdivisions", "4", CVF_ARCHIVE | CVF_LATCH},
    {&r_ignoreFastPath, "r_ignoreFastPath", "1", CVF_ARCHIVE | CVF_LATCH},
    {&r_colorMipLevels, "r_colorMipLevels", "0", CVF_LATCH},
    {&r_mapOverBrightBits, "r_mapOverBrightBits", "0", CVF_LATCH},
    {&r_intensity, "r_intensity", "1", CVF_LATCH},
    {&r_cache, "r_cache", "1", CVF_LATCH},
    {&r_cacheShaders, "r_cacheShaders", "1", CVF_LATCH},
    {&r_cacheModels, "r_cacheModels", "1", CVF_LATCH},
    {&r_oldMode, "r_oldMode", "", CVF_ARCHIVE},
    {&r_lodCurveError, "r_lodCurveError", "250", CVF_ARCHIVE},
    {&r_lodbias, "r_lodbias", "0", CVF_ARCHIVE},
    {&r_flares, "r_flares", "1", CVF_ARCHIVE},
    {&r_ignoreGLErrors, "r_ignoreGLErrors", "1", CVF_ARCHIVE},
    {&r_fastsky, "r_fastsky", "0", CVF_ARCHIVE},
    {&r_inGameVideo, "r_inGameVideo", "1", CVF_ARCHIVE},
    {&r_drawSun, "r_drawSun", "1", CVF_ARCHIVE},
    {&r_dynamiclight, "r_dynamiclight", "1", CVF_ARCHIVE},
    {&r_dlightScale, "r_dlightScale", "1.0", CVF_ARCHIVE},
    {&r_dlightBacks, "r_dlightBacks", "1", CVF_ARCHIVE},
    {&r_finish, "r_finish", "0", CVF_ARCHIVE},
    {&r_textureMode, "r_textureMode", "GL_LINEAR_MIPMAP_NEAREST", CVF_ARCHIVE},
    {&r_textureAnisotropy, "r_textureAnisotropy", "0", CVF_ARCHIVE},
    {&r_swapInterval, "r_swapInterval", "1", CVF_ARCHIVE},
    {&r_gamma, "r_gamma", "1.3", CVF_ARCHIVE},
    {&r_facePlaneCull, "r_facePlaneCull", "1", CVF_ARCHIVE},
    {&r_railWidth, "r_railWidth", "16", CVF_ARCHIVE},
    {&r_railCoreWidth, "r_railCoreWidth", "1", CVF_ARCHIVE},
    {&r_railSegmentLength, "r_railSegmentLength", "32", CVF_ARCHIVE},
    {&r_primitives, "r_primitives", "0", CVF_ARCHIVE},
    {&r_trisColor, "r_trisColor", "1.0 1.0 1.0 1.0", CVF_ARCHIVE},
    {&r_normallength, "r_normallength", "0.5", CVF_ARCHIVE},
    {&r_highQualityVideo, "r_highQualityVideo", "1", CVF_ARCHIVE},
    {&r_uifullscreen, "r_uifullscreen", "0", 0},
    {&r_printShaders, "r_printShaders", "0", 0},
    {&r_saveFontData, "r_saveFontData", "0", 0},
    {&r_compressModels, "r_compressModels", "0", 0},
    {&r_exportCompressedModels, "r_exportCompressedModels", "0", 0},
    {&cl_cacheGathering, "cl_cacheGathering", "0", 0},
    {&com_buildscript, "com_buildscript", "0", 0},
    {&cg_shadows, "cg_shadows", "1", 0},
    {&cg_skybox, "cg_skybox", "1", 0},
    {&r_displayRefresh, "r_displayRefresh", "0", CVF_LATCH | CVF_UNSAFE},
    {&r_fullbright, "r_fullbright", "0", CVF_LATCH | CVF_CHEAT},
    {&r_singleShader, "r_singleShader", "0", CVF_LATCH | CVF_CHEAT},
    {&r_znear, "r_znear", "3", CVF_CHEAT},
    {&r_zfar, "r_zfar", "0", CVF_CHEAT},
    {&r_ambientScale, "r_ambientScale", "0.5", CVF_CHEAT},
    {&r_directedScale, "r_directedScale", "1", CVF_CHEAT},
    {&r_debugSort, "r_debugSort", "0", CVF_CHEAT},
    {&r_bonesDebug, "r_bonesDebug", "0", CVF_CHEAT},
    {&r_grakfog, "r_grakfog", "1", CVF_CHEAT},
    {&r_nocurves, "r_nocurves", "0", CVF_CHEAT},
    {&r_drawworld, "r_drawworld", "1", CVF_CHEAT},
    {&r_drawfoliage, "r_drawfoliage", "1", CVF_CHEAT},
    {&r_lightmap, "r_lightmap", "0", CVF_CHEAT},
    {&r_portalOnly, "r_portalOnly", "0", CVF_CHEAT},
    {&r_flareSize, "r_flareSize", "40", CVF_CHEAT},
    {&r_flareFade, "r_flareFade", "5", CVF_CHEAT},
    {&r_showSmp, "r_showSmp", "0", CVF_CHEAT},
    {&r_skipBackEnd, "r_skipBackEnd", "0", CVF_CHEAT},
    {&r_measureOverdraw, "r_measureOverdraw", "0", CVF_CHEAT},
    {&r_lodscale, "r_lodscale", "5", CVF_CHEAT},
    {&r_norefresh, "r_norefresh", "0", CVF_CHEAT},
    {&r_drawentities, "r_drawentities", "1", CVF_CHEAT},
    {&r_ignore, "r_ignore", "1", CVF_CHEAT},
    {&r_nocull, "r_nocull", "0", CVF_CHEAT},
    {&r_novis, "r_novis", "0", CVF_CHEAT},
    {&r_showcluster, "r_showcluster", "0", CVF_CHEAT},
    {&r_speeds, "r_speeds", "0", CVF_CHEAT},
    {&r_verbose, "r_verbose", "0", CVF_CHEAT},
    {&r_logFile, "r_logFile", "0", CVF_CHEAT},
    {&r_debugSurface, "r_debugSurface", "0", CVF_CHEAT},
    {&r_nobind, "r_nobind", "0", CVF_CHEAT},
    {&r_showtris, "r_showtris", "0", CVF_CHEAT},
    {&r_showsky, "r_showsky", "0", CVF_CHEAT},
    {&r_shownormals, "r_shownormals", "0", CVF_CHEAT},
    {&r_showmodelbounds, "r_showmodelbounds", "0", CVF_CHEAT},
    {&r_clear, "r_clear", "0", CVF_CHEAT},
    {&r_offsetfactor, "r_offsetfactor", "-1", CVF_CHEAT},
    {&r_offsetunits, "r_offsetunits", "-2", CVF_CHEAT},
    {&r_drawBuffer, "r_drawBuffer", "GL_BACK", CVF_CHEAT},
    {&r_lockpvs, "r_lockpvs", "0", CVF_CHEAT},
    {&r_noportals, "r_noportals", "0", CVF_CHEAT},
    {&r_waterFogColor, "r_waterFogColor", "0", CVF_READONLY},
    {&r_mapFogColor, "r_mapFogColor", "0", CVF_READONLY},
    {&r_savegameFogColor, "r_savegameFogColor", "0", CVF_READONLY},
    {&r_showImages, "r_showImages", "0", CVF_TEMP},
    {&r_debuglight, "r_debuglight", "0", CVF_TEMP},
    {&r_dbg_use_glsl_shader_files, "r_dbg_use_glsl_shader_files", "0", CVF_ARCHIVE | CVF_CHEAT},
};

}  // namespace
// Reports a value that breaks its limits and corrects it through CvarSet, by name, instead of
// writing to cv. Both limits are inclusive, so a value equal to one is left alone without a
// warning.
void R_ClampCvar(cvar_t *cv, float minimum, float maximum, bool integral) {
  char text[64];
  if (integral && static_cast<int>(cv->value) != cv->integer) {
    ri.Printf(PRINT_WARNING, "WARNING: cvar '%s' must be integral (%f)\n", cv->name, cv->value);
    snprintf(text, sizeof(text), "%d", cv->integer);
    ri.CvarSet(cv->name, text);
  }
  if (cv->value < minimum) {
    ri.Printf(PRINT_WARNING, "WARNING: cvar '%s' out of range (%f < %f)\n", cv->name, cv->value,
              minimum);
    // Six decimals are written, so the smallest limit in use, 0.001, survives as 0.001000. An
    // r_picmip of -2 is set to 0.000000.
    snprintf(text, sizeof(text), "%f", minimum);
    // The two range tests exclude each other, so a call makes at most one range correction. An
    // r_picmip of 9 is set to 3.000000.
    ri.CvarSet(cv->name, text);
  } else if (cv->value > maximum) {
    ri.Printf(PRINT_WARNING, "WARNING: cvar '%s' out of range (%f > %f)\n", cv->name, cv->value,
              maximum);
    snprintf(text, sizeof(text), "%f", maximum);
    ri.CvarSet(cv->name, text);
  }
}

namespace {

// Ties a console command to the function that runs it. Handlers take and return nothing, which
// matches the declarations in tr_console.h.
struct commandDef_t {
  // R_UnregisterCommands spells the same name again in a list of its own, so a rename has to be
  // made in both places.
  const char *name;
  void (*handler)(void);
};

// In registration order.
const commandDef_t r_commandDefs[] = {
    {"imagelist", R_ImageList_f},     {"shaderlist", R_ShaderList_f},
    {"skinlist", R_SkinList_f},       {"modellist", R_ModelList_f},
    {"modelist", R_ModeList_f},       {"screenshot", R_ScreenShot_f},
    {"screenshotJPEG", R_ScreenShotJPEG_f}, {"gfxinfo", R_GfxInfo_f},
    {"taginfo", R_TagInfo_f},         {"cropimages", R_CropImages_f},
    {"r_reload_programs", R_ReloadPrograms_f},
};

}  // namespace

// The order of the steps matters: the table loop fills the pointers and the clamping reads through
// them, so clamping can only follow. Run this before any renderer code that reads one of these
// variables.
void R_Register(void) {
  // Every start brings the flare fade back to its default.
  ri.CvarSet("r_flareFade", "5");
  // Keeping the returned pointer lets other code read the variable directly, without a lookup by
  // name each time.
  for (const cvarDef_t &def : r_cvarDefs) *def.var = ri.CvarGet(def.name, def.value, def.flags);
  // Room for any 32-bit int as text, which needs at most eleven characters and the terminator.
  char number[16];
  snprintf(number, sizeof(number), "%d", 4096);
  r_maxpolys = ri.CvarGet("r_maxpolys", number, 0);
  snprintf(number, sizeof(number), "%d", 8192);
  r_maxpolyverts = ri.CvarGet("r_maxpolyverts", number, 0);

  // Limits are applied once, here; this code does not check values set later. An r_picmip of 5
  // found at this point is brought down to 3.
  R_ClampCvar(r_picmip, 0, 3, true);
  R_ClampCvar(r_picmip2, 0, 3, true);
  R_ClampCvar(r_overBrightBits, 0, 1, true);
  R_ClampCvar(r_mapOverBrightBits, 0, 3, true);
  // Passes false because fractions are valid here: 1.3 is kept, while 2 is brought down to 1.5.
  R_ClampCvar(r_intensity, 0, 1.5f, false);
  R_ClampCvar(r_znear, 0.001f, 200, true);

  // Commands come from the table in its order, so adding one takes a row there and its name in
  // R_UnregisterCommands.
  for (const commandDef_t &def : r_commandDefs) ri.AddCommand(def.name, def.handler);
}

// Works from its own list of names, not from r_commandDefs, and in a different order. A command
// missing from this list would keep its handler registered after the call. Cvars and their
// pointers are left as they are.
void R_UnregisterCommands(void) {
  static const char *const names[] = {
      "modellist", "screenshotJPEG", "screenshot", "imagelist", "shaderlist", "skinlist",
      "gfxinfo",   "modelist",       "shaderstate", "taginfo",  "cropimages", "r_reload_programs"};
  for (const char *name : names) ri.RemoveCommand(name);
}
