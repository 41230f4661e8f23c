// STAND-IN until the renderer's table header exists in interfaces/: the few
// renderer operations the client core calls, reached through one table that
// CL_InitRef fills. The renderer bound today (renderer/placeholders.cpp)
// draws nothing and says so.
#pragma once

enum { REF_API_VERSION = 8 };

// What the client reads of the renderer's GL configuration.
struct clGlConfig_t {
  int vidWidth, vidHeight;
  int maxTextureSize;
  int stereoEnabled;
};

struct clRefExport_t {
  void (*Shutdown)(int destroyWindow);
  void (*BeginRegistration)(clGlConfig_t *config);
  int (*RegisterShader)(const char *name);
  void (*EndRegistration)(void);
  void (*PurgeCache)(void);
};

// The renderer's entry: null when it refuses the version.
const clRefExport_t *GetRefAPI(int apiVersion);

// The client's copy of the table (all null while no renderer is loaded) and
// the GL configuration the renderer last reported.
extern clRefExport_t re;
extern clGlConfig_t cls_glconfig;
