// System console window: log, command line, error box, drawn with Dear ImGui
// through the software back end.
#include "platform/syscon.h"

#include "core/common.h"
#include "platform/softrast.h"
#include "platform/sys.h"

#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace {

// Keeps a log of printed lines and shows it in a small window that is redrawn only after a change.
// Sys_ConsolePrint cuts text into log lines and SysCon_HandleEvent feeds the window; both mark
// frames as due. SysCon_Update, or SysCon_RunUntilClosed in a loop of its own, then calls
// SysCon_Follow, which draws through SysCon_Frame and SysCon_Draw. A line entered in the window
// waits in pending until Sys_ConsoleInput hands it out. They share SysConsole, whose created flag
// is set only once SysCon_Create has succeeded; the calls that show, feed or draw the window test
// it first.
enum {
  CON_WIDTH = 540,
  CON_HEIGHT = 450,
  CON_MAX_LINES = 4096,
  CON_INPUT_CHARS = 128,
  CON_SETTLE_FRAMES = 3,   // frames drawn after a change so Dear ImGui settles
  CON_MAX_SETTLING = 10,   // extra frames while scrolling or focusing
};

// Owns the window, renderer, Dear ImGui context and font surface. Any of them may be null after a
// creation that failed halfway, which SysCon_Destroy allows for.
struct sysConsole_t {
  SDL_Window *window = nullptr;
  SDL_Renderer *renderer = nullptr;
  ImGuiContext *imgui = nullptr;
  SDL_Surface *font = nullptr;
  DImGuiSdl backend;
  bool created = false;
  int state = DIMGUI_STATE_UNSET;

  std::deque<std::string> log;
  // While this is true the log is not empty and its last entry is the open line, so whatever
  // empties the log must also reset it.
  bool lineOpen = false;  // the last log line was printed without its line end
  std::string line;       // line being assembled by the print routine

  char input[CON_INPUT_CHARS] = {};
  // pending collects submitted lines; handout holds the text last returned by Sys_ConsoleInput and
  // keeps that pointer valid.
  std::string pending, handout;
  std::string errorText;
  // Reason of the last failed creation. SysCon_Destroy leaves it alone so that it can still be
  // reported afterwards.
  std::string failure;

  // Set once the view has reached the end of the log; from then on the user can scroll up freely,
  // until a print or a submitted line resets it.
  bool scrolledToBottom = false;
  bool inputFocused = false;
  bool lineSubmitted = false;
  bool quitPressed = false;
  bool quitOnlyCloses = false;

  int dirtyFrames = 0;  // frames still to draw while the window is shown
  // Extra frames used since the last reset, at most CON_MAX_SETTLING.
  int settling = 0;
};

sysConsole_t SysConsole;

// Sets the count rather than adding to it, so a burst of prints between two updates still costs
// three frames.
void SysCon_MarkDirty(void) { SysConsole.dirtyFrames = CON_SETTLE_FRAMES; }

// Makes room before adding, so the log never holds more than CON_MAX_LINES: at 4096 lines the
// oldest goes and the new one becomes the 4096th.
void SysCon_StoreLine(const std::string &text) {
  while (SysConsole.log.size() >= CON_MAX_LINES) SysConsole.log.pop_front();
  SysConsole.log.push_back(text);
}

// Ends the current line: completes an open log line or stores a new one.
void SysCon_EndLine(void) {
  // An open line is closed even when there is nothing to add to it. With no open line and no text
  // nothing is stored, so blank lines do not appear in the log.
  if (SysConsole.lineOpen) {
    SysConsole.log.back() += SysConsole.line;
    SysConsole.lineOpen = false;
  } else if (!SysConsole.line.empty()) {
    SysCon_StoreLine(SysConsole.line);
  }
  SysConsole.line.clear();
}

// Window of an event, 0 when it has none.
Uint32 SysCon_EventWindowId(const SDL_Event *ev) {
  // SDL numbers its windows from 1, so the 0 for other event types never matches the console's
  // window.
  switch (ev->type) {
    case SDL_WINDOWEVENT: return ev->window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return ev->key.windowID;
    case SDL_TEXTINPUT: return ev->text.windowID;
    case SDL_MOUSEMOTION: return ev->motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return ev->button.windowID;
    case SDL_MOUSEWHEEL: return ev->wheel.windowID;
    default: return 0;
  }
}

// Returning 1 makes Dear ImGui discard the character, so a command line holds ASCII only and no
// tabs.
int SysCon_InputFilter(ImGuiInputTextCallbackData *data) {
  return (data->EventChar >= 128 || data->EventChar == '\t') ? 1 : 0;
}

