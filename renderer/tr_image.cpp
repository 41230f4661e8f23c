// The image registry: the table, the name hash, creation, lookup and
// loading by name, images kept across a restart, and the scratch buffers.
#include <glad/gl.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/cvar.h"
#include "core/strings.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shader.h"  // allowCompress, R_ShaderNameHash
#include "renderer/tr_state.h"

namespace {

// Cleared by every start-up (they live with the renderer globals).
image_t *images[MAX_DRAWIMAGES];
// Used entries are images[0] to images[numImages - 1]; the position is the id that R_GetTextureId
// returns.
int numImages;

// These survive a restart.
image_t *imageBuckets[IMAGE_HASH_SIZE];
// Chains of images from before the restart. They share the hashNext link with the live chains, so
// an image may be in only one of the two tables once the live one has been cleared.
image_t *savedImageBuckets[IMAGE_HASH_SIZE];
// Set by the save and zeroed only when a purge has walked the whole table. Revivals do not lower
// it, so it says whether saved images may remain, not how many.
int numSavedImages;
// Bucket where the next R_PurgeSavedImages call resumes.
int savedCursor;

struct scratch_t {
  byte *block;
  int size;
};
scratch_t scratch[3];

// Scratch blocks come from the C heap: a decoded file can be far larger than
// the engine's zone.
void R_ReplaceScratch(scratch_t &s, int size) {
  // The old contents are not carried over. After a failed allocation the size is 0, so the next
  // request with a positive size tries again.
  free(s.block);
  s.block = static_cast<byte *>(malloc(size > 0 ? size : 1));
  s.size = s.block ? size : 0;
}

// Picks both the allocator and whether a purge frees the record, so the answer must be the same at
// creation and at purge.
bool R_ImagesOnHeap(void) { return r_cache->integer && r_cacheShaders->integer; }

// Unbinds in GL as well as in the cache. Otherwise a new texture that is given a deleted name
// could look already bound and GL_Bind would skip it. Ends with unit 0 selected when
// multitexturing is present.
void R_ForgetBoundTextures(void) {
  glCache.boundTexture[0] = glCache.boundTexture[1] = 0;
  if (glExtConfig.flags[GLEXT_MULTITEXTURE]) {
    GL_SelectTexture(1);
    glBindTexture(GL_TEXTURE_2D, 0);
    GL_SelectTexture(0);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void R_AppendImage(image_t *image) {
  if (numImages == MAX_DRAWIMAGES) R_Error(ERRK_DROP, "R_CreateImage: MAX_DRAWIMAGES hit\n");
  images[numImages++] = image;
}

// Unlinks image from a bucket chain; false when it is not there.
bool R_UnlinkImage(image_t **head, image_t *image) {
  // Walking the links rather than the images lets the head and inner entries be removed the same
  // way.
  for (image_t **link = head; *link; link = &(*link)->hashNext) {
    if (*link == image) {
      *link = image->hashNext;
      image->hashNext = nullptr;
      return true;
    }
  }
  return false;
}

// Moves a saved image back into the live table (the caller checked it may).
void R_Revive(image_t *image) {
  // Unlinking comes first because hashNext is about to be reused for the live chain. An image not
  // found in the saved table is left alone, which prevents a second entry in images.
  if (!R_UnlinkImage(&savedImageBuckets[image->hashIndex], image)) return;
  R_AppendImage(image);
  image->hashNext = imageBuckets[image->hashIndex];
  imageBuckets[image->hashIndex] = image;
}

void R_ReportMixedParms(const image_t *image, const char *name, int mipmap, int allowPicmip,
                        int glWrapClampMode) {
  // This image is shared by callers with differing parameters, so no warning is given.
  if (!strcmp(name, "*white")) return;
  if (image->mipmap != mipmap) {
    ri.Printf(PRINT_DEVELOPER, "WARNING: reused image %s with mixed mipmap parm\n", name);
  }
  if (image->allowPicmip != allowPicmip) {
    ri.Printf(PRINT_DEVELOPER, "WARNING: reused image %s with mixed allowPicmip parm\n", name);
  }
  if (image->glWrapClampMode != glWrapClampMode) {
    ri.Printf(PRINT_ALL, "WARNING: reused image %s with mixed glWrapClampMode parm\n", name);
  }
}

// A power of two has one bit set: 64 & 63 is 0, while 96 & 95 is 64. Zero and negative sizes fail.
bool R_IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

int GL_ClampWrapMode(void) {
  return glExtConfig.flags[GLEXT_FRAMEBUFFER_OBJECT] ? GL_CLAMP_TO_EDGE : GL_CLAMP;
}

// Registers the record, uploads the pixels and links the name, without looking for an existing
// image of that name; callers wanting reuse go through R_FindOrLoadImage.
image_t *R_CreateImage(const char *name, const byte *pic, int width, int height, int mipmap,
                       int allowPicmip, int glWrapClampMode) {
  if (strlen(name) >= MAX_QPATH) R_Error(ERRK_DROP, "R_CreateImage: \"%s\" is too long\n", name);
  const int lightmap = !strncmp(name, "*lightmap", 9);
  int noCompress = lightmap || strstr(name, "skies") || strstr(name, "weapons");
  const int compression = r_ext_compressed_textures->integer;
  // Setting 2 compresses only where allowCompress is 1; setting 1 compresses unless it is
  // negative. The lightmap loader's -1 therefore rules compression out under both.
  if ((compression == 2 && allowCompress != 1) || (compression == 1 && allowCompress < 0)) {
    // Small images stay uncompressed too: up to 16384 texels, such as 128 x 128 or 256 x 64. The
    // product is taken in 64 bits so that large sizes cannot overflow.
    noCompress = 1;
  } else if (static_cast<int64_t>(width) * height <= 128 * 128) {
    noCompress = 1;
  }
  // Checked before anything is allocated, so a full table leaks neither a record nor a texture
  // name.
  if (numImages == MAX_DRAWIMAGES) R_Error(ERRK_DROP, "R_CreateImage: MAX_DRAWIMAGES hit\n");

  image_t *image = static_cast<image_t *>(R_ImagesOnHeap() ? ri.Malloc(sizeof(image_t))
                                                           : ri.HunkAlloc(sizeof(image_t), 1));
  memset(image, 0, sizeof(*image));
  images[numImages++] = image;
  glGenTextures(1, &image->glName);
  image->mipmap = mipmap;
  image->allowPicmip = allowPicmip;
  Xs_strncpyz(image->name, name, sizeof(image->name));
  image->width = width;
  image->height = height;
  image->glWrapClampMode = glWrapClampMode;

  const bool multitexture = glExtConfig.flags[GLEXT_MULTITEXTURE] != 0;
  // Lightmaps are uploaded through unit 1 when there is one; unit 0 is selected again below.
  image->TMU = multitexture && lightmap ? 1 : 0;
  if (multitexture) GL_SelectTexture(image->TMU);
  // The upload and the wrap parameters act on the bound texture, so the bind has to precede them.
  GL_Bind(image);
  R_UploadTexture(pic, width, height, mipmap, allowPicmip, lightmap, &image->glInternalFormat,
                  &image->uploadedWidth, &image->uploadedHeight, noCompress);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(glWrapClampMode));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(glWrapClampMode));
  glBindTexture(GL_TEXTURE_2D, 0);
  // The direct unbind above bypassed GL_Bind; without this line a later bind of the same image
  // would be skipped.
  glCache.boundTexture[glCache.currentUnit] = 0;
  if (image->TMU == 1) GL_SelectTexture(0);

  image->hashIndex = R_ShaderNameHash(name);
  image->hashNext = imageBuckets[image->hashIndex];
  imageBuckets[image->hashIndex] = image;
  return image;
}

// Looks only at live images: nothing is loaded or revived, and the comparison is case-sensitive.
image_t *R_FindImage(const char *name) {
  if (!name) return nullptr;
  for (image_t *image = imageBuckets[R_ShaderNameHash(name)]; image; image = image->hashNext) {
    if (!strcmp(image->name, name)) return image;
  }
  return nullptr;
}

// Steps shared by lookups and the preload; *existed tells which way it went.
static image_t *R_FindOrLoad(const char *name, int mipmap, int allowPicmip, int glWrapClampMode,
                             int lightmap, bool *existed) {
  *existed = false;
  if (!name) return nullptr;
  if (cl_cacheGathering->integer) {
    ri.ExecuteText(REF_EXEC_NOW, va("cache_usedfile image %s %i %i %i\n", name, mipmap,
                                    allowPicmip, glWrapClampMode));
  }
  const int hash = R_ShaderNameHash(name);
  for (image_t *image = imageBuckets[hash]; image; image = image->hashNext) {
    if (!strcmp(image->name, name)) {
      R_ReportMixedParms(image, name, mipmap, allowPicmip, glWrapClampMode);
      *existed = true;
      return image;
    }
  }
  // Lightmaps are never revived here, so they are always loaded again from their file.
  if (!lightmap && r_cacheShaders->integer && numSavedImages > 0) {
    for (image_t *image = savedImageBuckets[hash]; image; image = image->hashNext) {
      // Unlike the live lookup this ignores case. *existed stays false for a revived image, as it
      // was not live before.
      if (!Xs_stricmp(image->name, name)) {
        R_Revive(image);
        return image;
      }
    }
  }

  byte *pic = nullptr;
  int width = 0, height = 0;
  R_LoadImageFile(name, &pic, &width, &height);
  if (!pic) return nullptr;
  // allowCompress is a global that R_CreateImage reads, so it is lowered for lightmaps and put
  // back on every way out below.
  const int keptAllowCompress = allowCompress;
  if (lightmap) {
    R_ProcessLightmapPixels(pic, 4, width, height, pic);
    allowCompress = -1;
  }
  image_t *image = nullptr;
  // Such an image is not created; the caller gets null, just as for a file that did not load.
  if (!R_IsPowerOfTwo(width) || !R_IsPowerOfTwo(height)) {
    ri.Printf(PRINT_ALL, "^1Image not power of 2 scaled: %s\n", name);
  } else {
    try {
      // R_CreateImage can raise an error, and the handler restores the global before passing the
      // exception on.
      image = R_CreateImage(name, pic, width, height, mipmap, allowPicmip, glWrapClampMode);
    } catch (...) {
      allowCompress = keptAllowCompress;
      throw;
    }
  }
  allowCompress = keptAllowCompress;
  return image;
}

image_t *R_FindOrLoadImage(const char *name, int mipmap, int allowPicmip, int glWrapClampMode,
                           int lightmap) {
  bool existed;
  return R_FindOrLoad(name, mipmap, allowPicmip, glWrapClampMode, lightmap, &existed);
}

// Returns 1 for names without the star even when the image is no longer in the saved table and
// R_Revive did nothing.
int R_ReviveSavedImage(image_t *image) {
  if (image->name[0] == '*') return 0;  // "*default", "*white", "*dlight" and the rest
  R_Revive(image);
  return 1;
}

// A linear search whose result fits R_ImageByIndex, which does no range check, so -1 must be
// caught before it is passed on.
int R_GetTextureId(const char *name) {
  for (int i = 0; i < numImages; i++) {
    if (!strcmp(images[i]->name, name)) return i;
  }
  return -1;
}

int R_ImageCount(void) { return numImages; }

image_t *R_ImageByIndex(int index) { return images[index]; }

int R_SavedImageCount(void) { return numSavedImages; }

// Counts the previous frame because the current one may still be binding images. Sizes are those
// uploaded, which can differ from the file's.
int R_CountUsedTexels(void) {
  int texels = 0;
  for (int i = 0; i < numImages; i++) {
    if (images[i]->lastBoundFrame == tr.frameCount - 1) {
      texels += images[i]->uploadedWidth * images[i]->uploadedHeight;
    }
  }
  return texels;
}

// The tables are cleared first because creating the internal images already fills them. Saved
// chains are left untouched.
void R_StartImages(void) {
  memset(images, 0, sizeof(images));
  numImages = 0;
  memset(imageBuckets, 0, sizeof(imageBuckets));
  R_UpdateColorTables();
  R_CreateInternalImages();
  // With saved images at hand, they are revived on demand instead of reading the preload list.
  if (!numSavedImages) R_PreloadCachedImages();
}

// Calls entry with the first token of each record; entry must advance the cursor past the record's
// remaining tokens, or they are taken for new names.
void R_ReadPreloadList(const char *fileName, void (*entry)(const char *name, const char **cursor)) {
  void *file = nullptr;
  const int length = ri.ReadFile(fileName, &file);
  if (length < 1 || !file) {
    if (file) ri.FreeFile(file);
    return;
  }
  // A terminated copy, so that the tokenizer stops. It lives on the heap:
  // temporary hunk memory must be freed last-in first-out, and the file is
  // freed before the copy.
  char *text = static_cast<char *>(ri.Malloc(length + 1));
  memcpy(text, file, length);
  text[length] = 0;
  ri.FreeFile(file);
  const char *cursor = text;
  // Loading an entry can throw, and the heap copy would leak without this handler.
  try {
    for (;;) {
      const char *token = Com_GetToken(&cursor, 1);
      if (!token[0]) break;
      entry(token, &cursor);
    }
  } catch (...) {
    ri.Free(text);
    throw;
  }
  ri.Free(text);
}

void R_PreloadCachedImages(void) {
  R_ReadPreloadList("image.cache", [](const char *token, const char **cursor) {
    char name[MAX_QPATH];
    // The name is copied before further tokens are read, so it does not depend on the tokenizer's
    // storage.
    Xs_strncpyz(name, token, sizeof(name));
    int parms[4];
    // The order is mipmap, allowPicmip, wrap mode, lightmap; an empty token reads as 0.
    for (int &parm : parms) parm = atoi(Com_GetToken(cursor, 0));
    bool existed;
    R_FindOrLoad(name, parms[0], parms[1], parms[2], parms[3], &existed);
  });
}

// Both bucket tables point at the same chains after the copy. R_StartImages clears the live one
// and must run before new images are linked, or they would join the saved chains.
void R_SaveImagesForReuse(void) {
  memcpy(savedImageBuckets, imageBuckets, sizeof(imageBuckets));
  numSavedImages = numImages;
  memset(images, 0, sizeof(images));
  numImages = 0;
  R_ForgetBoundTextures();
}

// Spreads deletion over several calls. With count 5, three images in bucket 0 and four in bucket
// 1, the first call removes 3 + 2 and stops at bucket 1; the second removes the other two and
// finishes the table. A negative count never matches purged, so it removes all in one call.
void R_PurgeSavedImages(int count) {
  if (!numSavedImages) {
    savedCursor = 0;
    return;
  }
  // Commands already queued are flushed before any texture name is deleted.
  R_FlushCommandList();
  int purged = 0;
  for (; savedCursor < IMAGE_HASH_SIZE; savedCursor++) {
    while (savedImageBuckets[savedCursor]) {
      if (purged == count) return;
      image_t *image = savedImageBuckets[savedCursor];
      // The head moves on before the record is freed, since hashNext lies inside it.
      savedImageBuckets[savedCursor] = image->hashNext;
      glDeleteTextures(1, &image->glName);
      if (R_ImagesOnHeap()) ri.Free(image);
      R_ForgetBoundTextures();
      purged++;
    }
  }
  numSavedImages = 0;
  savedCursor = 0;
}

// Frees only the GL textures of live images. Their records stay linked in the buckets until
// R_StartImages clears them, so names must not be looked up in between.
void R_DeleteAllTextures(void) {
  for (int i = 0; i < numImages; i++) glDeleteTextures(1, &images[i]->glName);
  memset(images, 0, sizeof(images));
  numImages = 0;
  R_ForgetBoundTextures();
}

// The block belongs to its slot: a later call for the same slot may replace it, which invalidates
// the earlier pointer and loses its contents. Returns null when memory runs out.
byte *R_GetScratchBuffer(int size, int slot) {
  scratch_t &s = scratch[slot];
  // A slot used again is raised to 1048576 bytes to avoid repeated growth: a first request for
  // 5000 gets exactly that, and a second for 4000 gets the larger block. If that allocation fails,
  // size drops to 0 and the next line retries with the requested amount.
  if (s.block && s.size < 0x100000 && size <= s.size) R_ReplaceScratch(s, 0x100000);
  if (size > s.size) R_ReplaceScratch(s, size);
  return s.block;
}

// Every filled slot: the upload fills slots 1 and 2 without slot 0.
byte *R_UploadBuffer(int size, int slot) {
  byte *block = R_GetScratchBuffer(size, slot);
  if (!block) R_Error(ERRK_DROP, "R_UploadTexture: out of memory for %i bytes\n", size);
  return block;
}

// Clearing pointer and size lets the slots be used again afterwards and makes a second call
// harmless.
void R_FreeScratchBuffers(void) {
  for (scratch_t &s : scratch) {
    free(s.block);
    s.block = nullptr;
    s.size = 0;
  }
}
