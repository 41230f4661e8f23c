// The SDL audio device: opened in pull mode, its callback drains the ring
// that the mixer fills on the main thread.
#include "sound/snd_local.h"

#include "core/common.h"
#include "core/cvar.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <cstdlib>

soundDevice_t dma;

namespace {

struct dmaState_t {
  bool open;
  std::atomic<bool> silenced;
  SDL_AudioDeviceID device;
  int ringBytes;
  std::atomic<int> readPos;  // bytes; written by the audio thread
  byte *ring;  // no static destructor: a program that exits with the device open still owns it
};
dmaState_t dmaState;

// Device buffer length in frames: the smallest power of two >= 2 and >= speed / 25.
int SNDDMA_BufferFrames(int speed) {
  int want = speed * 40 / 1000;
  int b = 2;
  while (b < want) b <<= 1;
  return b;
}

// Runs on SDL's audio thread with the device lock held.
void SNDDMA_AudioCallback(void *, Uint8 *out, int len) {
  int size = dmaState.ringBytes;
  if (size <= 0) {
    memset(out, 0, len);
    return;
  }
  int pos = dmaState.readPos.load(std::memory_order_relaxed);
  if (dmaState.silenced.load(std::memory_order_relaxed)) {
    memset(out, 0, len);
    dmaState.readPos.store((int)(((int64_t)pos + len) % size), std::memory_order_relaxed);
    return;
  }
  int done = 0;
  while (done < len) {  // the second pass copies from the start of the ring
    int n = len - done < size - pos ? len - done : size - pos;
    memcpy(out + done, dmaState.ring + pos, n);
    done += n;
    pos = (pos + n) % size;
  }
  dmaState.readPos.store(pos, std::memory_order_relaxed);
}

int SNDDMA_Rate(void) {
  switch (s_khz->integer) {
    case 11: return 11025;
    case 22: return 22050;
    case 44: return 44100;
    case 48: return 48000;
    default:
      Com_Print("^3...unsupported value of sampling rate: s_khz = %d\n", s_khz->integer);
      Com_Print("^3...set default sampling rate to %d Hz\n", 22050);
      return 22050;
  }
}

}  // namespace

int SNDDMA_Init(void) {
  if (dmaState.open) SNDDMA_Shutdown();
  Com_Print("Initialize audio\n");
  dmaState.readPos = 0;
  Com_Print("...initialize SDL audio subsystem\n");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Com_Print("^1...failed\n");
    return 0;
  }
  int rate = SNDDMA_Rate();
  int frames = SNDDMA_BufferFrames(rate);
  SDL_AudioSpec want, have;
  SDL_zero(want);
  SDL_zero(have);
  want.freq = rate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = (Uint16)(frames / 4);
  want.callback = SNDDMA_AudioCallback;
  Com_Print("...open audio device\n");
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) {
    Com_Print("^1...failed\n");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  bool mismatch = false;
  if (have.freq != want.freq) {
    Com_Print("^1...sampling rate mismatch: %d\n", have.freq);
    mismatch = true;
  }
  if (have.format != want.format) {
    Com_Print("^1...format mismatch: %d\n", (int)have.format);
    mismatch = true;
  }
  if (have.channels != want.channels) {
    Com_Print("^1...channel count mismatch: %d\n", (int)have.channels);
    mismatch = true;
  }
  if (have.samples != want.samples) {
    Com_Print("^1...sample count mismatch: %d\n", (int)have.samples);
    mismatch = true;
  }
  if (mismatch) {
    SDL_CloseAudioDevice(dev);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  int ringBytes = frames * 8 > 65536 ? frames * 8 : 65536;
  free(dmaState.ring);
  dmaState.ring = (byte *)calloc(ringBytes, 1);
  if (!dmaState.ring) Com_RaiseError(ERRK_FATAL, "SNDDMA_Init: out of memory");
  dmaState.ringBytes = ringBytes;
  dmaState.device = dev;
  dmaState.silenced = false;
  dmaState.open = true;
  dma.channels = 2;
  dma.samplebits = 16;
  dma.samples = ringBytes / 2;
  dma.speed = rate;
  dma.submission_chunk = 1;
  dma.buffer = nullptr;
  SDL_PauseAudioDevice(dev, 0);
  return 1;
}

void SNDDMA_Shutdown(void) {
  if (!dmaState.open) return;
  Com_DevPrint("Shutting down SDL audio system\n");
  dmaState.open = false;
  SDL_PauseAudioDevice(dmaState.device, 1);
  SDL_CloseAudioDevice(dmaState.device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  dmaState.device = 0;
  dmaState.ringBytes = 0;
  free(dmaState.ring);
  dmaState.ring = nullptr;
  dma.buffer = nullptr;
}

int SNDDMA_GetDMAPos(void) {
  if (!dmaState.open) return 0;
  return dmaState.readPos.load(std::memory_order_relaxed) / dma.channels;
}

void SNDDMA_BeginPainting(void) {
  if (dmaState.open) dma.buffer = dmaState.ring;
}

void SNDDMA_Submit(void) { dma.buffer = nullptr; }

// The ring is written only under the device lock, so the callback never
// copies a half-written stretch.
void SNDDMA_LockRing(void) {
  if (dmaState.open) SDL_LockAudioDevice(dmaState.device);
}

void SNDDMA_UnlockRing(void) {
  if (dmaState.open) SDL_UnlockAudioDevice(dmaState.device);
}

void SNDDMA_Activate(int active) { dmaState.silenced.store(active == 0, std::memory_order_relaxed); }

int SNDDMA_IsSilenced(void) { return dmaState.silenced.load(std::memory_order_relaxed) ? 1 : 0; }