// Releases in dependency order: the back end goes while its context and window still exist, and
// the renderer before the window it draws to. Everything but failure is then back at its starting
// value, so SysCon_Create can run again.
void SysCon_Destroy(void) {
  sysConsole_t &c = SysConsole;
  if (c.imgui) ImGui::SetCurrentContext(c.imgui);
  c.backend.Uninitialize();
  if (c.font) SDL_FreeSurface(c.font);
  c.font = nullptr;
  if (c.imgui) ImGui::DestroyContext(c.imgui);
  c.imgui = nullptr;
  if (c.renderer) SDL_DestroyRenderer(c.renderer);
  c.renderer = nullptr;
  if (c.window) SDL_DestroyWindow(c.window);
  c.window = nullptr;
  c.created = false;
  c.state = DIMGUI_STATE_UNSET;
  c.log.clear();
  c.lineOpen = false;
  c.line.clear();
  c.input[0] = '\0';
  c.pending.clear();
  c.handout.clear();
  c.errorText.clear();
  c.scrolledToBottom = c.inputFocused = c.lineSubmitted = c.quitPressed = c.quitOnlyCloses = false;
  c.dirtyFrames = c.settling = 0;
}

// SDL's drivers without a screen: a window there is seen by nobody.
bool SysCon_HeadlessDriver(void) {
  const char *driver = SDL_GetCurrentVideoDriver();
  // SDL returns null while its video is not started, which counts as not headless.
  return driver && (!SDL_strcasecmp(driver, "dummy") || !SDL_strcasecmp(driver, "offscreen"));
}

// No driver asked for and no display named: SDL's video would only try
// (and complain on standard error) before failing.
static bool SysCon_NoDisplayNamed(void) {
  for (const char *name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char *value = SDL_getenv(name);
    // A variable that is set but empty counts as not set.
    if (value && value[0]) return false;
  }
  return true;
}

// Builds the hidden window step by step and leaves a reason in failure when one step fails. What
// was made up to then stays in SysConsole; the caller must run SysCon_Destroy to release it.
bool SysCon_Create(void) {
  sysConsole_t &c = SysConsole;
  c.failure.clear();
  // Remembers whether video was already running: the display variables matter only when it has to
  // be started here, and only then may it be stopped again below.
  const bool startVideo = !SDL_WasInit(SDL_INIT_VIDEO);
  if (startVideo && (SysCon_NoDisplayNamed() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)) {
    c.failure = "SDL: Failed to initialize video subsystem.";
    return false;
  }
  if (SysCon_HeadlessDriver()) {
    if (startVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    c.failure = "SDL: Failed to initialize video subsystem.";
    return false;
  }
  c.window = SDL_CreateWindow("VUMA Sorvane Console", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, CON_WIDTH,
                              CON_HEIGHT, SDL_WINDOW_HIDDEN);
  // A plain software renderer: no GL context of its own beside the game's,
  // also for SDL's window surface.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (c.window) c.renderer = SDL_CreateRenderer(c.window, -1, SDL_RENDERER_SOFTWARE);
  if (!c.window || !c.renderer) {
    c.failure = "SDL: Failed to create a window with a renderer.";
    return false;
  }
  c.imgui = ImGui::CreateContext();
  if (!c.imgui) {
    c.failure = "DImGui: Failed to create a context.";
    return false;
  }
  ImGui::SetCurrentContext(c.imgui);
  if (!c.backend.Initialize(c.window)) {
    c.failure = std::string("DImGuiSdl: ") + c.backend.GetError();
    return false;
  }
  ImGuiIO &io = ImGui::GetIO();
  unsigned char *pixels = nullptr;
  int w = 0, h = 0, bpp = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h, &bpp);
  if (!pixels || w <= 0 || h <= 0 || bpp != 4) {
    c.failure = "DImGui: Failed to get font's texture data.";
    return false;
  }
  c.font = c.backend.CreateImage(w, h, DIMGUI_IMAGE_FONT, pixels);
  if (!c.font) {
    c.failure = std::string("DImGuiSdl: ") + c.backend.GetError();
    return false;
  }
  // Draw data refers to the font atlas by this ID, so the surface has to live as long as frames
  // are drawn.
  io.Fonts->SetTexID((ImTextureID)c.font);

  c.state = DIMGUI_STATE_HIDDEN;
  c.created = true;
  c.input[0] = '\0';
  // Keeps Dear ImGui from writing its settings file into the working directory.
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2((float)CON_WIDTH, (float)CON_HEIGHT);
  ImGuiStyle &style = ImGui::GetStyle();
  style.Alpha = 1.0f;
  style.WindowPadding = style.FramePadding = style.ItemSpacing = style.ItemInnerSpacing =
      style.TouchExtraPadding = ImVec2(0.0f, 0.0f);
  style.WindowRounding = style.ChildRounding = style.PopupRounding = style.FrameRounding =
      style.ScrollbarRounding = style.GrabRounding = 0.0f;
  style.WindowBorderSize = style.FrameBorderSize = 0.0f;
  style.AntiAliasedLines = style.AntiAliasedFill = false;
  return true;
}

