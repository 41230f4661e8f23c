// The embedded sources of the fixed-function emulation program.
#include "renderer/tr_glsl.h"

// The two stages reproduce texture environments, fog and alpha test from uniforms whose names must
// match OglTessProgram::locationNames. The vertex stage transforms to eye space first, as both the
// clip vertex and the fog distance need that position. When fog_hint is 0x1101 the distance is
// computed per vertex and interpolated; otherwise the fragment stage derives it from the
// interpolated eye position. The mode numbers are compared as plain integers, so the values sent
// from C++ must equal the literals here.
const char *const r_tessVertexSource = R"(/*
 * Fixed-function emulation, vertex stage: passes colour and both texture
 * coordinate sets on and prepares the fog distance.
 */
#version 110
attribute vec4 pos_vec4;
attribute vec4 col_vec4;
attribute vec2 tc0_vec2;
attribute vec2 tc1_vec2;

uniform mat4 projection_mat4;
uniform mat4 model_view_mat4;
uniform bool use_fog;
uniform int fog_mode;
uniform int fog_dist_mode;
uniform int fog_hint;

varying vec4 v_color;
varying vec2 v_tc0;
varying vec2 v_tc1;
varying vec4 v_eye;
varying float v_fog_dist;

void main() {
  vec4 eye = model_view_mat4 * pos_vec4;
  gl_Position = projection_mat4 * eye;
  gl_ClipVertex = eye;  // the portal view's clip plane is given in eye space
  v_color = col_vec4;
  v_tc0 = tc0_vec2;
  v_tc1 = tc1_vec2;
  v_eye = eye;
  v_fog_dist = 0.0;
  if (use_fog && fog_hint == 0x1101) {
    if (fog_dist_mode == 0x855B) {
      v_fog_dist = length(eye.xyz);
    } else if (fog_dist_mode == 0x2502) {
      v_fog_dist = eye.z;
    } else {
      v_fog_dist = abs(eye.z);
    }
  }
}
)";

// Order is colour, unit 0, optional unit 1, fog, then alpha test. Fog changes only rgb, so it
// cannot affect the test. In linear mode with start 100, end 500 and distance 200, f = (500 - 200)
// / 400 = 0.75, giving three quarters surface colour and one quarter fog; equal start and end
// leave f at 1. Unknown texture modes and alpha functions tint the result red or green instead of
// failing.
const char *const r_tessFragmentSource = R"(/*
 * Fixed-function emulation, fragment stage: two texture environments,
 * linear or exponential fog and the alpha test.
 */
#version 110
uniform bool use_alpha_test;
uniform int alpha_test_func;
uniform float alpha_test_ref;
uniform int tex_env_mode[2];
uniform bool use_multitexturing;
uniform sampler2D tex_2d[2];
uniform vec4 primary_color;
uniform bool use_fog;
uniform int fog_mode;
uniform int fog_dist_mode;
uniform int fog_hint;
uniform vec4 fog_color;
uniform float fog_density;
uniform float fog_start;
uniform float fog_end;

varying vec4 v_color;
varying vec2 v_tc0;
varying vec2 v_tc1;
varying vec4 v_eye;
varying float v_fog_dist;

vec4 tex_env(int mode, vec4 c, vec4 t) {
  if (mode == 0x1E01) return t;
  if (mode == 0x2100) return c * t;
  if (mode == 0x2101) return vec4(mix(c.rgb, t.rgb, t.a), c.a);
  if (mode == 0x0104) return vec4(c.rgb + t.rgb, c.a * t.a);
  return c * vec4(0.5, 0.0, 0.0, 1.0);
}

void main() {
  vec4 color = primary_color * v_color;
  color = tex_env(tex_env_mode[0], color, texture2D(tex_2d[0], v_tc0));
  if (use_multitexturing) {
    color = tex_env(tex_env_mode[1], color, texture2D(tex_2d[1], v_tc1));
  }
  if (use_fog) {
    float d;
    if (fog_hint != 0x1101) {
      if (fog_dist_mode == 0x855B) {
        d = length(v_eye.xyz / v_eye.w);
      } else if (fog_dist_mode == 0x2502) {
        d = v_eye.z;
      } else {
        d = abs(v_eye.z);
      }
    } else {
      d = v_fog_dist;
    }
    float f = 1.0;
    if (fog_mode == 0x2601) {
      if (fog_end - fog_start != 0.0) f = (fog_end - d) / (fog_end - fog_start);
    } else {
      f = exp(-fog_density * d);
    }
    f = clamp(f, 0.0, 1.0);
    color.rgb = mix(fog_color, color, f).rgb;
  }
  if (use_alpha_test) {
    float r = clamp(alpha_test_ref, 0.0, 1.0);
    if (alpha_test_func == 0x206) {
      if (color.a < r) discard;
    } else if (alpha_test_func == 0x204) {
      if (color.a <= r) discard;
    } else if (alpha_test_func == 0x201) {
      if (color.a >= r) discard;
    } else {
      color *= vec4(0.0, 0.5, 0.0, 1.0);
    }
  }
  gl_FragColor = color;
}
)";
