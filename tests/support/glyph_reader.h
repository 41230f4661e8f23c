// Reads text back from a picture of the game: cells drawn with the console's
// character sheet (the one the sample content was built with) are matched,
// pixel by pixel, against every printable glyph of the sheet, and each cell
// reads as the glyph whose shape fits best. Ink is what is brighter than the
// cell's own background, so light text reads on any darker background.
#pragma once

#include <string>

#include "support/game_scene.h"

namespace scene {

// The sample content's character sheet (16 x 16 cells of 16 x 16 pixels).
bool LoadCharSheet(Picture *sheet);

// The text of `count` cells side by side from (x, y), each cellWidth x
// cellHeight pixels of the picture; blank cells read as ' '. With minInk
// above 0 a cell is also blank unless some pixel has every channel above it
// (white text over the game's world, whose walls are darker or coloured).
std::string ReadGlyphs(const Picture &p, const Picture &sheet, int x, int y, int cellWidth,
                       int cellHeight, int count, int minInk = 0);

// White text over the game's world, against the sample's sheet (loaded
// once; "" when it cannot be read).
std::string ReadText(const Picture &p, int x, int y, int cellWidth, int cellHeight, int count);

}  // namespace scene
