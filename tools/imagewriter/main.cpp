// imagesynth <folder>: writes the sample content's textures, the console's
// character sheet and the images of the renderer's internal shaders into
// folder.
#include <cstdio>
#include <string>

#include "tools/imagewriter/charsheet.h"
#include "tools/imagewriter/imagewriter.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: imagesynth <folder>\n");
    return 2;
  }
  const std::string out = argv[1];
  struct texture_t {
    const char *name;
    iwImage_t image;
    bool bottomRowFirst = false;  // the console reads the sheet's rows by code
  };
  const texture_t textures[] = {
      {"textures/base/wall.tga", IW_Bricks(128, {150, 82, 60, 255}, {190, 184, 170, 255})},
      {"textures/base/floor.tga", IW_Checker(128, 8, {96, 96, 104, 255}, {140, 140, 150, 255})},
      {"textures/base/curve.tga", IW_Stripes(64, 8, {200, 170, 60, 255}, {120, 90, 30, 255})},
      {"textures/base/door.tga", IW_Stripes(64, 4, {80, 110, 150, 255}, {50, 70, 100, 255})},
      {"textures/liquids/water.tga", IW_Gradient(64, {30, 90, 160, 160}, {10, 40, 90, 160}, 7)},
      {"textures/sky/clouds.tga", IW_Gradient(128, {70, 110, 200, 255}, {200, 220, 240, 255}, 11)},
      {"textures/base/mirror.tga", IW_Solid(8, 8, {40, 40, 50, 255})},
      {"gfx/2d/consolechars.tga", IW_CharSheet(), true},
      // The images of the renderer's internal shaders.
      {"projectionShadow.tga", IW_Solid(8, 8, {0, 0, 0, 128})},
      {"flareShader.tga", IW_Radial(64, {255, 255, 255, 255}, IW_GlowFalloff)},
      {"sunflare1.tga", IW_Radial(64, {255, 240, 200, 255}, IW_GlowFalloff)},
      {"dlightshader.tga", IW_Radial(64, {255, 255, 255, 255}, IW_GlowFalloff)},
      // The sample player's blob shadow.
      {"models/players/sample/shadow.tga", IW_Radial(64, {0, 0, 0, 160}, IW_BlobFalloff)},
  };
  for (const texture_t &t : textures) {
    if (!IW_WriteTga(out + "/" + t.name, t.image, t.bottomRowFirst)) {
      std::fprintf(stderr, "imagesynth: cannot write %s\n", t.name);
      return 1;
    }
  }
  return 0;
}
