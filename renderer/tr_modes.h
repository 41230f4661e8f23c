// Video modes: r_mode indexes a fixed table, -1 takes the custom size.
#pragma once

enum { R_MODE_CUSTOM = -1, R_MODE_COUNT = 12 };

// 1 and the size and aspect of the mode; 0 (outputs untouched) for a mode
// outside -1 .. R_MODE_COUNT - 1.
int R_GetModeInfo(int *width, int *height, float *aspect, int mode);
