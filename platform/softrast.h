// Software back end of Dear ImGui for the system console window: SDL input
// into Dear ImGui, draw lists rasterised into a 32-bit framebuffer, presented
// through a streaming SDL texture.
#pragma once

#include <imgui.h>

#include <cstdint>

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

// Framebuffer words: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7;
// rows from the top, width words each.
struct softFramebuffer_t {
  uint32_t *pixels;
  int width;
  int height;
};

// Draws the triangles of one command. vtx holds numVerts vertices; idx points
// at the command's first index. The command's texture is an SDL surface of
// 32-bit words (or null: everything untextured). Vertices at the texture's
// white texel are untextured; white null means (0.5 / width, 0.5 / height).
void SoftRast_RenderDrawCommand(softFramebuffer_t *fb, const ImDrawVert *vtx, int numVerts,
                                const ImDrawIdx *idx, const ImDrawCmd *cmd, const ImVec2 *white = nullptr);

// Clears the framebuffer to 0 and draws every list of the draw data. Commands
// on the font atlas use its white texel.
void SoftRast_RenderDrawData(softFramebuffer_t *fb, const ImDrawData *data, const ImFontAtlas *fonts = nullptr);

// Window states as the back end and the console window track them.
enum {
  DIMGUI_STATE_UNSET = 0,
  DIMGUI_STATE_HIDDEN = 1,
  DIMGUI_STATE_SHOWN = 2,
  DIMGUI_STATE_MINIMISED = 3,
};

// Pixel kinds accepted by CreateImage; the font atlas is DIMGUI_IMAGE_FONT.
enum {
  DIMGUI_IMAGE_PIXELS = 1,
  DIMGUI_IMAGE_FONT = 2,
};

class DImGuiSdl {
 public:
  DImGuiSdl();
  ~DImGuiSdl();
  DImGuiSdl(const DImGuiSdl &) = delete;
  DImGuiSdl &operator=(const DImGuiSdl &) = delete;

  // Binds to a window that has an SDL renderer; needs a current Dear ImGui
  // context. False with GetError() set on failure.
  bool Initialize(SDL_Window *window);
  // Drops window, renderer and texture (call before the renderer goes away).
  void Uninitialize(void);

  void HandleEvent(const SDL_Event *ev);
  void NewFrame(void);
  void RenderDrawData(const ImDrawData *data);
  void Present(void);

  // A surface over the pixels (32 bits each, pitch width * 4); the pixels
  // stay owned by the caller. Null on bad arguments.
  SDL_Surface *CreateImage(int width, int height, int kind, void *pixels);

  const char *GetError(void) const;
  int GetWindowState(void) const;
  bool IsQuitRequested(void) const;
  void ClearQuitRequest(void);

  // The framebuffer as last rendered (null when not initialised).
  const uint32_t *GetFramebuffer(int *width, int *height) const;

 private:
  struct state_t;
  state_t *s;
};
