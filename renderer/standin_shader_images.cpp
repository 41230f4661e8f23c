// STAND-IN until the image registry lands: image lookups the shader
// registry makes, over the stand-in registry (no file loading; an image is
// found by its name, or by its name without extension).
#include <cstring>

#include "core/strings.h"
#include "renderer/tr_image.h"

image_t *R_FindOrLoadImage(const char *name, int, int, int, int) {
  if (!name) return nullptr;
  if (image_t *image = R_FindImage(name)) return image;
  char stripped[MAX_QPATH];
  Com_StripExtensionBounded(name, stripped, sizeof(stripped));
  return R_FindImage(stripped);
}

int R_ReviveSavedImage(image_t *image) { return image && image->name[0] != '*'; }
