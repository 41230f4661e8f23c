// The GL state cache and its setters, on both GL paths.
#include "renderer/tr_glstate.h"

#include <glad/gl.h>

#include <cstring>

#include "core/cvar.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_state.h"
#include "renderer/tr_view.h"

// Shadows the GL state so that repeated requests cost no GL call. Texture and environment are
// remembered per unit, so GL_SelectTexture must come before the GL_Bind or GL_TexEnv meant for
// that unit. Blend, depth, polygon mode and culling use the same calls on both paths; texture
// environment and alpha test go through uniformCache on the GLSL path. Code that calls GL directly
// must bring glCache into line itself, as image creation does after unbinding.
glCache_t glCache;

// GL_MODULATE is GL's own initial texture environment, so the cache matches a new context there;
// zeroed texture entries likewise mean nothing is bound.
void GL_ResetStateCache(void) {
  memset(&glCache, 0, sizeof(glCache));
  glCache.texEnv[0] = glCache.texEnv[1] = GL_MODULATE;
  glCache.faceCulling = -1;
}

void GL_Bind(image_t *image) {
  GLuint texnum;
  if (!image) {
    ri.Printf(PRINT_WARNING, "GL_Bind: NULL image\n");
    // The default image may not exist yet during start-up; texture 0 is bound then.
    image = tr.defaultImage;
    texnum = image ? image->glName : 0;
  } else {
    texnum = image->glName;
  }
  if (r_nobind->integer && tr.dlightImage) texnum = tr.dlightImage->glName;
  if (glCache.boundTexture[glCache.currentUnit] != texnum) {
    // Stamped only on a real bind; R_CountUsedTexels compares this frame number.
    if (image) image->lastBoundFrame = tr.frameCount;
    glCache.boundTexture[glCache.currentUnit] = texnum;
    glBindTexture(GL_TEXTURE_2D, texnum);
  }
}

void GL_SelectTexture(int unit) {
  if (glCache.currentUnit == unit) return;
  if (unit != 0 && unit != 1) R_Error(ERRK_DROP, "GL_SelectTexture: unit = %i", unit);
  glActiveTexture(GL_TEXTURE0 + unit);
  // The client unit chooses which texture coordinate array later pointer calls address, which
  // matters only to fixed-function arrays.
  if (glExtConfig.glPath != GLPATH_GLSL) glClientActiveTexture(GL_TEXTURE0 + unit);
  glCache.currentUnit = unit;
}

// The cache key is the cull type alone. When only viewParams.mirrored changes, faceCulling must be
// set to -1 first or the old face stays culled.
void GL_SetCulling(int cullType) {
  if (glCache.faceCulling == cullType) return;
  glCache.faceCulling = cullType;
  if (cullType == CT_TWO_SIDED) {
    glDisable(GL_CULL_FACE);
    return;
  }
  glEnable(GL_CULL_FACE);
  // Mirroring reverses the winding, so it swaps the faces: CT_BACK_SIDED culls GL_BACK in a normal
  // view and GL_FRONT in a mirrored one.
  const bool backFaces = (cullType == CT_BACK_SIDED) != (backEnd.viewParams.mirrored != 0);
  glCullFace(backFaces ? GL_BACK : GL_FRONT);
}

void GL_TexEnv(int mode) {
  if (glCache.texEnv[glCache.currentUnit] == mode) return;
  if (mode != GL_ADD && mode != GL_REPLACE && mode != GL_MODULATE && mode != GL_DECAL) {
    R_Error(ERRK_DROP, "GL_TexEnv: invalid env '%d' passed\n", mode);
  }
  glCache.texEnv[glCache.currentUnit] = mode;
  if (glExtConfig.glPath == GLPATH_GLSL) {
    uniformCache.SetTexEnv(glCache.currentUnit, mode);
    uniformCache.Apply();
  } else {
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(mode));
  }
}

