/*
 * Runs game clients and a server as child processes on an X display and measures what the clients
 * drew and played. A scene starts the server and its clients, then pumps their output while it
 * waits for text in it. That printed text is what tells a caller that a screenshot is on disk, and
 * it also gives the rate and ring size needed to interpret the recorded sound. The measuring
 * functions work on plain pictures and sample buffers and need no running process. Logs and
 * pictures end up in the artifacts folder of the build directory.
 */
#include "support/game_scene.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace scene {

// ------------------------------------------------------------- pictures

Rect Part(const Picture &p, double x0, double y0, double x1, double y1) {
  // The edges are rounded, not the sizes, so parts that share a fraction meet without a gap or
  // overlap. In a picture 5 wide, 0 to 0.5 gives x 0 and width 3, and 0.5 to 1 gives x 3 and width
  // 2.
  Rect r;
  r.x = (int)std::lround(x0 * p.width);
  r.y = (int)std::lround(y0 * p.height);
  r.w = (int)std::lround(x1 * p.width) - r.x;
  r.h = (int)std::lround(y1 * p.height) - r.y;
  return r;
}

namespace {

// The rectangle clipped to the picture.
Rect Clip(const Picture &p, Rect r) {
  // The far edges are taken before x and y are clamped, because clamping first would shift the
  // rectangle instead of cutting it. With x -10 and width 30 the far edge is 20, so the result is
  // x 0 and width 20. A rectangle wholly outside ends with a width or height of 0, which the pixel
  // loops skip.
  const int x1 = std::min(r.x + r.w, p.width), y1 = std::min(r.y + r.h, p.height);
  r.x = std::max(r.x, 0);
  r.y = std::max(r.y, 0);
  r.w = std::max(x1 - r.x, 0);
  r.h = std::max(y1 - r.y, 0);
  return r;
}

// The tolerance is inclusive and holds for each channel by itself: at 10, a pixel that is off by
// 10 in all three is near, and one that is off by 11 in a single channel is not.
bool Near(const uint8_t *px, const Colour &c, int tolerance) {
  for (int i = 0; i < 3; i++) {
    if (std::abs(px[i] - c[i]) > tolerance) return false;
  }
  return true;
}

}  // namespace

RegionStats Stats(const Picture &p, const Rect &region) {
  RegionStats s;
  const Rect r = Clip(p, region);
  double sum[3] = {0, 0, 0}, lumaSum = 0, lumaSquares = 0;
  for (int y = r.y; y < r.y + r.h; y++) {
    for (int x = r.x; x < r.x + r.w; x++) {
      const uint8_t *px = p.At(x, y);
      for (int i = 0; i < 3; i++) sum[i] += px[i];
      const double luma = (px[0] + px[1] + px[2]) / 3.0;
      lumaSum += luma;
      lumaSquares += luma * luma;
    }
  }
  s.pixels = r.w * r.h;
  // An empty region returns here, before the divisions by the pixel count.
  if (!s.pixels) return s;
  for (int i = 0; i < 3; i++) s.mean[i] = sum[i] / s.pixels;
  s.luma = lumaSum / s.pixels;
  // Variance as the mean of the squares less the square of the mean: lumas 0 and 100 give 5000 -
  // 2500 = 2500. On an even area rounding can push the difference just below zero, hence the
  // clamp.
  s.variance = std::max(0.0, lumaSquares / s.pixels - s.luma * s.luma);
  return s;
}

int CountNear(const Picture &p, const Rect &region, const Colour &colour, int tolerance) {
  const Rect r = Clip(p, region);
  int count = 0;
  for (int y = r.y; y < r.y + r.h; y++) {
    for (int x = r.x; x < r.x + r.w; x++) count += Near(p.At(x, y), colour, tolerance);
  }
  return count;
}

int CountOff(const Picture &p, const Rect &region, const Colour &colour, int tolerance) {
  const Rect r = Clip(p, region);
  // The total must come from the clipped rectangle, or area outside the picture would count as
  // off-colour. Clipping it again inside CountNear changes nothing.
  return r.w * r.h - CountNear(p, r, colour, tolerance);
}