// Builds and presents one frame. Button presses and a submitted line are only noted in flags here;
// SysCon_Frame acts on them once the frame is finished.
void SysCon_Draw(void) {
  sysConsole_t &c = SysConsole;
  ImGui::SetCurrentContext(c.imgui);
  c.backend.NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
  ImGui::SetNextWindowSize(ImVec2((float)CON_WIDTH, (float)CON_HEIGHT));
  ImGui::Begin("main", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);
  const bool error = !c.errorText.empty();
  if (error) {
    ImGui::SetCursorPos(ImVec2(5.0f, 5.0f));
    ImGui::BeginChild("##error", ImVec2(530.0f, 30.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.0f, 0.0f, 1.0f));
    ImGui::TextWrapped("%s", c.errorText.c_str());
    ImGui::PopStyleColor();
    ImGui::EndChild();
  }

  // The error box takes its space from the log and replaces the command line: with an error the
  // log runs from 40 to 420, without one from 5 to 395 with the input at 400. The buttons stay at
  // 425 in both.
  ImGui::SetCursorPos(ImVec2(5.0f, error ? 40.0f : 5.0f));
  ImGui::BeginChild("##log", ImVec2(530.0f, error ? 380.0f : 390.0f));
  // The clipper submits only the rows in view, so a full log of 4096 lines costs no more to draw
  // than a short one.
  ImGuiListClipper clipper;
  clipper.Begin((int)c.log.size());
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; i++) {
      const std::string &l = c.log[i];
      ImGui::TextUnformatted(l.data(), l.data() + l.size());
    }
  }
  if (!c.scrolledToBottom) {
    // Dear ImGui applies a new scroll position in the next frame, so the end is reached one or
    // more frames later and the flag is set only when the position read back has arrived.
    ImGui::SetScrollY(ImGui::GetScrollMaxY());
    if (ImGui::GetScrollMaxY() > 0.0f && ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) c.scrolledToBottom = true;
  }
  // A log that fits the view has a maximum of 0 and never sets the flag, so it must not count as
  // pending either.
  const bool scrollPending = !c.scrolledToBottom && ImGui::GetScrollMaxY() > 0.0f;
  ImGui::EndChild();

  if (!error) {
    ImGui::SetCursorPos(ImVec2(5.0f, 400.0f));
    ImGui::PushItemWidth(530.0f);
    // Applies to the next widget, so it has to come before InputText. It is repeated each frame
    // until the input reports itself active.
    if (!c.inputFocused) ImGui::SetKeyboardFocusHere();
    if (ImGui::InputText("##cmd", c.input, CON_INPUT_CHARS,
                         ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCharFilter,
                         SysCon_InputFilter))
      c.lineSubmitted = true;
    if (!c.inputFocused && ImGui::IsItemActive()) c.inputFocused = true;
    ImGui::PopItemWidth();
  }

  ImGui::SetCursorPos(ImVec2(5.0f, 425.0f));
  if (ImGui::Button("Copy", ImVec2(70.0f, 20.0f))) {
    std::string all;
    for (size_t i = 0; i < c.log.size(); i++) {
      // Lines are joined with a line end between them and none after the last.
      if (i) all += '\n';
      all += c.log[i];
    }
    ImGui::SetClipboardText(all.c_str());
  }
  if (!error) {
    ImGui::SetCursorPos(ImVec2(85.0f, 425.0f));
    if (ImGui::Button("Clear", ImVec2(70.0f, 20.0f))) {
      c.log.clear();
      c.lineOpen = false;
    }
  }
  ImGui::SetCursorPos(ImVec2(465.0f, 425.0f));
  if (ImGui::Button("Quit", ImVec2(70.0f, 20.0f))) c.quitPressed = true;
  ImGui::End();

  ImGui::Render();
  c.backend.RenderDrawData(ImGui::GetDrawData());
  c.backend.Present();

  // Keep drawing a few frames while the view scrolls or the input takes focus.
  if ((scrollPending || (!error && !c.inputFocused)) && c.settling < CON_MAX_SETTLING) {
    c.settling++;
    if (c.dirtyFrames < 1) c.dirtyFrames = 1;
  }
}

