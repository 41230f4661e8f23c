// Scenes of the whole game for the end-to-end tests: real `client` processes
// (GL through Mesa on an X display, SDL's disk audio driver, a 640x480
// window) and a `dedserver` on the sample content, each with its own install
// and home folder and a port the system picks. Scripts are config files the
// client runs (on the command line or as `activeAction` once it is active)
// with `wait` between commands; the test waits on what the processes print.
// Screenshots come from the renderer's own "screenshot" command, are read
// back from the TGA and kept as PNGs under <build>/artifacts; the disk-audio
// capture is read back as samples. Small picture and sound measures with
// tolerances go with it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/sv_net_server.h"
#include "support/temp_install.h"

namespace scene {

// ------------------------------------------------------------- pictures

// RGB pixels, top row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t *At(int x, int y) const { return rgb.data() + ((size_t)y * width + x) * 3; }
};

// Pixel rectangle, x to the right and y down from the top-left corner.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};
// The part of the picture between fractions of its width and height
// (for example 0, 0, 1, 0.2 is the top fifth).
Rect Part(const Picture &p, double x0, double y0, double x1, double y1);

struct RegionStats {
  double mean[3] = {0, 0, 0};  // per channel, 0..255
  double luma = 0;             // mean of (r + g + b) / 3
  double variance = 0;         // of (r + g + b) / 3 over the region
  int pixels = 0;
};
RegionStats Stats(const Picture &p, const Rect &r);

using Colour = std::array<int, 3>;
// Pixels of the region whose every channel lies within tolerance of colour.
int CountNear(const Picture &p, const Rect &r, const Colour &colour, int tolerance);
// Pixels of the region that differ from colour by more than tolerance in
// some channel.
int CountOff(const Picture &p, const Rect &r, const Colour &colour, int tolerance);

// Pixels of the region in which one channel (0 red, 1 green, 2 blue)
// exceeds both others by more than margin: a hue that survives lighting.
int CountDominant(const Picture &p, const Rect &r, int channel, int margin);
// Pixels of the region where the two pictures (of one size) differ by more
// than tolerance in some channel; -1 when their sizes differ.
int CountDiffering(const Picture &a, const Picture &b, const Rect &r, int tolerance);

// An uncompressed 24- or 32-bit TGA (as the "screenshot" command writes it);
// false with the reason in why when it is not one.
bool ReadTga(const std::string &data, Picture *out, std::string *why = nullptr);
// Saves the picture as <build>/artifacts/<name>.png.
bool SaveArtifact(const Picture &p, const std::string &name);

// ---------------------------------------------------------------- sound

// A stretch of the capture in seconds.
struct Span {
  double from = 0, to = 0;
};

// The disk-audio capture: interleaved signed 16-bit stereo at rate.
//
// The device plays a ring that the mixer paints ahead of it each client
// frame. A client starved of time (a loaded machine) misses painting, and
// the device plays that part of the ring again as it was a lap earlier:
// such frames equal, bit for bit, the frames one ring before them. Measures
// of what the game played keep to the frames the mixer painted.
struct Audio {
  int rate = 0;
  int channels = 2;
  int ringFrames = 0;          // frames the device's ring holds (its "samples" line)
  std::vector<int16_t> samples;
  std::vector<bool> replayed;  // per frame: the device played it again, unpainted
  double Seconds() const { return rate ? (double)samples.size() / channels / rate : 0; }
  // Windows of the given length (seconds) in [from, to), each wholly
  // painted with the frame before it (a sample-to-sample measure reaches
  // back one frame), step seconds apart within each painted stretch; in
  // time order.
  std::vector<Span> PaintedWindows(double from, double to, double length, double step) const;
  // Root mean square of all channels between two times in seconds (clipped
  // to the capture), 0..32768.
  double Rms(double from, double to) const;
  // The loudest window of the given length (seconds), as its Rms.
  double PeakRms(double window) const;
};