int CountDominant(const Picture &p, const Rect &region, int channel, int margin) {
  const Rect r = Clip(p, region);
  int count = 0;
  for (int y = r.y; y < r.y + r.h; y++) {
    for (int x = r.x; x < r.x + r.w; x++) {
      const uint8_t *px = p.At(x, y);
      // The channel, 0 to 2, must exceed both others by more than the margin. With a margin of 20,
      // a value of 100 beside 79 and 70 counts, but beside 80 it does not.
      count += px[channel] > px[(channel + 1) % 3] + margin && px[channel] > px[(channel + 2) % 3] + margin;
    }
  }
  return count;
}

int CountDiffering(const Picture &a, const Picture &b, const Rect &region, int tolerance) {
  // Pictures of different sizes give -1, which keeps them apart from 0, the result for equal ones.
  if (a.width != b.width || a.height != b.height) return -1;
  const Rect r = Clip(a, region);
  int count = 0;
  for (int y = r.y; y < r.y + r.h; y++) {
    for (int x = r.x; x < r.x + r.w; x++) {
      const uint8_t *pa = a.At(x, y);
      count += !Near(b.At(x, y), {pa[0], pa[1], pa[2]}, tolerance);
    }
  }
  return count;
}

// Everything is checked before out is written, so a failed read leaves the caller's picture as it
// was. The reason goes to why, which may be null.
bool ReadTga(const std::string &data, Picture *out, std::string *why) {
  auto fail = [&](const char *text) {
    if (why) *why = text;
    return false;
  };
  if (data.size() < 18) return fail("shorter than a TGA header");
  const uint8_t *h = reinterpret_cast<const uint8_t *>(data.data());
  if (h[1] != 0 || h[2] != 2) return fail("not an uncompressed true-colour TGA");
  // Sizes are stored low byte first: the bytes 0x80 0x02 give 0x0280, or 640.
  const int width = h[12] | h[13] << 8, height = h[14] | h[15] << 8, bits = h[16];
  if (bits != 24 && bits != 32) return fail("neither 24 nor 32 bits per pixel");
  const int bytes = bits / 8;
  // The first header byte is the length of an ID field between header and pixels. No colour map
  // needs skipping, since the check above accepts only files without one.
  const size_t start = 18 + h[0];
  // Only too little data is an error; bytes after the pixels, such as a footer, are ignored.
  if (!width || !height || data.size() < start + (size_t)width * height * bytes) {
    return fail("fewer pixels than the header announces");
  }
  const bool topFirst = (h[17] & 0x20) != 0;
  out->width = width;
  out->height = height;
  out->rgb.assign((size_t)width * height * 3, 0);
  for (int row = 0; row < height; row++) {
    const uint8_t *src = h + start + (size_t)row * width * bytes;
    // The picture keeps its top row first. A file stored bottom row first is flipped here: with a
    // height of 480, its row 0 goes to row 479.
    uint8_t *dst = out->rgb.data() + (size_t)(topFirst ? row : height - 1 - row) * width * 3;
    for (int x = 0; x < width; x++, src += bytes, dst += 3) {
      // TGA stores blue, green, red. The fourth byte of a 32-bit pixel is stepped over and its
      // alpha dropped.
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  return true;
}

bool SaveArtifact(const Picture &p, const std::string &name) {
  const std::string dir = std::string(VUMA_BUILD_DIR) + "/artifacts";
  // The result is ignored because the folder usually exists already; if it can't be made, writing
  // the PNG fails and that is returned.
  mkdir(dir.c_str(), 0755);
  return stbi_write_png((dir + "/" + name + ".png").c_str(), p.width, p.height, 3, p.rgb.data(),
                        p.width * 3) != 0;
}

// ---------------------------------------------------------------- sound

double Audio::Rms(double from, double to) const {
  if (!rate) return 0;
  const size_t frames = samples.size() / channels;
  // Times become frame numbers clamped to the recording, so a span that reaches past either end is
  // measured over the part that exists. One with no frames left returns 0 before the division.
  const size_t a = (size_t)std::clamp(from * rate, 0.0, (double)frames);
  const size_t b = (size_t)std::clamp(to * rate, 0.0, (double)frames);
  if (b <= a) return 0;
  double sum = 0;
  for (size_t i = a * channels; i < b * channels; i++) sum += (double)samples[i] * samples[i];
  return std::sqrt(sum / ((b - a) * channels));
}

std::vector<Span> Audio::PaintedWindows(double from, double to, double length, double step) const {
  std::vector<Span> out;
  if (!rate) return out;
  const long frames = (long)replayed.size();
  // Starting at frame 1 at the earliest keeps the look at the previous frame below inside the
  // array.
  const long first = std::max(1L, (long)(from * rate)), last = std::min(frames, (long)(to * rate));
  // The advance is at least one frame, otherwise a very small step would keep the window loop from
  // ending.
  const long need = (long)(length * rate), advance = std::max(1L, (long)(step * rate));
  // Each painted stretch [start, end) holds its previous frame too.
  for (long i = first; i < last;) {
    if (replayed[i] || replayed[i - 1]) {
      i++;
      continue;
    }
    // The stretch runs to the next replayed frame or the limit. For frames 11 to 110, end is 111;
    // windows of 50 frames advancing by 25 then start at 11, 36 and 61, the last one ending
    // exactly at 111.
    long end = i;
    while (end < last && !replayed[end]) end++;
    // Half a frame in, so that the times convert back to exactly these frames.
    for (long s = i; s + need <= end; s += advance)
      out.push_back({(s + 0.5) / rate, (s + need + 0.5) / rate});
    i = end;
  }
  return out;
}

double Audio::PeakRms(double window) const {
  double best = 0;
  // Windows overlap by half, so a burst of up to half a window lies whole in at least one of them.
  // The window must be longer than 0 for the loop to advance.
  const double step = window / 2;
  for (double t = 0; t < Seconds(); t += step) best = std::max(best, Rms(t, t + window));
  return best;
}

// ------------------------------------------------------------ processes

class PrivateDisplay {
 public:
  // Xvfb picks a free display number itself and writes it once it accepts
  // clients, so scenes side by side never share one.
  std::string Start() {
    ProcessOptions opt;
    // Descriptor 1 is standard output, so the display number arrives in the output read below.
    opt.args = {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    opt.timeoutMs = 0;
    for (const char *path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
      struct stat st;
      if (stat(path, &st) != 0) continue;
      // The newline marks the number as complete; without waiting for it, only some digits might
      // be read. The output "99\n" becomes ":99".
      if (!xvfb_.Start(path, opt) || !xvfb_.WaitForOutput("\n", 30000)) return "";
      const std::string number = xvfb_.Out().substr(0, xvfb_.Out().find('\n'));
      return number.empty() ? "" : ":" + number;
    }
    return "";
  }

 private:
  ChildProcess xvfb_;
};

Scene::Scene(const std::string &name) : name_(name) {
  // A display named in the environment is used as it is. If there is none and no private one comes
  // up, display_ stays empty and Start refuses to run clients.
  const char *display = getenv("DISPLAY");
  if (display && display[0]) {
    display_ = display;
  } else {
    privateDisplay_ = std::make_unique<PrivateDisplay>();
    display_ = privateDisplay_->Start();
  }
}

Scene::~Scene() {
  // Clients are ended before the server, and all of this happens before the members are destroyed,
  // so a private display is still there while the clients shut down.
  for (auto &c : clients_) {
    if (c->Process().Running()) Quit(*c, 10000);
  }
  if (serverStarted_) server_.Quit();
  // What each process printed goes beside the pictures.
  const std::string dir = std::string(VUMA_BUILD_DIR) + "/artifacts/";
  for (auto &c : clients_)
    WriteTextFile(dir + name_ + "_" + c->Role() + ".log", c->Out() + c->Process().Err());
  if (serverStarted_) WriteTextFile(dir + name_ + "_server.log", server_.Out());
}

bool Scene::StartServer(TestServerSetup setup) {
  // The result is kept because Pump and the destructor touch the server only if it started.
  serverStarted_ = server_.Start(setup);
  return serverStarted_;
}

SceneClient &Scene::AddClient(const std::string &role) {
  // The vector holds pointers, so the returned reference stays valid when later clients make it
  // grow.
  clients_.push_back(std::make_unique<SceneClient>(role));
  SceneClient &c = *clients_.back();
  InstallClientModules(c.Install());
  InstallGameContent(c.Install());
  return c;
}

bool Scene::Start(SceneClient &client, const ClientSetup &setup) {
  if (display_.empty()) return false;
  ProcessOptions opt;
  opt.args = client.Install().PathArgs();
  const std::vector<std::string> common = {"+set", "net_port",     "0", "+set", "r_mode",  "3",
                                           "+set", "r_fullscreen", "0", "+set", "sv_pure", "0",
                                           "+set", "in_mouse",     "0", "+set", "s_khz",   "22"};
  opt.args.insert(opt.args.end(), common.begin(), common.end());
  for (const auto &c : setup.cvars) opt.args.insert(opt.args.end(), {"+set", c.first, c.second});
  opt.args.insert(opt.args.end(), setup.commands.begin(), setup.commands.end());
  opt.cwd = client.Install().Root();
  // Without this and the x11 driver below, a client on a Wayland desktop could open its window
  // there instead of on the scene's display.
  opt.unsetEnv = {"WAYLAND_DISPLAY"};
  opt.setEnv = {{"DISPLAY", display_},
                {"SDL_VIDEODRIVER", "x11"},
                {"SDL_AUDIODRIVER", "disk"},
                {"SDL_DISKAUDIOFILE", client.AudioPath()},
                {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
  // A negative delay means SDL's own default, so a value inherited from the caller's environment
  // has to be removed as well.
  if (setup.audioDelayMs >= 0) {
    opt.setEnv.push_back({"SDL_DISKAUDIODELAY", std::to_string(setup.audioDelayMs)});
  } else {
    opt.unsetEnv.push_back("SDL_DISKAUDIODELAY");
  }
  // Limits the threads of Mesa's software renderer, unless the caller's environment already sets a
  // number.
  if (!getenv("LP_NUM_THREADS")) opt.setEnv.push_back({"LP_NUM_THREADS", "2"});
  opt.setEnv.insert(opt.setEnv.end(), setup.env.begin(), setup.env.end());
  return client.Process().Start(VUMA_CLIENT_PATH, opt);
}

void Scene::Pump(int ms) {
  // Each process gets a share of the time.
  const int share = std::max(1, ms / (int)(clients_.size() + 1));
  if (serverStarted_) server_.Drain(share);
  for (auto &c : clients_) c->Process().Alive(share);
}

namespace {

// A time limit on the steady clock: a pump returns as soon as output comes,
// so counting pumps would end a wait early while a process prints a lot.
struct Deadline {
  explicit Deadline(int ms) : end(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
  bool Passed() const { return std::chrono::steady_clock::now() >= end; }
  std::chrono::steady_clock::time_point end;
};

}  // namespace

// The search starts at offset from, so a caller can pass the output length it has already seen and
// not match an older line. A client that ends stops the wait early.
bool Scene::WaitFor(SceneClient &client, const std::string &text, size_t from, int timeoutMs) {
  ChildProcess &p = client.Process();
  for (const Deadline limit(timeoutMs); !limit.Passed();) {
    if (p.Out().find(text, from) != std::string::npos) return true;
    if (!p.Running()) break;
    Pump(20);
  }
  // Looks once more, since the text may have come with the last pump or just before the process
  // ended. With a time limit of 0 this is the only search.
  return p.Out().find(text, from) != std::string::npos;
}

bool Scene::WaitForServer(const std::string &text, size_t from, int timeoutMs) {
  for (const Deadline limit(timeoutMs); !limit.Passed();) {
    if (server_.Out().find(text, from) != std::string::npos) return true;
    Pump(20);
  }
  return server_.Out().find(text, from) != std::string::npos;
}

bool Scene::Screenshot(SceneClient &client, const std::string &shot, Picture *out, size_t from,
                       int timeoutMs) {
  const std::string file = "screenshots/" + shot + ".tga";
  // This does not request the shot; the client must have been told to take it. The file is read
  // only after the client reports it written.
  if (!WaitFor(client, "Wrote " + file, from, timeoutMs)) return false;
  std::string why;
  if (!ReadTga(ReadTextFile(client.Install().HomePath(file)), out, &why)) return false;
  SaveArtifact(*out, name_ + "_" + client.Role() + "_" + shot);
  return true;
}

namespace {

// The number on the line of the sound system's report that ends in name
// ("22050 speed"), or 0.
int SoundInfoValue(const std::string &out, const std::string &name) {
  // The space before and the newline after make the name match only as the last word of a line.
  // From there the search goes back to the line's start, where atoi reads the digits and stops at
  // the space.
  const size_t at = out.find(" " + name + "\n");
  if (at == std::string::npos) return 0;
  const size_t start = out.rfind('\n', at);
  return atoi(out.c_str() + (start == std::string::npos ? 0 : start + 1));
}

// Replayed frames: runs of at least 4 that equal the frames a ring before
// (fresh sound of the scene never matches that long; its music and hum
// never stop).
std::vector<bool> ReplayedFrames(const std::vector<int16_t> &samples, int channels, int ringFrames) {
  const long frames = (long)(samples.size() / channels);
  std::vector<bool> replayed((size_t)frames, false);
  // Without a known ring size there is nothing to compare with, and no frame is marked.
  if (ringFrames <= 0) return replayed;
  // One lap in samples, not frames: 16384 stereo frames are 32768 samples, so frame 16384 is
  // compared with frame 0.
  const size_t lap = (size_t)ringFrames * channels;
  for (long i = ringFrames; i < frames;) {
    long end = i;
    while (end < frames &&
           std::memcmp(&samples[(size_t)end * channels], &samples[(size_t)end * channels - lap],
                       sizeof(int16_t) * channels) == 0)
      end++;
    if (end - i >= 4) std::fill(replayed.begin() + i, replayed.begin() + end, true);
    // After a run the search resumes at the frame that ended it; without a match it moves on by
    // one, so it always advances.
    i = end > i ? end : i + 1;
  }
  return replayed;
}

}  // namespace

Audio Scene::ReadAudio(SceneClient &client) const {
  Audio a;
  // The device the sound system reports ("22050 speed", "32768 samples"
  // over "1 stereo": one more channel).
  const std::string &out = client.Out();
  a.rate = SoundInfoValue(out, "speed");
  // Used when the client printed no report; it fits the s_khz of 22 that Start sets.
  if (!a.rate) a.rate = 22050;
  // For 32768 samples in stereo this is 32768 / 2 = 16384 frames. Without a report it is 0 / 1 =
  // 0, which turns the replay search off.
  a.ringFrames = SoundInfoValue(out, "samples") / (SoundInfoValue(out, "stereo") + 1);
  const std::string raw = ReadTextFile(client.AudioPath());
  a.samples.resize(raw.size() / 2);
  std::memcpy(a.samples.data(), raw.data(), a.samples.size() * 2);
  a.replayed = ReplayedFrames(a.samples, a.channels, a.ringFrames);
  return a;
}

bool Scene::WaitForEnd(SceneClient &client, int timeoutMs) {
  ChildProcess &p = client.Process();
  for (const Deadline limit(timeoutMs); !limit.Passed() && p.Running();) Pump(20);
  return !p.Running();
}

bool Scene::Quit(SceneClient &client, int timeoutMs) {
  ChildProcess &p = client.Process();
  // A client that has already ended gives false too, however it ended: only a shutdown asked for
  // here can count as clean.
  if (!p.Running()) return false;
  p.Signal(SIGTERM);
  // The others' output keeps flowing while this one shuts down.
  WaitForEnd(client, timeoutMs);
  // Still running: it is killed. Ended: its pipes may still hold the last
  // output, which Wait drains (with no time at all it reports a time-out).
  ProcessResult r = p.Wait(p.Running() ? 1 : 10000);
  const bool clean = r.exitCode == 0 && !r.timedOut;
  if (!clean) {
    // What the end went wrong with: a sanitizer's report goes to standard error.
    const size_t tail = r.err.size() > 4000 ? r.err.size() - 4000 : 0;
    std::fprintf(stderr, "%s: exit code %d, signal %d%s\n%s\n", client.Role().c_str(), r.exitCode, r.signal,
                 r.timedOut ? ", timed out" : "", r.err.substr(tail).c_str());
  }
  return clean;
}

}  // namespace scene
