// libFuzzer target: hostile bytes as the files the renderer reads with GL up
// (Mesa on SDL's offscreen driver). The first byte picks the file; the rest
// is its content, read by a renderer restart (which preloads the lists) and,
// for a map, a world load and one frame drawn from inside it:
//   0  "image.cache"    1  "shader.cache"    2  "model.cache"
//   3  a model's ".shadow" file (the model is in the model list)
//   4  a BSP map with its lightmap lump, loaded by the GL world loader
// The install holds the images, a shader script and the model the lists can
// name. An empty corpus folder is first seeded with lists the client's cache
// gathering writes and maps from the BSP writer with generated lightmaps.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"
#include "support/ref_support.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/bspwriter/bspwriter.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

enum { IMAGE_LIST, SHADER_LIST, MODEL_LIST, SHADOW, MAP, FILE_KINDS };
const char *const kFiles[] = {"image.cache", "shader.cache", "model.cache", "models/fz/m.shadow", "maps/fz.bsp"};
const char *const kDefaults[] = {"", "", "models/fz/m.md3\n", "", ""};

// A TGA (type 2, 32 bits) of w x h, every pixel (v, v, v, 255).
std::string GreyTga(int w, int h, int v) {
  std::string file(18, '\0');
  file[2] = 2;
  file[12] = (char)w, file[14] = (char)h;
  file[16] = 32;
  for (int i = 0; i < w * h; i++) file += {(char)v, (char)v, (char)v, (char)255};
  return file;
}

std::vector<uint8_t> Map(int lightmapNum) {
  bwMap_t m;
  BW_AddTwoRooms(m);
  m.lightmaps = true;
  m.lightmapNum = lightmapNum;
  return BW_Build(m);
}

void WriteSeeds(const std::string &dir) {
  std::vector<std::string> seeds = {
      std::string(1, IMAGE_LIST) + "textures/fz/a.tga 1 1 10497 0\ntextures/fz/b.tga 0 0 33071 1\n*white 1 1 1 1\n",
      std::string(1, SHADER_LIST) + "fz/shaded\nfz/plain\ntextures/fz/a\n",
      std::string(1, MODEL_LIST) + "models/fz/m.md3\nmodels/fz/none.md3\n",
      std::string(1, SHADOW) + "fz/shaded 1 2 3 0.5 0.5 8\n",
  };
  for (int lightmapNum : {0, -3}) {
    const std::vector<uint8_t> map = Map(lightmapNum);
    seeds.push_back(std::string(1, MAP) + std::string(map.begin(), map.end()));
  }
  for (size_t i = 0; i < seeds.size(); i++) std::ofstream(dir + "/seed" + std::to_string(i), std::ios::binary) << seeds[i];
}

refexport_t re;
glconfig_t config;

void Put(const char *rel, const std::string &bytes) { comtest::Install().WriteHome(rel, bytes); }

void DrawFromInside() {
  refView_t v;
  memset(&v, 0, sizeof(v));
  v.width = v.height = 64;
  v.fov_x = v.fov_y = 90;
  v.vieworg[0] = v.vieworg[1] = 64;
  v.vieworg[2] = 32;
  v.viewaxis[0][0] = v.viewaxis[1][1] = v.viewaxis[2][2] = 1;
  v.time = 1000;
  re.BeginFrame(0);
  re.RenderScene(&v);
  R_FlushCommandList();
  if (tess.numIndexes) RB_EndSurface();
  re.EndFrame(nullptr, nullptr);
  re.ClearScene();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  reftest::UseMesa();
  re = reftest::Bind();
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  Cvar_ForceSet("r_mode", "0");
  Cvar_ForceSet("r_fullscreen", "0");
  Cvar_ForceSet("r_cache", "0");
  Cvar_ForceSet("r_cacheShaders", "1");
  Cvar_ForceSet("r_cacheModels", "1");
  Put("textures/fz/a.tga", GreyTga(8, 8, 90));
  Put("textures/fz/b.tga", GreyTga(4, 2, 200));
  Put("scripts/fz.shader",
      "fz/shaded\n{\n\t{\n\t\tmap textures/fz/a.tga\n\t}\n\t{\n\t\tmap $lightmap\n\t\tblendfunc filter\n\t}\n}\n");
  mwBytes_t model = MW_BuildMD3(MW_SamplePlayerPart("head"));
  Put("models/fz/m.md3", std::string(model.begin(), model.end()));
  re.BeginRegistration(&config);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  comtest::NextInput();
  const int kind = data[0] % FILE_KINDS;
  const std::string body(reinterpret_cast<const char *>(data + 1), size - 1);
  for (int k = 0; k < FILE_KINDS; k++) Put(kFiles[k], k == kind ? body : kDefaults[k]);
  reftest::Printed().clear();
  try {
    re.Shutdown(0);
    re.BeginRegistration(&config);
    if (kind == MAP) {
      R_LoadWorldFromMemory(kFiles[MAP], reinterpret_cast<const byte *>(body.data()), (int)body.size());
      DrawFromInside();
    }
  } catch (const reftest::refError &) {
    // a drop error is a valid outcome for a hostile file
  }
  return 0;
}
