// Opening and closing the GL window.
#include <SDL.h>
#include <glad/gl.h>

#include <cstring>

#include "core/cvar.h"
#include "platform/glw.h"
#include "platform/glw_state.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_import.h"
#include "renderer/tr_modes.h"

// Brings the GL window up and takes it down again, with this object as the state shared with the
// frame code. GLWin_Init goes through SDL video, the GL library, a hidden window, the context and
// the entry points, then fills glConfig, probes the extensions and shows the window. Each step
// depends on the ones before it, and the code after an R_Error call relies on that call not
// returning. GLWin_Shutdown undoes the steps in reverse, testing what exists. As a global, glw
// starts zeroed, so GLWin_IsOpen is false before the first init.
glwState_t glw;

namespace {

// Accepts null, as glGetString may return, and stores an empty string for it. Longer text is cut
// to size - 1 characters, since strncpy alone would leave it unterminated; size must be at least
// 1.
void GLW_CopyString(char *dest, size_t size, const GLubyte *text) {
  const char *s = text ? reinterpret_cast<const char *>(text) : "";
  strncpy(dest, s, size - 1);
  dest[size - 1] = 0;
}

// A failed query counts as 0, so it shows up as 0 bits or "disabled" and does not stop the
// start-up.
int GLW_Attribute(SDL_GLattr attr) {
  int value = 0;
  if (SDL_GL_GetAttribute(attr, &value) != 0) return 0;
  return value;
}

GLADapiproc GLW_GetProc(const char *name) {
  return reinterpret_cast<GLADapiproc>(SDL_GL_GetProcAddress(name));
}

}  // namespace

bool GLWin_IsOpen(void) { return glw.window != nullptr; }

// On a 1920 wide desktop 0 gives -1, 100 stays 100 and 5000 becomes 1919. The inner test keeps the
// result at 0 for a desktop size of 1 or less.
int GLW_WindowPosition(int requested, int desktopSize) {
  if (requested <= 0) return -1;
  if (requested > desktopSize - 1) return desktopSize - 1 > 0 ? desktopSize - 1 : 0;
  return requested;
}

