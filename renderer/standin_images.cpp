// Stand-in image registry: creates, finds and deletes textures, and makes
// the default, white, dynamic-light and scratch images at start-up. The
// image registry proper (loaders, mipmaps, picmip, caching) replaces it.
#include <glad/gl.h>

#include <cstring>

#include "core/strings.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_state.h"

namespace {

// Keeps the created textures in one table, in order of creation, and finds them by name or index.
// R_CreateImage appends and uploads, and R_StartImages uses it to make the built-in images that tr
// points to. It needs a current GL context and a filled glExtConfig, which decides the clamp mode.
// An index stays valid until R_DeleteAllTextures empties the table.
image_t *r_images[MAX_DRAWIMAGES];
int r_numImages;

}  // namespace

int GL_ClampWrapMode(void) {
  return glExtConfig.flags[GLEXT_FRAMEBUFFER_OBJECT] ? GL_CLAMP_TO_EDGE : GL_CLAMP;
}

// pic holds width * height RGBA pixels of four bytes. The name is not checked for duplicates, and
// mipmap is only recorded: a single level is uploaded.
image_t *R_CreateImage(const char *name, const byte *pic, int width, int height, int mipmap,
                       int, int wrapClampMode) {
  if (r_numImages == MAX_DRAWIMAGES) R_Error(ERRK_DROP, "R_CreateImage: MAX_DRAWIMAGES hit\n");
  image_t *image = static_cast<image_t *>(ri.HunkAlloc(sizeof(image_t), 1));
  Xs_strncpyz(image->name, name, sizeof(image->name));
  image->width = image->uploadWidth = width;
  image->height = image->uploadHeight = height;
  image->mipmap = mipmap;
  image->wrapClampMode = wrapClampMode;
  glGenTextures(1, &image->texnum);
  r_images[r_numImages++] = image;
  // The upload and the parameters below act on the bound texture.
  GL_Bind(image);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pic);
  // GL's default minifying filter needs mipmaps, and with level 0 alone the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapClampMode);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapClampMode);
  return image;
}

// Ignores case and returns the oldest match, so "*scratch" finds only the first scratch image.
image_t *R_FindImage(const char *name) {
  for (int i = 0; i < r_numImages; i++) {
    if (!Xs_stricmp(r_images[i]->name, name)) return r_images[i];
  }
  return nullptr;
}

int R_ImageCount(void) { return r_numImages; }

// No range check: index must be from 0 to R_ImageCount() - 1.
image_t *R_ImageByIndex(int index) { return r_images[index]; }

// Unlike R_FindImage this compares case exactly.
int R_GetTextureId(const char *name) {
  for (int i = 0; i < r_numImages; i++) {
    if (!strcmp(r_images[i]->name, name)) return i;
  }
  return -1;
}

void R_StartImages(void) {
  byte pixels[8 * 8 * 4];
  // Default: grey with a white border, so missing art shows.
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      const byte v = (x == 0 || y == 0 || x == 7 || y == 7) ? 255 : 32;
      // Four bytes a pixel, row by row: x = 7, y = 1 starts at byte 60.
      byte *p = pixels + (y * 8 + x) * 4;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  tr.defaultImage = R_CreateImage("*default", pixels, 8, 8, 1, 0, GL_REPEAT);
  memset(pixels, 255, sizeof(pixels));
  tr.whiteImage = R_CreateImage("*white", pixels, 8, 8, 0, 0, GL_REPEAT);
  tr.dlightImage = R_CreateImage("*dlight", pixels, 8, 8, 0, 0, GL_ClampWrapMode());
  for (int i = 0; i < NUM_SCRATCH_IMAGES; i++) {
    tr.scratchImage[i] = R_CreateImage("*scratch", pixels, 8, 8, 0, 0, GL_ClampWrapMode());
  }
}

void R_DeleteAllTextures(void) {
  for (int i = 0; i < r_numImages; i++) glDeleteTextures(1, &r_images[i]->texnum);
  memset(r_images, 0, sizeof(r_images));
  r_numImages = 0;
  // GL can hand out deleted texture names again, so the cache must not keep an old one.
  glCache.boundTexture[0] = glCache.boundTexture[1] = 0;
  if (glExtConfig.flags[GLEXT_MULTITEXTURE]) {
    // Unit 1 is unbound first and unit 0 selected last, so the final bind acts on unit 0.
    GL_SelectTexture(1);
    glBindTexture(GL_TEXTURE_2D, 0);
    GL_SelectTexture(0);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void R_ApplyTextureFilter(const char *) {}
void R_ApplyAnisotropy(float) {}

int R_UsedImageTexels(void) {
  int texels = 0;
  for (int i = 0; i < r_numImages; i++) {
    // Counts just the images used in the current frame; two of 8 by 8 give 128.
    if (r_images[i]->frameUsed == tr.frameCount) {
      texels += r_images[i]->uploadWidth * r_images[i]->uploadHeight;
    }
  }
  return texels;
}