// One frame; true when the window was closed.
bool SysCon_Frame(void) {
  sysConsole_t &c = SysConsole;
  SysCon_Draw();
  if (c.backend.IsQuitRequested()) {
    // The stored state is set together with hiding the window, so a later Sys_ShowConsole(1) sees
    // a difference and shows it again.
    c.state = DIMGUI_STATE_HIDDEN;
    SDL_HideWindow(c.window);
    c.backend.ClearQuitRequest();
    return true;
  }
  if (c.quitPressed) {
    c.quitPressed = false;
    // With quitOnlyCloses the program goes on, and the true returned below is what ends
    // SysCon_RunUntilClosed.
    if (!c.quitOnlyCloses) Com_Quit_f();
    return true;
  }
  if (c.lineSubmitted) {
    // Scrolling and focus start afresh, so the echoed line comes into view and the input takes the
    // keyboard again after Enter.
    c.lineSubmitted = c.scrolledToBottom = c.inputFocused = false;
    c.settling = 0;
    // Both the pending text and the echo must be taken before the input is cleared. Entering
    // "status" queues "status\n" and prints "]status\n".
    c.pending += c.input;
    c.pending += '\n';
    std::string echo = std::string("]") + c.input + "\n";
    c.input[0] = '\0';
    Sys_Print(echo.c_str());
    SysCon_MarkDirty();
  }
  return false;
}

// Follows the back end's window state; returns whether a frame reported the
// window closed. Draws a shown window only while something changed.
bool SysCon_Follow(void) {
  sysConsole_t &c = SysConsole;
  const int seen = c.backend.GetWindowState();
  if (seen != c.state) {
    c.state = seen;
    switch (seen) {
      case DIMGUI_STATE_HIDDEN:
        SDL_HideWindow(c.window);
        break;
      case DIMGUI_STATE_SHOWN:
        c.scrolledToBottom = false;
        c.settling = 0;
        SDL_ShowWindow(c.window);
        SysCon_MarkDirty();
        // The frame drawn at once is one of the three, so two remain for later calls.
        if (c.dirtyFrames > 0) c.dirtyFrames--;
        return SysCon_Frame();
      case DIMGUI_STATE_MINIMISED:
        SDL_MinimizeWindow(c.window);
        break;
      default:
        break;
    }
    return false;
  }
  // The count goes down before the frame is drawn, because SysCon_Draw may raise it to 1 again to
  // ask for another.
  if (c.state == DIMGUI_STATE_SHOWN && c.dirtyFrames > 0) {
    if (c.dirtyFrames > 0) c.dirtyFrames--;
    return SysCon_Frame();
  }
  return false;
}

}  // namespace

bool Sys_CreateConsole(void) {
  SysCon_Destroy();
  if (SysCon_Create()) return true;
  const bool haveDisplay = SDL_WasInit(SDL_INIT_VIDEO) && !SysCon_HeadlessDriver();
  // Releases whatever a failed SysCon_Create left behind; the reason in failure survives for the
  // message box.
  SysCon_Destroy();
  // Without a display the terminal is the console: nothing to report.
  if (haveDisplay) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "VUMA", SysConsole.failure.c_str(), nullptr);
  return false;
}

void Sys_DestroyConsole(void) { SysCon_Destroy(); }

void Sys_ShowConsole(int level, bool quitOnlyCloses) {
  sysConsole_t &c = SysConsole;
  if (!c.created) return;
  // Stored before the state comparison, so the meaning of Quit changes even when the window is
  // already in the requested state.
  c.quitOnlyCloses = quitOnlyCloses;
  int state = DIMGUI_STATE_UNSET;
  if (level == 0) state = DIMGUI_STATE_HIDDEN;
  if (level == 1) state = DIMGUI_STATE_SHOWN;
  if (level == 2) state = DIMGUI_STATE_MINIMISED;
  if (state == c.state) return;
  c.state = state;
  if (state == DIMGUI_STATE_SHOWN) {
    SDL_ShowWindow(c.window);
    SysCon_MarkDirty();
  } else if (state == DIMGUI_STATE_MINIMISED) {
    SDL_MinimizeWindow(c.window);
  } else {
    SDL_HideWindow(c.window);
  }
}

