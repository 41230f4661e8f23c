// The uniform cache of the emulation program and the two matrix stacks.
#include <glad/gl.h>

#include <cstring>

#include "renderer/tr_glsl.h"

// Keeps a CPU copy of the emulation program's uniforms so that only changed values reach GL. The
// setters compare with the copy and raise a dirty flag; Apply, called before a draw, uploads the
// flagged values to the program chosen by BindProgram and lowers the flags. The two matrix stacks
// are separate state: each has a current matrix and room for one saved matrix, and changing them
// does not touch the cache.
UniformCache uniformCache;
MatrixStack modelViewStack;
MatrixStack projectionStack;

namespace {

const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

void UniformCache::SetInt(int32_t *value, int32_t v, int flag) {
  if (*value != v) {
    *value = v;
    dirty[flag] = true;
  }
}

void UniformCache::SetFloat(float *value, float v, int flag) {
  if (R_FloatChanged(*value, v)) {
    *value = v;
    dirty[flag] = true;
  }
}

// The four components share one flag, so a change in one uploads the whole vector.
void UniformCache::SetVec4(float *value, const float *v, int flag) {
  for (int i = 0; i < 4; i++) SetFloat(&value[i], v[i], flag);
}

// The flag is picked by comparing addresses, so target must be the cache's own projection or
// modelView array, not a copy. Another pointer would raise the model-view flag.
void UniformCache::SetMatrix(float *target, const float *source) {
  const int flag = target == projection ? D_PROJECTION : D_MODEL_VIEW;
  for (int i = 0; i < 16; i++) SetFloat(&target[i], source[i], flag);
}

// Writes the fields directly and lowers every flag, so nothing is pending and no program is bound.
// The values first reach GL after BindProgram has raised the flags.
void UniformCache::Defaults() {
  {
    memcpy(projection, identity, sizeof(projection));
    memcpy(modelView, identity, sizeof(modelView));
    multitexturing = false;
    sampler[0] = 0;
    sampler[1] = 1;
    texEnv[0] = texEnv[1] = GL_MODULATE;
    primaryColor[0] = primaryColor[1] = primaryColor[2] = primaryColor[3] = 1;
    alphaTest = false;
    alphaFunc = GL_ALWAYS;
    alphaRef = 0;
    useFog = false;
    fogMode = GL_EXP;
    fogDistMode = 0;
    fogHint = GL_DONT_CARE;
    fogDensity = 1;
    fogStart = 0;
    fogEnd = 1;
    fogColor[0] = fogColor[1] = fogColor[2] = fogColor[3] = 0;
    memset(dirty, 0, sizeof(dirty));
    bound = nullptr;
  }
}

// Returns to the same values as Defaults but through the setters: the program stays bound, and
// only what really differs is marked for upload.
void UniformCache::Reset() {
  SetMatrix(projection, identity);
  SetMatrix(modelView, identity);
  SetMultitexturing(false);
  SetSampler(0, 0);
  SetSampler(1, 1);
  SetTexEnv(0, GL_MODULATE);
  SetTexEnv(1, GL_MODULATE);
  const float white[4] = {1, 1, 1, 1};
  SetPrimaryColor(white);
  SetAlphaTest(false, GL_ALWAYS, 0);
  const float black[4] = {0, 0, 0, 0};
  SetFog(false, GL_EXP, 0, GL_DONT_CARE, 1, 0, 1, black);
}

void UniformCache::SetMultitexturing(bool on) {
  if (multitexturing != on) {
    multitexturing = on;
    dirty[D_MULTITEXTURING] = true;
  }
}

void UniformCache::SetSampler(int unit, int32_t textureUnit) {
  SetInt(&sampler[unit], textureUnit, unit ? D_SAMPLER1 : D_SAMPLER0);
}

void UniformCache::SetTexEnv(int unit, int32_t mode) {
  SetInt(&texEnv[unit], mode, unit ? D_ENV1 : D_ENV0);
}

void UniformCache::SetPrimaryColor(const float color[4]) {
  SetVec4(primaryColor, color, D_PRIMARY_COLOR);
}

// The function and reference are stored even when the test is off, so a later switch-on finds them
// up to date.
void UniformCache::SetAlphaTest(bool on, int32_t func, float ref) {
  if (alphaTest != on) {
    alphaTest = on;
    dirty[D_ALPHA_TEST] = true;
  }
  SetInt(&alphaFunc, func, D_ALPHA_FUNC);
  SetFloat(&alphaRef, ref, D_ALPHA_REF);
}

void UniformCache::SetFog(bool on, int32_t mode, int32_t distMode, int32_t hint, float density,
                          float start, float end, const float color[4]) {
  if (useFog != on) {
    useFog = on;
    dirty[D_USE_FOG] = true;
  }
  SetInt(&fogMode, mode, D_FOG_MODE);
  SetInt(&fogDistMode, distMode, D_FOG_DIST_MODE);
  SetInt(&fogHint, hint, D_FOG_HINT);
  SetFloat(&fogDensity, density, D_FOG_DENSITY);
  SetFloat(&fogStart, start, D_FOG_START);
  SetFloat(&fogEnd, end, D_FOG_END);
  SetVec4(fogColor, color, D_FOG_COLOR);
}

// Uniform values belong to a program object, so a newly bound one may hold none of the cached
// values and everything is flagged. The GL program itself is not switched until Apply.
void UniformCache::BindProgram(OglTessProgram *program) {
  bound = program;
  for (bool &flag : dirty) flag = true;
}

void UniformCache::Apply() {
  bool any = false;
  for (bool flag : dirty) any = any || flag;
  // With nothing flagged, no GL call is made and the current program is left as it was.
  if (!any) return;
  const bool usable = bound && bound->program;
  // glUniform calls write to the program in use, so it must be current before the uploads.
  if (usable) glUseProgram(bound->program);
  auto location = [&](int which) { return usable ? bound->locations[which] : -1; };
  auto upload = [&](int flag, int which, auto send) {
    if (!dirty[flag]) return;
    // The flag is lowered even if there is no usable program or the uniform has no location.
    // Nothing is lost, since the next BindProgram raises them all again.
    dirty[flag] = false;
    const int loc = location(which);
    if (loc != -1) send(loc);
  };
  using P = OglTessProgram;
  // GL_FALSE means no transpose: the arrays are already in GL's column-major order.
  upload(D_MODEL_VIEW, P::U_MODEL_VIEW, [&](int l) { glUniformMatrix4fv(l, 1, GL_FALSE, modelView); });
  upload(D_PROJECTION, P::U_PROJECTION, [&](int l) { glUniformMatrix4fv(l, 1, GL_FALSE, projection); });
  upload(D_MULTITEXTURING, P::U_USE_MULTITEXTURING, [&](int l) { glUniform1i(l, multitexturing); });
  upload(D_SAMPLER0, P::U_TEX_2D0, [&](int l) { glUniform1i(l, sampler[0]); });
  upload(D_SAMPLER1, P::U_TEX_2D1, [&](int l) { glUniform1i(l, sampler[1]); });
  upload(D_ENV0, P::U_TEX_ENV_MODE0, [&](int l) { glUniform1i(l, texEnv[0]); });
  upload(D_ENV1, P::U_TEX_ENV_MODE1, [&](int l) { glUniform1i(l, texEnv[1]); });
  upload(D_PRIMARY_COLOR, P::U_PRIMARY_COLOR, [&](int l) { glUniform4fv(l, 1, primaryColor); });
  upload(D_ALPHA_TEST, P::U_USE_ALPHA_TEST, [&](int l) { glUniform1i(l, alphaTest); });
  upload(D_ALPHA_FUNC, P::U_ALPHA_TEST_FUNC, [&](int l) { glUniform1i(l, alphaFunc); });
  upload(D_ALPHA_REF, P::U_ALPHA_TEST_REF, [&](int l) { glUniform1f(l, alphaRef); });
  upload(D_USE_FOG, P::U_USE_FOG, [&](int l) { glUniform1i(l, useFog); });
  upload(D_FOG_MODE, P::U_FOG_MODE, [&](int l) { glUniform1i(l, fogMode); });
  upload(D_FOG_DIST_MODE, P::U_FOG_DIST_MODE, [&](int l) { glUniform1i(l, fogDistMode); });
  upload(D_FOG_HINT, P::U_FOG_HINT, [&](int l) { glUniform1i(l, fogHint); });
  upload(D_FOG_DENSITY, P::U_FOG_DENSITY, [&](int l) { glUniform1f(l, fogDensity); });
  upload(D_FOG_START, P::U_FOG_START, [&](int l) { glUniform1f(l, fogStart); });
  upload(D_FOG_END, P::U_FOG_END, [&](int l) { glUniform1f(l, fogEnd); });
  upload(D_FOG_COLOR, P::U_FOG_COLOR, [&](int l) { glUniform4fv(l, 1, fogColor); });
  // Leaves no program in use, so code that draws with the emulation program has to select it
  // again.
  if (usable) glUseProgram(0);
}

MatrixStack::MatrixStack() { memcpy(current, identity, sizeof(current)); }

void MatrixStack::Load(const float *m) { memcpy(current, m, sizeof(current)); }

// Only one matrix is saved; a second Push before a Pop keeps the first. With A current,
// PushLoad(B) then PushLoad(C) makes C current, and Pop brings back A, not B.
void MatrixStack::Push() {
  if (!saved.empty()) return;
  std::array<float, 16> copy;
  memcpy(copy.data(), current, sizeof(current));
  saved.push_back(copy);
}

void MatrixStack::PushLoad(const float *m) {
  Push();
  Load(m);
}

void MatrixStack::PushIdentity() { PushLoad(identity); }

// With nothing saved the current matrix stays, so an extra Pop is harmless.
void MatrixStack::Pop() {
  if (saved.empty()) return;
  memcpy(current, saved.back().data(), sizeof(current));
  saved.pop_back();
}
