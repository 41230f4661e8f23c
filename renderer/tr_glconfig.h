// The GL configuration and extension flags of the open window: filled by the
// platform's GL window, read everywhere in the renderer.
#pragma once

#include "interfaces/gl_ext_config.h"
#include "interfaces/ref_glconfig.h"

extern glconfig_t glConfig;
extern glExtConfig_t glExtConfig;
