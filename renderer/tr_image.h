// Images: the registry's record and the calls the back end makes of it.
// The registry here is a stand-in that creates, finds and deletes textures;
// the image registry proper replaces it.
#pragma once

#include <cstdint>

#include "interfaces/basic_types.h"

enum { MAX_DRAWIMAGES = 2048, NUM_SCRATCH_IMAGES = 32 };

struct image_t {
  char name[MAX_QPATH];
  uint32_t texnum;
  int uploadWidth, uploadHeight;
  int width, height;  // source size
  int frameUsed;
  int mipmap;
  int wrapClampMode;
};

// RGBA pixels, rows top first. More than MAX_DRAWIMAGES is a drop error.
image_t *R_CreateImage(const char *name, const byte *pic, int width, int height, int mipmap,
                       int allowPicmip, int wrapClampMode);
image_t *R_FindImage(const char *name);
void R_StartImages(void);
void R_DeleteAllTextures(void);
int R_ImageCount(void);
image_t *R_ImageByIndex(int index);
void R_ApplyTextureFilter(const char *mode);
void R_ApplyAnisotropy(float level);
int R_UsedImageTexels(void);
// GL_CLAMP_TO_EDGE with framebuffer objects, else GL_CLAMP.
int GL_ClampWrapMode(void);

// The image registry proper defines these; standin_shader_images.cpp holds
// small bodies over the stand-in registry until it lands.
image_t *R_FindOrLoadImage(const char *name, int mipmap, int allowPicmip, int glWrapClampMode,
                           int lightmap);
int R_ReviveSavedImage(image_t *image);