unsigned GLWin_Init(void) {
  glw.windowId = 0;
  ri.Printf(PRINT_ALL, "Initializing OpenGL subsystem\n");
  ri.CvarGet("r_allowSoftwareGL", "0", 0);
  ri.CvarGet("r_maskMinidriver", "0", 0);
  cvar_t *lastValid = ri.CvarGet("r_lastValidRenderer", "(uninitialized)", CVF_ARCHIVE);
  cvar_t *xpos = ri.CvarGet("vid_xpos", "0", 0);
  cvar_t *ypos = ri.CvarGet("vid_ypos", "0", 0);
  (void)lastValid;

  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    R_Error(ERRK_FATAL, "Failed to load OpenGL library: %s\n", SDL_GetError());
  }
  if (SDL_GL_LoadLibrary(nullptr) != 0) {
    R_Error(ERRK_FATAL, "Failed to load OpenGL library: %s\n", SDL_GetError());
  }
  // Remembered so that GLWin_Shutdown balances this load with exactly one unload.
  glw.libraryLoaded = true;

  SDL_DisplayMode desktop;
  // Read before the window exists; it later supplies the fullscreen size, the limits for the
  // window position and the refresh rate.
  if (SDL_GetCurrentDisplayMode(0, &desktop) != 0) {
    R_Error(ERRK_FATAL, "Failed to get a current dispay mode.\n");
  }

  ri.Printf(PRINT_ALL, "  setting mode: %d\n", r_mode->integer);
  int width = 0, height = 0;
  float aspect = 1;
  // The mode must be valid even for fullscreen, where its width and height are then replaced by
  // the desktop's.
  if (!R_GetModeInfo(&width, &height, &aspect, r_mode->integer)) {
    R_Error(ERRK_FATAL, "Invalid mode: %d.\n", r_mode->integer);
  }

  // SDL picks the pixel format from these attributes when it creates the window, so they have to
  // be set before that. The reset drops values left from an earlier attempt.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_STEREO, r_stereo->integer ? 1 : 0);

  // The window stays hidden until the configuration is filled in and the first frame can be drawn.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  int x, y;
  if (r_fullscreen->integer) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    width = desktop.w;
    height = desktop.h;
    x = y = SDL_WINDOWPOS_CENTERED;
  } else {
    int px = GLW_WindowPosition(xpos->integer, desktop.w);
    int py = GLW_WindowPosition(ypos->integer, desktop.h);
    x = px < 0 ? SDL_WINDOWPOS_CENTERED : px;
    y = py < 0 ? SDL_WINDOWPOS_CENTERED : py;
  }

  glw.window = SDL_CreateWindow("Garrowind (Sorvane)", x, y, width, height, flags);
  if (!glw.window) R_Error(ERRK_FATAL, "Failed to create SDL window (%s).\n", SDL_GetError());

  Uint16 ramp[3][256];
  // Just the success of the read matters: it becomes gammaRampAvailable, which GLWin_SetGamma
  // checks. The ramp itself is not kept.
  const bool gamma = SDL_GetWindowGammaRamp(glw.window, ramp[0], ramp[1], ramp[2]) == 0;

  // Creating the context also makes it current, which the loader, the glGetString calls and the
  // extension probe rely on.
  glw.context = SDL_GL_CreateContext(glw.window);
  if (!glw.context) R_Error(ERRK_FATAL, "Failed to create an OpenGL context.\n");
  if (!gladLoadGL(GLW_GetProc)) R_Error(ERRK_FATAL, "Failed to initialize GLAD\n");

  const int red = GLW_Attribute(SDL_GL_RED_SIZE), green = GLW_Attribute(SDL_GL_GREEN_SIZE);
  const int blue = GLW_Attribute(SDL_GL_BLUE_SIZE), alpha = GLW_Attribute(SDL_GL_ALPHA_SIZE);
  const int depth = GLW_Attribute(SDL_GL_DEPTH_SIZE), stencil = GLW_Attribute(SDL_GL_STENCIL_SIZE);
  ri.Printf(PRINT_ALL, "  GL red size: %d\n", red);
  ri.Printf(PRINT_ALL, "  GL green size: %d\n", green);
  ri.Printf(PRINT_ALL, "  GL blue size: %d\n", blue);
  ri.Printf(PRINT_ALL, "  GL alpha size: %d\n", alpha);
  ri.Printf(PRINT_ALL, "  GL double buffering: %s\n",
            GLW_Attribute(SDL_GL_DOUBLEBUFFER) ? "enabled" : "disabled");
  ri.Printf(PRINT_ALL, "  GL depth size: %d\n", depth);
  ri.Printf(PRINT_ALL, "  GL stencil size: %d\n", stencil);
  ri.Printf(PRINT_ALL, "  GL stereo mode: %s\n",
            GLW_Attribute(SDL_GL_STEREO) ? "enabled" : "disabled");

  // Must come before the fields are filled and before GLWin_InitExtensions, which leaves fields
  // alone when a feature is missing.
  memset(&glConfig, 0, sizeof(glConfig));
  memset(&glExtConfig, 0, sizeof(glExtConfig));
  GLW_CopyString(glConfig.rendererString, sizeof(glConfig.rendererString), glGetString(GL_RENDERER));
  GLW_CopyString(glConfig.vendorString, sizeof(glConfig.vendorString), glGetString(GL_VENDOR));
  GLW_CopyString(glConfig.versionString, sizeof(glConfig.versionString), glGetString(GL_VERSION));
  GLW_CopyString(glConfig.extensionsString, sizeof(glConfig.extensionsString),
                 glGetString(GL_EXTENSIONS));
  // What the window really got, not what was asked for.
  glConfig.colorBits = red + green + blue + alpha;
  glConfig.depthBits = depth;
  glConfig.stencilBits = stencil;
  glConfig.gammaRampAvailable = gamma ? 1 : 0;
  // The aspect is taken from the real window size, not from the mode table: 1920 by 1080 gives
  // about 1.78.
  SDL_GetWindowSize(glw.window, &glConfig.vidWidth, &glConfig.vidHeight);
  glConfig.aspect = static_cast<float>(glConfig.vidWidth) / glConfig.vidHeight;
  glConfig.refreshRate = desktop.refresh_rate;
  glConfig.fullscreen = r_fullscreen->integer != 0;
  glConfig.stereo = r_stereo->integer != 0;

  GLWin_InitExtensions();

  ri.CvarSet("r_highQualityVideo", "1");
  ri.CvarSet("r_lastValidRenderer", glConfig.rendererString);

  SDL_ShowWindow(glw.window);
  // Clears and swaps at once, so the newly shown window gets a black frame instead of undefined
  // buffer contents.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  SDL_GL_SwapWindow(glw.window);

  glw.windowId = SDL_GetWindowID(glw.window);
  return glw.windowId;
}

void GLWin_Shutdown(void) {
  if (glw.context) {
    // The context is released and deleted while its window still exists. Nulling each handle lets
    // a repeated call skip the step.
    SDL_GL_MakeCurrent(glw.window, nullptr);
    SDL_GL_DeleteContext(glw.context);
    glw.context = nullptr;
  }
  if (glw.window) {
    SDL_DestroyWindow(glw.window);
    glw.window = nullptr;
  }
  glw.windowId = 0;
  // Also zeroes gammaRampAvailable and the extension flags, so nothing from the closed context is
  // taken as valid.
  memset(&glConfig, 0, sizeof(glConfig));
  memset(&glExtConfig, 0, sizeof(glExtConfig));
  if (glw.libraryLoaded) {
    // Comes last, after the context that uses the library is gone. The video subsystem stays up,
    // and a later GLWin_Init finds it through SDL_WasInit.
    SDL_GL_UnloadLibrary();
    glw.libraryLoaded = false;
  }
}
