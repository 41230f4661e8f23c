// The console's character sheet: 16 x 16 cells of 16 x 16 pixels, character
// code row * 16 + column, white glyphs on transparent black.
#pragma once

#include "tools/imagewriter/imagewriter.h"

// The printable ASCII glyphs of Dear ImGui's built-in font (13 pixels high),
// each font pixel two sheet pixels wide so that the 8-pixel-wide small
// characters draw it one to one; the other cells stay empty.
iwImage_t IW_CharSheet();
