// Images: the registry (one GL texture per named image), the upload with its
// sizing, formats and colour tables, and the image file loaders.
#pragma once

#include <cstdint>

#include "interfaces/basic_types.h"

enum {
  MAX_DRAWIMAGES = 2048,
  NUM_SCRATCH_IMAGES = 32,
  IMAGE_HASH_SIZE = 4096,
  // Largest pixel count a loader accepts (256 MB of RGBA).
  MAX_IMAGE_PIXELS = 8192 * 8192,
};

struct image_t {
  char name[MAX_QPATH];
  int32_t width, height;                  // as handed to creation
  int32_t uploadedWidth, uploadedHeight;  // mip level 0 as uploaded
  uint32_t glName;
  int32_t lastBoundFrame;
  int32_t glInternalFormat;
  int32_t TMU;
  int32_t mipmap;
  int32_t allowPicmip;
  int32_t glWrapClampMode;
  int32_t hashIndex;
  image_t *hashNext;
};

// ---- registry

// RGBA pixels, rows top first. A name of 64 characters or more, or a full
// table, is a drop error.
image_t *R_CreateImage(const char *name, const byte *pic, int width, int height, int mipmap,
                       int allowPicmip, int glWrapClampMode);
// The registered image of that name, or one loaded from its file; null when
// no file gives power-of-two pixels.
image_t *R_FindOrLoadImage(const char *name, int mipmap, int allowPicmip, int glWrapClampMode,
                           int lightmap);
// A registered image by exact name, or null; never reads a file.
image_t *R_FindImage(const char *name);
int R_GetTextureId(const char *name);
void R_StartImages(void);
void R_CreateInternalImages(void);
void R_PreloadCachedImages(void);
// Walks a preload list file: entry gets each name token and the cursor
// behind it (for the entry's further tokens on its line).
void R_ReadPreloadList(const char *fileName, void (*entry)(const char *name, const char **cursor));
void R_SaveImagesForReuse(void);
void R_DeleteAllTextures(void);
void R_PurgeSavedImages(int count);
int R_ReviveSavedImage(image_t *image);
int R_SavedImageCount(void);
int R_CountUsedTexels(void);
int R_ImageCount(void);
image_t *R_ImageByIndex(int index);
// Slot 0: decoded files, 1: pixels being uploaded, 2: resampled pixels.
// Null when the memory is not there.
byte *R_GetScratchBuffer(int size, int slot);
// The same for the upload, where missing memory is a drop error.
byte *R_UploadBuffer(int size, int slot);
void R_FreeScratchBuffers(void);
void R_ImageList_f(void);
// GL_CLAMP_TO_EDGE with framebuffer objects, else GL_CLAMP.
int GL_ClampWrapMode(void);

// ---- upload and colour tables

extern byte gammaTable[256];
extern byte intensityTable[256];
// Filters and anisotropy given to every upload.
extern int gl_filter_min;  // of mip-mapped images
extern int gl_filter_max;
extern float textureAnisotropy;

// Uploads into the texture bound on the active unit; pic stays as it is.
void R_UploadTexture(const byte *pic, int width, int height, int mipmap, int allowPicmip, int lightmap,
                     int *format, int *uploadedWidth, int *uploadedHeight, int noCompress);
// The size R_UploadTexture gives level 0 (before it resamples).
void R_UploadSize(int width, int height, int allowPicmip, int *scaledWidth, int *scaledHeight);
void ResampleTexture(const byte *in, int inWidth, int inHeight, byte *out, int outWidth,
                     int outHeight);
void R_HalveImage(byte *pic, int width, int height);
void R_HalveImageFiltered(byte *pic, int width, int height);
void R_UpdateColorTables(void);
void R_GammaCorrectBytes(byte *buffer, int length);
void R_SetTextureMode(const char *name);
void R_SetTextureAnisotropy(float value);
// External lightmap pixels to what the lightmap stage draws (world loader).
void R_ProcessLightmapPixels(const byte *in, int stride, int width, int height, byte *out);

// ---- file loaders: RGBA in scratch slot 0, valid until the next load

void R_LoadImageFile(const char *name, byte **pic, int *width, int *height);
// The decoders behind it, on a whole file in memory; null pixels when the
// data is not a usable image (a warning says why).
void R_DecodeTGA(const char *name, const byte *data, int length, byte **pic, int *width,
                 int *height);
void R_DecodeBMP(const char *name, const byte *data, int length, byte **pic, int *width,
                 int *height);
void R_DecodePCX(const char *name, const byte *data, int length, byte **pic, int *width,
                 int *height);
void R_DecodeJPG(const char *name, const byte *data, int length, byte **pic, int *width,
                 int *height);
// RGBA pixels, bottom row first; false (after a message) when nothing was
// written.
bool R_WriteJpegFile(const char *fileName, int quality, int width, int height, const byte *pixels);