// ------------------------------------------------------------ processes

struct ClientSetup {
  ClientSetup() = default;
  ClientSetup(std::vector<std::string> words) : commands(std::move(words)) {}
  // Command-line commands after the common ones, each word its own entry
  // (for example {"+map", "rooms"}).
  std::vector<std::string> commands;
  // Console variables set on the command line before the commands.
  std::vector<std::pair<std::string, std::string>> cvars;
  // Milliseconds the disk audio driver waits per buffer; -1 leaves SDL's
  // own pace (real time), 0 writes as fast as the mixer fills buffers.
  int audioDelayMs = -1;
  std::vector<std::pair<std::string, std::string>> env;  // over the scene's
};

// One client of a scene: its own install (stand-in modules, sample content)
// and home folder; the disk-audio capture goes into the install's root.
class SceneClient {
 public:
  explicit SceneClient(const std::string &role) : role_(role) {}
  const std::string &Role() const { return role_; }
  TempInstall &Install() { return install_; }
  ChildProcess &Process() { return process_; }
  const std::string &Out() const { return process_.Out(); }
  size_t Mark() const { return process_.Out().size(); }
  std::string AudioPath() const { return install_.Root() + "/audio.raw"; }
  // A config script in the base game folder, run with "exec <name>".
  void WriteScript(const std::string &name, const std::string &text) { install_.WriteBase(name, text); }

 private:
  std::string role_;
  TempInstall install_;
  ChildProcess process_;
};

// A private Xvfb, started when no display is set.
class PrivateDisplay;

class Scene {
 public:
  // name prefixes the scene's artefacts ("<name>_<role>_<shot>.png").
  explicit Scene(const std::string &name);
  ~Scene();  // ends whatever still runs
  Scene(const Scene &) = delete;
  Scene &operator=(const Scene &) = delete;

  const std::string &Name() const { return name_; }
  // The X display the clients draw on (":N"); empty when none could start.
  const std::string &Display() const { return display_; }

  // The dedicated server on the sample content (default map "rooms").
  bool StartServer(TestServerSetup setup = TestServerSetup());
  TestServer &Server() { return server_; }
  bool ServerRunning() const { return serverStarted_; }
  std::string ServerAddress() const { return "127.0.0.1:" + std::to_string(server_.Port()); }

  // A client of the scene; the reference stays valid for the scene's life.
  SceneClient &AddClient(const std::string &role);
  // Starts the client: GL on the scene's display, mode 640x480 windowed,
  // disk audio, its own port.
  bool Start(SceneClient &client, const ClientSetup &setup = ClientSetup());

  // Waits until the client printed text at or after from, keeping every
  // other process's output flowing; false when it ended or time ran out.
  bool WaitFor(SceneClient &client, const std::string &text, size_t from = 0, int timeoutMs = 150000);
  bool WaitForServer(const std::string &text, size_t from = 0, int timeoutMs = 150000);
  // Reads every process's output for about ms.
  void Pump(int ms);

  // Waits for "Wrote screenshots/<shot>.tga" after from, reads the picture
  // and saves it as an artefact.
  bool Screenshot(SceneClient &client, const std::string &shot, Picture *out, size_t from = 0,
                  int timeoutMs = 150000);
  // The client's disk-audio capture so far, its replayed frames marked.
  Audio ReadAudio(SceneClient &client) const;

  // Waits until the client ended, keeping every other process's output
  // flowing; false when time ran out first.
  bool WaitForEnd(SceneClient &client, int timeoutMs = 30000);
  // SIGTERM (the quit command); true when the client ended with code 0.
  bool Quit(SceneClient &client, int timeoutMs = 30000);

 private:
  std::string name_;
  std::unique_ptr<PrivateDisplay> privateDisplay_;
  std::string display_;
  TestServer server_;
  bool serverStarted_ = false;
  std::vector<std::unique_ptr<SceneClient>> clients_;
};

}  // namespace scene
