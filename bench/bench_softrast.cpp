// The console window's hot paths: one full frame of the window rasterised
// in software (against clearing the framebuffer as reference), and printing
// into its log (against appending the same lines to a plain deque).
#include "platform/softrast.h"
#include "platform/syscon.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// A console-like frame: a window, a log of 30 lines, an input box, buttons.
struct ConsoleFrame {
  ImGuiContext *ctx;
  SDL_Surface *font;
  ConsoleFrame() {
    ctx = ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(540, 450);
    // Without a file name ImGui neither reads nor writes window settings, so the layout can't
    // change from run to run.
    io.IniFilename = nullptr;
    unsigned char *px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    // The surface wraps the atlas pixels without copying them; they stay the property of ImGui.
    font = SDL_CreateRGBSurfaceFrom(px, w, h, 32, w * 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    io.Fonts->SetTexID((ImTextureID)font);
    // NewFrame takes these settings over, so they are set first; smoothing would add fringe
    // triangles.
    ImGui::GetStyle().AntiAliasedLines = ImGui::GetStyle().AntiAliasedFill = false;
    static char input[128] = "map x";
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(540, 450));
    ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
    ImGui::BeginChild("##log", ImVec2(530, 390));
    for (int i = 0; i < 30; i++) ImGui::Text("line %d: the quick brown fox jumps over the lazy dog", i);
    ImGui::EndChild();
    ImGui::InputText("##cmd", input, sizeof(input));
    ImGui::Button("Copy", ImVec2(70, 20));
    ImGui::SameLine();
    ImGui::Button("Clear", ImVec2(70, 20));
    ImGui::End();
    // The draw data stays valid until the next NewFrame, so one built frame can be rasterised
    // again and again.
    ImGui::Render();
  }
  ~ConsoleFrame() {
    // Freed while the context, and so the atlas pixels the surface points to, still exists.
    SDL_FreeSurface(font);
    ImGui::DestroyContext(ctx);
  }
};

void BM_RenderConsoleFrame(benchmark::State &state) {
  ConsoleFrame frame;
  std::vector<uint32_t> pixels(540 * 450);
  softFramebuffer_t fb = {pixels.data(), 540, 450};
  for (auto _ : state) {
    // The loop does no clearing of its own, so each pass paints over the last one's pixels.
    SoftRast_RenderDrawData(&fb, ImGui::GetDrawData(), ImGui::GetIO().Fonts);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderConsoleFrame);

void BM_ClearFramebufferReference(benchmark::State &state) {
  std::vector<uint32_t> pixels(540 * 450);
  for (auto _ : state) {
    // 540 x 450 pixels of 4 bytes are 972000 bytes.
    std::memset(pixels.data(), 0, pixels.size() * 4);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClearFramebufferReference);

const char *kLine = "^3Server: ^7player joined the game with a fairly long name\n";

void BM_Print100000Lines(benchmark::State &state) {
  for (auto _ : state) {
    for (int i = 0; i < 100000; i++) Sys_ConsolePrint(kLine);
    // Emptying the log inside the timing gives each round the same start; the deque below likewise
    // pays for its destruction.
    Sys_ClearViewlog_f();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Print100000Lines)->Unit(benchmark::kMillisecond);

void BM_DequeAppendReference(benchmark::State &state) {
  for (auto _ : state) {
    std::deque<std::string> log;
    for (int i = 0; i < 100000; i++) {
      // Dropping before adding holds the log at 4096 lines, so 95904 of the 100000 lines push an
      // old one out. kLine is too long for the small-string buffer, so each line allocates.
      if (log.size() >= 4096) log.pop_front();
      log.emplace_back(kLine);
    }
    benchmark::DoNotOptimize(log.size());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DequeAppendReference)->Unit(benchmark::kMillisecond);

}  // namespace
