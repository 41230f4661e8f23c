// Screenshots and level shots of the GL frame buffer.
#pragma once

#include "interfaces/basic_types.h"

enum { LEVELSHOT_SIZE = 128, TGA_HEADER_BYTES = 18 };

// A 128 x 128 thumbnail (blue, green, red) of an RGB frame of any size.
void R_LevelShotPixels(const byte *rgb, int width, int height, byte *bgr);
// Names the next free numbered file; false when every number is taken.
bool R_NextScreenshotName(int format, char *name, int size);
// Resets both screenshot counters to their first use.
void R_ResetScreenshotCounters(void);
