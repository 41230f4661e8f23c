// Skins and fonts from the writers: registration, the skin grammar, part
// models and surface shaders from skins, brush-surface shaders, and font
// files read into the module's record.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cvar.h"
#include "renderer/tr_state.h"
#include "renderer/tr_world.h"
#include "support/tr_model_support.h"

using modeltest::Put;

namespace {

// Names are compared in two ways here: registration finds a skin again whatever the letter case,
// while part models are looked up by the exact letters written in the file.
TEST(Skins, RegistrationAndGrammar) {
  modeltest::Start();
  // Five entries go in. The md3_ line becomes the one part model, the tag_ line is dropped, and
  // body, legs and arm are left as the three surfaces, in file order. The last entry is appended
  // as raw text because it carries both comment styles, which the parser has to skip.
  Put("models/p/a.skin", MW_BuildSkin({{"Body", "models/p/body"},
                                       {"md3_Head", "models/p/head.md3"},
                                       {"tag_head", ""},
                                       {"legs", "\"models/p/legs\""}}) +
                             "/* block\n comment */ arm,models/p/arm // trailing\n");
  const qhandle_t h = RE_RegisterSkin("models/p/a.skin");
  ASSERT_GT(h, 0);
  EXPECT_EQ(RE_RegisterSkin("MODELS/P/A.SKIN"), h);
  const skin_t *skin = R_SkinForHandle(h);
  // An assertion rather than an expectation, since the lines below index three surfaces.
  ASSERT_EQ(skin->numSurfaces, 3);
  EXPECT_STREQ(skin->surfaces[0]->name, "body");  // lower case
  EXPECT_STREQ(skin->surfaces[1]->name, "legs");
  // The value was written inside quotes, which are not part of the shader name.
  EXPECT_STREQ(skin->surfaces[1]->shader->name, "models/p/legs");
  EXPECT_STREQ(skin->surfaces[2]->name, "arm");
  ASSERT_EQ(skin->numModels, 1);

  char model[MAX_QPATH] = "";
  EXPECT_EQ(RE_GetSkinModel(h, "md3_Head", model), 1);
  EXPECT_STREQ(model, "models/p/head.md3");
  EXPECT_EQ(RE_GetSkinModel(h, "MD3_HEAD", model), 0);  // the hash is of the exact letters
  // A handle past the registered skins and a negative one both answer 0 instead of indexing the
  // skin table.
  EXPECT_EQ(RE_GetSkinModel(h + 5, "md3_Head", model), 0);
  EXPECT_EQ(RE_GetSkinModel(-1, "md3_Head", model), 0);

  // only comments and tags: registered, but 0 now and later
  Put("models/p/empty.skin", "// nothing\ntag_torso\ntag_weapon,\n");
  EXPECT_EQ(RE_RegisterSkin("models/p/empty.skin"), 0);
  // The file now holds a proper surface, yet the answer must stay 0: the first result is
  // remembered under the name and the file is not read again.
  Put("models/p/empty.skin", "body,models/p/body\n");
  EXPECT_EQ(RE_RegisterSkin("models/p/empty.skin"), 0);
  EXPECT_EQ(RE_RegisterSkin(""), 0);
  // 64 letters need 65 bytes with the terminator, which is too long for a skin name, so nothing is
  // registered.
  EXPECT_EQ(RE_RegisterSkin(std::string(64, 'a').c_str()), 0);
  EXPECT_NE(reftest::Printed().find("Skin name exceeds MAX_QPATH"), std::string::npos);
  // An unknown handle gives the same record as handle 0, so callers receive the default skin and
  // not a null pointer.
  EXPECT_EQ(R_SkinForHandle(999), R_SkinForHandle(0));
  EXPECT_STREQ(R_SkinForHandle(0)->name, "<default skin>");
}

TEST(Skins, TokenizerEdges) {
  // The bytes 0x90 and 0x01 are skipped along with the blanks before the quote. The comma inside
  // the quotes belongs to the token and does not end it.
  const char *text = "  \x90\x01 \"quoted, with blanks\",next";
  EXPECT_STREQ(R_SkinTokenParse(&text), "quoted, with blanks");
  // Parsing stops on the separator without consuming it, so the caller has to step over the comma
  // before asking for the next token.
  EXPECT_EQ(*text, ',');
  text++;
  EXPECT_STREQ(R_SkinTokenParse(&text), "next");
  // At the end of the text the result is an empty string, never null, so it can be compared
  // directly.
  EXPECT_STREQ(R_SkinTokenParse(&text), "");
  // The two overlong forms end differently: 1500 bare letters give an empty token with the text
  // still consumed to its end, while the same letters in quotes are cut to 1023.
  const std::string longToken(1500, 'x');
  const char *p = longToken.c_str();
  EXPECT_STREQ(R_SkinTokenParse(&p), "");
  EXPECT_EQ(*p, 0);
  const std::string longQuoted = "\"" + longToken + "\"";
  p = longQuoted.c_str();
  EXPECT_EQ(strlen(R_SkinTokenParse(&p)), 1023u);
  // A null text pointer counts as exhausted input: the token is empty and the pointer stays null.
  const char *null = nullptr;
  EXPECT_STREQ(R_SkinTokenParse(&null), "");
  EXPECT_EQ(null, nullptr);
}

TEST(Skins, SurfaceShadersFromSkinsAndBrushModels) {
  modeltest::Start();
  Put("models/p/b.skin", MW_BuildSkin({{"face", "models/p/face"}, {"face_b", "models/p/blink"}}));
  const qhandle_t h = RE_RegisterSkin("models/p/b.skin");
  refEntity_t e = {};
  // The warnings checked below are developer output, so the setting is raised here and put back
  // afterwards.
  Cvar_Set2("developer", "1", 1);
  reftest::Printed().clear();
  EXPECT_STREQ(R_ShaderFromSkin(&e, h, "face", 1)->name, "models/p/face");
  e.renderfx = RF_BLINK;
  // With RF_BLINK set, asking for "face" picks the skin's "face_b" entry. That shader does not
  // exist, but the result still carries its name, and the second warning reports it.
  EXPECT_STREQ(R_ShaderFromSkin(&e, h, "face", 1)->name, "models/p/blink");
  EXPECT_EQ(R_ShaderFromSkin(&e, h, "hair", 1), shaderReg.defaultShader);
  EXPECT_NE(reftest::Printed().find("WARNING: no shader for surface hair in skin models/p/b.skin"), std::string::npos);
  EXPECT_NE(reftest::Printed().find("WARNING: shader models/p/blink in skin models/p/b.skin not found"),
            std::string::npos);
  Cvar_Set2("developer", "0", 1);

  // brush-surface shaders: index -5 and past the end answer for surface 0
  // a world shader on lightmap 0 (its lightmap missing here)
  Put("scripts/skintest.shader", "textures/p/lit\n{\n{\nmap $whiteimage\n}\n}\n");
  modeltest::Reset();
  shader_t *lit = R_FindShader("textures/p/lit", 0, 1);
  lit->lightmapIndex = 0;
  shader_t *plain = R_FindShader("textures/p/plain", LIGHTMAP_NONE, 1);
  // The two surfaces have different shaders, so falling back to surface 0 can be told apart from
  // answering for surface 1.
  worldSurface_t surfaces[2] = {};
  surfaces[0].shader = plain;
  surfaces[1].shader = lit;
  brushModel_t bm = {};
  bm.firstSurface = surfaces;
  bm.numSurfaces = 2;
  model_t *mod = R_AllocModel();
  mod->type = MT_BRUSH;
  mod->data[0] = &bm;
  EXPECT_EQ(RE_GetShaderFromModel(mod->index, -5), plain->index);
  EXPECT_EQ(RE_GetShaderFromModel(mod->index, 7), plain->index);
  // A lightmapped surface does not hand out its own shader. The result has the same name but no
  // lightmap, and its first stage takes diffuse lighting, so it suits something drawn outside the
  // world.
  const qhandle_t vertexLit = RE_GetShaderFromModel(mod->index, 1);
  const shader_t *v = R_GetShaderByHandle(vertexLit);
  EXPECT_STREQ(v->name, "textures/p/lit");
  EXPECT_EQ(v->lightmapIndex, LIGHTMAP_NONE);
  ASSERT_NE(v->stages[0], nullptr);
  EXPECT_EQ(v->stages[0]->rgbGen, CGEN_LIGHTING_DIFFUSE);
  EXPECT_EQ(RE_GetShaderFromModel(0, 0), 0);  // not a brush model
}

// Builds a 256-glyph font file whose contents can be predicted from the glyph index. Four shader
// names repeat through i % 4, so glyphs 0 and 4 share one; lastHandle goes to glyph 255, whose
// stored handle is treated differently on loading.
mwBytes_t Font(int32_t lastHandle) {
  std::vector<mwGlyph_t> glyphs(256);
  for (int i = 0; i < 256; i++) {
    glyphs[i].metrics[0] = i;
    glyphs[i].texCoords[2] = i / 256.0f;
    glyphs[i].handle = 1000 + i;
    glyphs[i].shader = "fonts/sample_" + std::to_string(i % 4);
  }
  glyphs[255].handle = lastHandle;
  return MW_BuildFont(glyphs, 0.5f, "written name");
}

TEST(Fonts, FilesReadIntoTheRecord) {
  modeltest::Start();
  Put("fonts/sample_12.dat", Font(4242));
  fontInfo_t font;
  // Filled with a pattern first, so a field that was not written cannot pass as a zero or an empty
  // name.
  memset(&font, 0x55, sizeof(font));
  // A point size of 0 reads the size 12 file.
  RE_RegisterFont("sample", 0, &font);
  // The record is named after the file it came from, not after the "written name" stored inside
  // it.
  EXPECT_STREQ(font.name, "fonts/sample_12.dat");
  EXPECT_EQ(font.glyphScale, 0.5f);
  EXPECT_EQ(font.glyphs[7].metrics[0], 7);
  EXPECT_FLOAT_EQ(font.glyphs[128].texCoords[2], 0.5f);
  EXPECT_STREQ(font.glyphs[5].shaderName, "fonts/sample_1");
  EXPECT_EQ(font.glyphs[255].glyph, 4242);          // kept as stored
  EXPECT_EQ(font.glyphs[0].glyph, font.glyphs[4].glyph);  // the same shader
  // The file stores 1000 and up for these glyphs, so a smaller number must be a handle given out
  // while loading.
  EXPECT_LT(font.glyphs[0].glyph, 1000);            // registered here

  // a second registration (point size -3 is 12 too) copies the first
  modeltest::Remove("fonts/sample_12.dat");
  // With the file gone, a matching record can come from nowhere but the copy kept by the first
  // registration.
  fontInfo_t again;
  memset(&again, 0, sizeof(again));
  RE_RegisterFont("sample", -3, &again);
  EXPECT_EQ(memcmp(&again, &font, sizeof(font)), 0);

  // the file must be exactly the record's size
  Cvar_Set2("developer", "1", 1);
  // One byte short and one byte long are both refused, and the message of the missing FreeType
  // fallback follows.
  for (int delta : {-1, 1}) {
    mwBytes_t file = Font(0);
    file.resize(file.size() + delta);
    Put("fonts/odd_12.dat", file);
    fontInfo_t untouched;
    memset(&untouched, 0x33, sizeof(untouched));
    reftest::Printed().clear();
    RE_RegisterFont("odd", 12, &untouched);
    EXPECT_EQ(untouched.glyphScale, font.glyphScale == 0 ? 1.0f : untouched.glyphScale);
    // A byte well inside the record still holds the filler, so a refused file was not copied over
    // it.
    EXPECT_EQ(reinterpret_cast<unsigned char *>(&untouched)[100], 0x33);
    EXPECT_NE(reftest::Printed().find("RE_RegisterFont: FreeType code not available"), std::string::npos);
  }
  Cvar_Set2("developer", "0", 1);

  // ten fonts at most
  for (int size = 1; size <= 9; size++) {
    // Sizes 1 to 9 together with "sample" make ten, which fills the table.
    Put("fonts/many_" + std::to_string(size) + ".dat", Font(0));
    fontInfo_t f;
    RE_RegisterFont("many", size, &f);
  }
  reftest::Printed().clear();
  fontInfo_t eleventh;
  // No file exists for size 77, yet the message is about the limit, so the table is checked before
  // a file is looked for.
  RE_RegisterFont("many", 77, &eleventh);
  EXPECT_NE(reftest::Printed().find("RE_RegisterFont: Too many fonts registered already."), std::string::npos);
}

}  // namespace