namespace {

GLenum GL_SrcBlend(uint32_t bits) {
  static const GLenum table[] = {GL_ZERO,      GL_ZERO,      GL_ONE,
                                 GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                 GL_SRC_ALPHA_SATURATE};
  // Entry 0 is only a filler that keeps the field value usable as an index; a zero field means
  // that one blend factor was given without the other.
  if (bits == 0 || bits > 9) R_Error(ERRK_DROP, "GL_State: invalid src blend state bits\n");
  return table[bits];
}

GLenum GL_DstBlend(uint32_t bits) {
  static const GLenum table[] = {GL_ZERO,      GL_ZERO,      GL_ONE,
                                 GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
  if (bits == 0 || bits > 8) R_Error(ERRK_DROP, "GL_State: invalid dst blend state bits\n");
  return table[bits];
}

void GL_AlphaTest(uint32_t field) {
  if (glExtConfig.glPath == GLPATH_GLSL) {
    switch (field) {
      case 0: uniformCache.SetAlphaTest(false, GL_ALWAYS, 0); break;
      case GLSTATE_ALPHA_GT_0: uniformCache.SetAlphaTest(true, GL_GREATER, 0); break;
      case GLSTATE_ALPHA_LT_HALF: uniformCache.SetAlphaTest(true, GL_LESS, 0.5f); break;
      case GLSTATE_ALPHA_GE_HALF: uniformCache.SetAlphaTest(true, GL_GEQUAL, 0.5f); break;
      // Two alpha bits at once match no case and leave the test unchanged.
      default: return;
    }
    uniformCache.Apply();
    return;
  }
  switch (field) {
    case 0: glDisable(GL_ALPHA_TEST); break;
    case GLSTATE_ALPHA_GT_0:
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GREATER, 0);
      break;
    case GLSTATE_ALPHA_LT_HALF:
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_LESS, 0.5f);
      break;
    case GLSTATE_ALPHA_GE_HALF:
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GEQUAL, 0.5f);
      break;
    default: break;
  }
}

}  // namespace

void GL_State(uint32_t stateBits) {
  // Set bits mark what changes: going from 0x100 to 0x165 gives 0x65, so only blending is touched
  // and the depth mask is left alone.
  const uint32_t diff = stateBits ^ glCache.stateBits;
  if (!diff) return;
  if (diff & GLSTATE_DEPTH_EQUAL) glDepthFunc(stateBits & GLSTATE_DEPTH_EQUAL ? GL_EQUAL : GL_LEQUAL);
  if (diff & (GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS)) {
    if (!(stateBits & (GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS))) {
      glDisable(GL_BLEND);
    } else {
      const GLenum src = GL_SrcBlend(stateBits & GLS_SRCBLEND_BITS);
      // The shift turns the field into a table index: 0x65 yields source 5, GL_SRC_ALPHA, and
      // destination 6, GL_ONE_MINUS_SRC_ALPHA.
      const GLenum dst = GL_DstBlend((stateBits & GLS_DSTBLEND_BITS) >> 4);
      glEnable(GL_BLEND);
      glBlendFunc(src, dst);
    }
  }
  if (diff & GLSTATE_DEPTH_WRITE) glDepthMask(stateBits & GLSTATE_DEPTH_WRITE ? GL_TRUE : GL_FALSE);
  if (diff & GLSTATE_LINES) glPolygonMode(GL_FRONT_AND_BACK, stateBits & GLSTATE_LINES ? GL_LINE : GL_FILL);
  // With the depth test disabled GL writes no depth either, whatever the depth mask says.
  if (diff & GLSTATE_NO_DEPTH_TEST) {
    if (stateBits & GLSTATE_NO_DEPTH_TEST) {
      glDisable(GL_DEPTH_TEST);
    } else {
      glEnable(GL_DEPTH_TEST);
    }
  }
  if (diff & GLSTATE_ALPHA_BITS) GL_AlphaTest(stateBits & GLSTATE_ALPHA_BITS);
  glCache.stateBits = stateBits;
}
