// The GL configuration the renderer reports: filled by the platform's GL
// window, copied out by the renderer's begin-registration and by the client
// to its modules.
#pragma once

#include <cstddef>
#include <cstdint>

enum textureCompression_t {
  TC_NONE = 0,
  TC_S3TC = 1,      // GL_S3_s3tc
  TC_EXT_COMP_S3TC = 2,
  TC_ARB = 3,
};

struct glconfig_t {
  char rendererString[1024];
  char vendorString[1024];
  char versionString[1024];
  char extensionsString[4096];
  int32_t maxTextureSize;
  int32_t textureUnits;
  int32_t colorBits, depthBits, stencilBits;
  int32_t driverKind, hardwareKind;
  int32_t gammaRampAvailable;
  int32_t textureCompression;  // textureCompression_t
  int32_t texEnvAddAvailable;
  int32_t anisotropyAvailable;
  float maxAnisotropy;
  int32_t fogDistanceAvailable;
  int32_t fogDistanceMode;  // GL enum
  int32_t reserved[3];
  int32_t vidWidth, vidHeight;
  float aspect;
  int32_t refreshRate;  // 0 when the display reports none
  int32_t fullscreen;
  int32_t stereo;
  int32_t renderThreadActive;  // never set
};
static_assert(sizeof(glconfig_t) == 7264, "glconfig_t layout");
static_assert(offsetof(glconfig_t, extensionsString) == 3072, "glconfig_t layout");
static_assert(offsetof(glconfig_t, maxTextureSize) == 7168, "glconfig_t layout");
static_assert(offsetof(glconfig_t, colorBits) == 7176, "glconfig_t layout");
static_assert(offsetof(glconfig_t, gammaRampAvailable) == 7196, "glconfig_t layout");
static_assert(offsetof(glconfig_t, maxAnisotropy) == 7212, "glconfig_t layout");
static_assert(offsetof(glconfig_t, reserved) == 7224, "glconfig_t layout");
static_assert(offsetof(glconfig_t, vidWidth) == 7236, "glconfig_t layout");
static_assert(offsetof(glconfig_t, refreshRate) == 7248, "glconfig_t layout");
static_assert(offsetof(glconfig_t, renderThreadActive) == 7260, "glconfig_t layout");
