// DImGuiSdl: Dear ImGui input from SDL and presentation of the software
// framebuffer through a streaming texture.
#include "platform/softrast.h"

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

// Feeds SDL input to Dear ImGui, has its draw data rasterised into a framebuffer in memory and
// shows that through a streaming texture. Initialize binds a window and sizes framebuffer and
// texture alike; a frame then runs HandleEvent for pending events, NewFrame, RenderDrawData and
// Present. They share this state, and a null window or texture marks it as unbound: HandleEvent
// then takes only SDL_QUIT, and Present does nothing. Window and renderer are borrowed, while the
// texture is created here and destroyed by Uninitialize.
struct DImGuiSdl::state_t {
  std::string error;
  std::string clipboard;
  SDL_Window *window = nullptr;
  Uint32 windowId = 0;
  SDL_Renderer *renderer = nullptr;
  SDL_Texture *texture = nullptr;
  int width = 0, height = 0;
  std::vector<uint32_t> framebuffer;
  bool quitRequested = false;
  int windowState = DIMGUI_STATE_UNSET;
  int pressedButtons = 0;  // 1 left, 2 right, 4 middle, gathered between frames
};

namespace {

// Dear ImGui gets a pointer into the state's string, so the text outlives SDL's copy and lasts
// until the next call. A clipboard without text gives an empty string, not null.
const char *GetClipboard(void *user) {
  std::string *buf = (std::string *)user;
  char *text = SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr;
  buf->assign(text ? text : "");
  SDL_free(text);
  return buf->c_str();
}

void SetClipboard(void *, const char *text) { SDL_SetClipboardText(text); }

}  // namespace

DImGuiSdl::DImGuiSdl() : s(new state_t) {}

DImGuiSdl::~DImGuiSdl() {
  // At exit SDL may already be gone; the texture died with its renderer.
  delete s;
}

bool DImGuiSdl::Initialize(SDL_Window *window) {
  // Dropping the old binding first means that a failure below leaves the object unbound, not half
  // tied to the previous window.
  Uninitialize();
  s->error.clear();
  s->quitRequested = false;
  s->windowState = DIMGUI_STATE_UNSET;

  if (!ImGui::GetCurrentContext()) {
    s->error = "No Dear ImGui context.";
    return false;
  }
  if (!window) {
    s->error = "No SDL window.";
    return false;
  }
  SDL_Renderer *renderer = SDL_GetRenderer(window);
  if (!renderer) {
    s->error = "No SDL renderer.";
    return false;
  }
  int w = 0, h = 0;
  // The size is in renderer pixels, which can exceed the window size on high-DPI displays, and
  // stays fixed until the next Initialize.
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
    s->error = "Failed to get SDL renderer's output size.";
    return false;
  }
  // ARGB8888 has the framebuffer's word layout, so Present can copy rows without converting them.
  SDL_Texture *texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!texture) {
    s->error = "Failed to create SDL texture for framebuffer.";
    return false;
  }
  s->window = window;
  s->renderer = renderer;
  s->texture = texture;
  s->width = w;
  s->height = h;
  s->framebuffer.assign((size_t)w * h, 0);

  ImGuiIO &io = ImGui::GetIO();
  // KeyMap holds indices into KeysDown. HandleEvent fills that array by scancode, so these must be
  // scancodes, not keycodes.
  io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
  io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
  io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
  io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
  io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
  io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
  io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
  io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
  io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
  io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
  io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
  io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
  io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
  io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
  io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
  io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
  io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
  io.GetClipboardTextFn = GetClipboard;
  io.SetClipboardTextFn = SetClipboard;
  // GetClipboard writes into this string, so the state must outlive clipboard use by the context.
  io.ClipboardUserData = &s->clipboard;

  s->windowId = SDL_GetWindowID(window);
  const Uint32 flags = SDL_GetWindowFlags(window);
  if (flags & (SDL_WINDOW_SHOWN | SDL_WINDOW_MAXIMIZED))
    s->windowState = DIMGUI_STATE_SHOWN;
  else if (flags & SDL_WINDOW_HIDDEN)
    s->windowState = DIMGUI_STATE_HIDDEN;
  else if (flags & SDL_WINDOW_MINIMIZED)
    s->windowState = DIMGUI_STATE_MINIMISED;
  return true;
}

// Repeated calls are harmless because the texture is tested and then nulled. The error text, quit
// flag and window state are kept and can still be read afterwards.
void DImGuiSdl::Uninitialize(void) {
  if (s->texture) SDL_DestroyTexture(s->texture);
  s->texture = nullptr;
  s->renderer = nullptr;
  s->window = nullptr;
  s->windowId = 0;
  s->width = s->height = 0;
  s->framebuffer.clear();
  s->framebuffer.shrink_to_fit();
  s->pressedButtons = 0;
}

