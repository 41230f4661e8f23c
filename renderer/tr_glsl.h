// The programmable path: the fixed-function emulation program, the uniform
// cache that uploads only changed state, and the two matrix stacks.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

// Wraps GLSL programs and the CPU-side state that feeds them. A program object keeps its source,
// by file name or by pointer, so that Reload can build it again at will; OglTessProgram adds a
// location table indexed by its enum. UniformCache holds the wanted uniform values with a dirty
// flag for each kind, and setters are followed by Apply, as the state setters do after a texture
// environment or alpha test change. The matrix stacks hand out a pointer to their current matrix.
class OglProgram {
 public:
  enum { MODE_NONE = 0, MODE_FILES = 1, MODE_MEMORY = 2 };

  virtual ~OglProgram();
  virtual OglProgram *CreateNewFromMemory(const char *vertexText, const char *fragmentText) = 0;
  virtual OglProgram *CreateNewFromFiles(const char *namePart1, const char *namePart2) = 0;
  virtual bool Reload();
  virtual bool TryReload();
  virtual void Unload();

  uint32_t program = 0;
  int32_t mode = MODE_NONE;
  std::string namePart1, namePart2;
  // Only the pointers are kept and Reload reads them again, so both texts must outlive the program
  // object.
  const char *vertexText = nullptr;
  const char *fragmentText = nullptr;
  uint32_t vertexShader = 0;
  uint32_t fragmentShader = 0;

 protected:
  OglProgram() = default;

 private:
  bool CompileStage(bool vertex, uint32_t *shader);
};

class OglTessProgram : public OglProgram {
 public:
  // Order matters: Reload treats the entries up to A_TC1 as attributes and the rest as uniforms,
  // and locationNames lists its strings in this same order. A new entry needs a name at the same
  // position.
  enum {
    A_POS, A_COL, A_TC0, A_TC1,
    U_PROJECTION, U_MODEL_VIEW, U_USE_ALPHA_TEST, U_ALPHA_TEST_FUNC, U_ALPHA_TEST_REF,
    U_TEX_ENV_MODE0, U_TEX_ENV_MODE1, U_USE_MULTITEXTURING, U_TEX_2D0, U_TEX_2D1,
    U_PRIMARY_COLOR, U_USE_FOG, U_FOG_MODE, U_FOG_DIST_MODE, U_FOG_HINT, U_FOG_COLOR,
    U_FOG_DENSITY, U_FOG_START, U_FOG_END,
    LOCATION_COUNT
  };
  static const char *const locationNames[LOCATION_COUNT];

  OglTessProgram(const char *vertexText, const char *fragmentText);
  ~OglTessProgram() override;
  OglProgram *CreateNewFromMemory(const char *vertexText, const char *fragmentText) override;
  OglProgram *CreateNewFromFiles(const char *namePart1, const char *namePart2) override;
  bool Reload() override;
  void Unload() override;

  // -1 marks a name the linked program does not use, or that no program is loaded.
  int32_t locations[LOCATION_COUNT];

 private:
  // Leaves mode at MODE_NONE, for which Reload fails; CreateNewFromFiles sets the mode and names
  // right after.
  OglTessProgram() { ResetLocations(); }
  void ResetLocations();
};

// The embedded sources of the emulation program.
extern const char *const r_tessVertexSource;
extern const char *const r_tessFragmentSource;

class UniformCache {
 public:
  UniformCache() { Defaults(); }
  void Reset();
  void SetMatrix(float *target, const float *source);
  void BindProgram(OglTessProgram *program);
  void Apply();

  // Setters of single values: dirty only on a real change.
  void SetMultitexturing(bool on);
  void SetSampler(int unit, int32_t textureUnit);
  void SetTexEnv(int unit, int32_t mode);
  void SetPrimaryColor(const float color[4]);
  void SetAlphaTest(bool on, int32_t func, float ref);
  void SetFog(bool on, int32_t mode, int32_t distMode, int32_t hint, float density, float start,
              float end, const float color[4]);

  // Indices into dirty. A matrix or vector has one flag for the whole value, while the two
  // samplers and the two texture environments have one for each unit.
  enum {
    D_MODEL_VIEW, D_PROJECTION, D_MULTITEXTURING, D_SAMPLER0, D_SAMPLER1, D_ENV0, D_ENV1,
    D_PRIMARY_COLOR, D_ALPHA_TEST, D_ALPHA_FUNC, D_ALPHA_REF, D_USE_FOG, D_FOG_MODE,
    D_FOG_DIST_MODE, D_FOG_HINT, D_FOG_DENSITY, D_FOG_START, D_FOG_END, D_FOG_COLOR,
    DIRTY_COUNT
  };

  float projection[16];
  float modelView[16];
  bool multitexturing;
  int32_t sampler[2];
  int32_t texEnv[2];
  float primaryColor[4];
  bool alphaTest;
  int32_t alphaFunc;
  float alphaRef;
  bool useFog;
  int32_t fogMode, fogDistMode, fogHint;
  float fogDensity, fogStart, fogEnd;
  float fogColor[4];
  bool dirty[DIRTY_COUNT];
  OglTessProgram *bound;

 private:
  void Defaults();
  void SetInt(int32_t *value, int32_t v, int flag);
  void SetFloat(float *value, float v, int flag);
  void SetVec4(float *value, const float *v, int flag);
};

// Current, PushAndCurrent and PopAndCurrent return the address of the same member array, so a
// pointer held across a push or pop sees the new contents, not the old matrix.
class MatrixStack {
 public:
  MatrixStack();
  float *Current() { return current; }
  void Load(const float *m);
  void Push();
  float *PushAndCurrent() {
    Push();
    return current;
  }
  void PushLoad(const float *m);
  void PushIdentity();
  void Pop();
  float *PopAndCurrent() {
    Pop();
    return current;
  }

 private:
  float current[16];
  std::deque<std::array<float, 16>> saved;  // at most one
};

extern UniformCache uniformCache;
extern MatrixStack modelViewStack;
extern MatrixStack projectionStack;

// The program instance of the GLSL path (null on the fixed path).
extern OglTessProgram *tessProgram;

// Both floats differ or either is unordered.
inline bool R_FloatChanged(float a, float b) { return !(a == b); }