// Works without a window too, since only the log is touched. Printing "a" and then "b\n" gives the
// single line "ab", while "a\nb" stores "a" and leaves "b" open.
void Sys_ConsolePrint(const char *text) {
  if (!text || !*text) return;
  sysConsole_t &c = SysConsole;
  c.line.clear();
  for (const char *p = text; *p; p++) {
    // A carriage return ends the line, and "\r\n" counts as one end. A progress display printing
    // "\r10%" and then "\r20%" therefore leaves two log lines.
    if (*p == '\r') {
      if (p[1] == '\n') p++;
      SysCon_EndLine();
    } else if (*p == '\n') {
      SysCon_EndLine();
    } else if (*p == COLOR_ESCAPE) {
      // A doubled escape gives one, an escape with another character drops both, and a lone escape
      // at the end of the text is dropped.
      if (p[1] == COLOR_ESCAPE) {
        c.line += COLOR_ESCAPE;
        p++;
      } else if (p[1]) {
        p++;  // the escape and its colour character
      }
    } else {
      c.line += *p;
    }
  }
  // A partial line stays open so the next print continues it.
  if (!c.line.empty()) {
    if (c.lineOpen) {
      c.log.back() += c.line;
    } else {
      SysCon_StoreLine(c.line);
      c.lineOpen = true;
    }
    c.line.clear();
  }
  c.scrolledToBottom = false;
  c.settling = 0;
  SysCon_MarkDirty();
}

void Sys_SetErrorText(const char *text) {
  // Never left empty, because SysCon_Draw takes any text here as the sign to switch to the error
  // layout.
  SysConsole.errorText = (text && *text) ? text : "Generic failure.";
  SysCon_MarkDirty();
}

// The window's submitted lines, then (dedserver only) one line of standard
// input: both feed the same console.
const char *Sys_ConsoleInput(void) {
  sysConsole_t &c = SysConsole;
  // The swap leaves the previously returned text in pending, which is why that is cleared next.
  // With "a\nb\n" pending and "c\n" on standard input, dedserver gets "a\nb\nc\n" in one call.
  c.handout.swap(c.pending);
  c.pending.clear();
  if (com_dedicatedBuild) {
    const char *line = SysCon_StdinInput();
    if (line) c.handout += line;
  }
  return c.handout.empty() ? nullptr : c.handout.c_str();
}

void Sys_ClearViewlog_f(void) {
  SysConsole.log.clear();
  // Without this the next print would append to the last entry of an empty log.
  SysConsole.lineOpen = false;
  SysCon_MarkDirty();
}

bool SysCon_IsCreated(void) { return SysConsole.created; }

void SysCon_HandleEvent(const SDL_Event *ev) {
  sysConsole_t &c = SysConsole;
  if (!c.created) return;
  ImGui::SetCurrentContext(c.imgui);
  c.backend.HandleEvent(ev);
  // Events of other windows cause no redraw. A quit does, because the back end's quit request is
  // looked at only after a frame is drawn.
  if (ev->type == SDL_QUIT || SysCon_EventWindowId(ev) == SDL_GetWindowID(c.window)) SysCon_MarkDirty();
}

void SysCon_Update(void) {
  if (!SysConsole.created) return;
  SysCon_Follow();
}

// Ends when the window is closed or quit, or when SIGINT/SIGTERM asked the
// program to end (our handler takes those signals from SDL).
void SysCon_RunUntilClosed(void) {
  sysConsole_t &c = SysConsole;
  if (!c.created) return;
  ImGui::SetCurrentContext(c.imgui);
  for (;;) {
    // This loop takes every event from the queue and gives it to the console alone, so the game
    // gets no input while it runs.
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) SysCon_HandleEvent(&ev);
    if (SysCon_Follow() || Sys_QuitSignalled()) return;
    // Limits an idle loop to about a hundred rounds a second.
    SDL_Delay(10);
  }
}

unsigned SysCon_WindowId(void) { return SysConsole.window ? SDL_GetWindowID(SysConsole.window) : 0; }

int SysCon_LogLineCount(void) { return (int)SysConsole.log.size(); }

// The pointer holds only until the log next changes, as a print can extend or drop the line.
const char *SysCon_LogLine(int i) {
  if (i < 0 || i >= (int)SysConsole.log.size()) return nullptr;
  return SysConsole.log[i].c_str();
}

const char *SysCon_ErrorText(void) { return SysConsole.errorText.c_str(); }

const uint32_t *SysCon_Framebuffer(int *width, int *height) {
  return SysConsole.backend.GetFramebuffer(width, height);
}