void DImGuiSdl::HandleEvent(const SDL_Event *ev) {
  // Tested before the window check, so a quit request counts even while nothing is bound.
  if (ev->type == SDL_QUIT) {
    s->quitRequested = true;
    return;
  }
  if (!s->window || !ImGui::GetCurrentContext()) return;
  ImGuiIO &io = ImGui::GetIO();
  switch (ev->type) {
    case SDL_WINDOWEVENT:
      if (ev->window.windowID != s->windowId) return;
      switch (ev->window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          s->windowState = DIMGUI_STATE_SHOWN;
          break;
        case SDL_WINDOWEVENT_HIDDEN:
          s->windowState = DIMGUI_STATE_HIDDEN;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          s->windowState = DIMGUI_STATE_MINIMISED;
          break;
        // Closing only raises the flag; whoever polls IsQuitRequested decides what follows.
        case SDL_WINDOWEVENT_CLOSE:
          s->quitRequested = true;
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (ev->key.windowID != s->windowId) return;
      const int sc = ev->key.keysym.scancode;
      // A scancode beyond the array is dropped, but the modifiers below are still updated.
      if (sc >= 0 && sc < (int)IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[sc] = ev->type == SDL_KEYDOWN;
      const Uint16 mod = ev->key.keysym.mod;
      io.KeyCtrl = (mod & KMOD_CTRL) != 0;
      io.KeyShift = (mod & KMOD_SHIFT) != 0;
      io.KeyAlt = (mod & KMOD_ALT) != 0;
      io.KeySuper = (mod & KMOD_GUI) != 0;
      break;
    }
    case SDL_TEXTINPUT:
      if (ev->text.windowID != s->windowId) return;
      io.AddInputCharactersUTF8(ev->text.text);
      break;
    case SDL_MOUSEMOTION:
      if (ev->motion.windowID != s->windowId) return;
      io.MousePos = ImVec2((float)ev->motion.x, (float)ev->motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (ev->button.windowID != s->windowId) return;
      // Presses are only latched here, and releases need no case because NewFrame asks SDL which
      // buttons are still held.
      if (ev->button.button == SDL_BUTTON_LEFT) s->pressedButtons |= 1;
      if (ev->button.button == SDL_BUTTON_RIGHT) s->pressedButtons |= 2;
      if (ev->button.button == SDL_BUTTON_MIDDLE) s->pressedButtons |= 4;
      break;
    case SDL_MOUSEWHEEL:
      if (ev->wheel.windowID != s->windowId) return;
      // Only the direction counts: y = 3 adds 1.0 just as y = 1 does, while several events before
      // a frame add up.
      if (ev->wheel.y > 0) io.MouseWheel += 1.0f;
      if (ev->wheel.y < 0) io.MouseWheel -= 1.0f;
      if (ev->wheel.x > 0) io.MouseWheelH += 1.0f;
      if (ev->wheel.x < 0) io.MouseWheelH -= 1.0f;
      break;
    default:
      break;
  }
}

void DImGuiSdl::NewFrame(void) {
  ImGuiIO &io = ImGui::GetIO();
  const Uint32 held = SDL_GetMouseState(nullptr, nullptr);
  // A left click pressed and released between two frames leaves pressedButtons at 1 and held at 0,
  // so the button reads as down for this frame and, once the latch is cleared, as up in the next.
  // Without the latch the click would be lost.
  io.MouseDown[0] = (s->pressedButtons & 1) || (held & SDL_BUTTON(SDL_BUTTON_LEFT));
  io.MouseDown[1] = (s->pressedButtons & 2) || (held & SDL_BUTTON(SDL_BUTTON_RIGHT));
  io.MouseDown[2] = (held & SDL_BUTTON(SDL_BUTTON_MIDDLE)) || (s->pressedButtons & 4);
  s->pressedButtons = 0;
  ImGui::NewFrame();
}

void DImGuiSdl::RenderDrawData(const ImDrawData *data) {
  softFramebuffer_t fb = {s->framebuffer.data(), s->width, s->height};
  // Dear ImGui's white texel need not be the atlas's first texel.
  SoftRast_RenderDrawData(&fb, data, ImGui::GetCurrentContext() ? ImGui::GetIO().Fonts : nullptr);
}

void DImGuiSdl::Present(void) {
  if (!s->texture) return;
  void *pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(s->texture, nullptr, &pixels, &pitch) != 0) return;
  // The pitch is in bytes and may exceed the row size, so rows are copied singly: with width 100
  // and pitch 512, 400 bytes are written and 112 skipped. Locked memory need not hold the previous
  // frame, hence the full copy.
  for (int y = 0; y < s->height; y++)
    std::memcpy((uint8_t *)pixels + (size_t)y * pitch, s->framebuffer.data() + (size_t)y * s->width,
                (size_t)s->width * 4);
  SDL_UnlockTexture(s->texture);
  SDL_RenderCopy(s->renderer, s->texture, nullptr, nullptr);
  SDL_RenderPresent(s->renderer);
}

SDL_Surface *DImGuiSdl::CreateImage(int width, int height, int kind, void *pixels) {
  if (width <= 0 || height <= 0) {
    s->error = "Invalid image size.";
    return nullptr;
  }
  if (!pixels || (kind != DIMGUI_IMAGE_PIXELS && kind != DIMGUI_IMAGE_FONT)) {
    s->error = "Invalid image pixels.";
    return nullptr;
  }
  // SDL does not copy the pixels, so they must outlive the surface. The masks match the
  // framebuffer's word layout.
  SDL_Surface *surf = SDL_CreateRGBSurfaceFrom(pixels, width, height, 32, width * 4, 0x00FF0000u, 0x0000FF00u,
                                               0x000000FFu, 0xFF000000u);
  if (!surf) s->error = std::string("Failed to create SDL surface (") + SDL_GetError() + ").";
  return surf;
}

const char *DImGuiSdl::GetError(void) const { return s->error.c_str(); }
int DImGuiSdl::GetWindowState(void) const { return s->windowState; }
bool DImGuiSdl::IsQuitRequested(void) const { return s->quitRequested; }
void DImGuiSdl::ClearQuitRequest(void) { s->quitRequested = false; }

// The pointer goes stale at the next Initialize or Uninitialize, which replace the storage.
// Unbound, both sizes are 0.
const uint32_t *DImGuiSdl::GetFramebuffer(int *width, int *height) const {
  if (width) *width = s->width;
  if (height) *height = s->height;
  return s->framebuffer.empty() ? nullptr : s->framebuffer.data();
}
