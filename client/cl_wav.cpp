// Sound capture: the mixer's output after each painted block, appended to a
// 16-bit stereo WAV file whose sizes are filled in when it closes.
#include "client/client.h"
#include "interfaces/snd_api.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"

#include <cstring>

// Writes captured sound one block late. CL_StartWaveRecordingNamed opens the file with a
// provisional header, and the first CL_WriteWavePacket only stores the mixer's paint buffer. Each
// later call that finds the sound time advanced writes the stored block, cut to the frames that
// have passed, and stores the new one. The running frame count then lets CL_CloseWaveFile compute
// the sizes, so the file must still be open when it is called.
enum { WAV_HEADER_BYTES = 44, WAV_FRAME_BYTES = 4 };

static sndPaintPair_t cl_wavePaint[SND_PAINTBUFFER_PAIRS];  // the previous block
static int cl_waveFrames;

static void CL_PutLE32(byte *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (byte)(v >> (8 * i));
}
static void CL_PutLE16(byte *p, uint16_t v) {
  p[0] = (byte)v;
  p[1] = (byte)(v >> 8);
}

// Fields are written byte by byte in little-endian order, whatever the host uses. The RIFF size
// leaves out its own first 8 bytes, hence 36 more than the data. A rate of 22050 gives 88200 bytes
// per second.
void CL_WriteWaveHeader(byte *h, int rate, int dataBytes) {
  std::memcpy(h, "RIFF", 4);
  CL_PutLE32(h + 4, dataBytes ? (uint32_t)dataBytes + 36 : 0);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  CL_PutLE32(h + 16, 16);
  CL_PutLE16(h + 20, 1);
  CL_PutLE16(h + 22, 2);
  CL_PutLE32(h + 24, (uint32_t)rate);
  CL_PutLE32(h + 28, (uint32_t)rate * WAV_FRAME_BYTES);
  CL_PutLE16(h + 32, WAV_FRAME_BYTES);
  CL_PutLE16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  CL_PutLE32(h + 40, (uint32_t)dataBytes);
}

void CL_StartWaveRecordingNamed(const char *name) {
  if (clc.waverecording) {
    Com_Print("Already recording a wav file\n");
    return;
  }
  char base[MAX_QPATH], path[MAX_OSPATH];
  if (name && name[0]) {
    Xs_strncpyz(base, name, sizeof(base));
    Com_sprintf(path, sizeof(path), "wav/%s.wav", base);
  } else {
    for (int i = 0; i <= 9999; i++) {
      Com_sprintf(base, sizeof(base), "wav%04i", i);
      Com_sprintf(path, sizeof(path), "wav/%s.wav", base);
      if (!FS_FileExists(path)) break;
    }
  }
  Com_Print("recording to %s.\n", path);
  clc.wavefile = FS_FOpenFileWrite(path);
  if (!clc.wavefile) {
    Com_Print("ERROR: couldn't open %s for writing.\n", path);
    return;
  }
  byte header[WAV_HEADER_BYTES];
  CL_WriteWaveHeader(header, S_DeviceSpeed(), 0);
  FS_Write(header, sizeof(header), clc.wavefile);
  cl_waveFrames = 0;
  // -1 tells CL_WriteWavePacket that no block is stored yet.
  clc.wavetime = -1;
  clc.waverecording = 1;
  Cvar_ForceSet("cl_waverecording", "1");
  Cvar_ForceSet("cl_wavefilename", base);
  Cvar_ForceSet("cl_waveoffset", "0");
}

void CL_WavRecord_f(void) {
  if (clc.waverecording) {
    Com_Print("Already recording a wav file\n");
    return;
  }
  if (Cmd_ArgCount() > 2) {
    Com_Print("wav_record <wavname>\n");
    return;
  }
  CL_StartWaveRecordingNamed(Cmd_ArgCount() == 2 ? Cmd_Arg(1) : nullptr);
}

// Drops the 8 fraction bits, then clamps so that loud sums don't wrap: 8388608 shifts to 32768 and
// is stored as 32767.
static int16_t CL_WaveSample(int32_t v) {
  v >>= 8;
  return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

void CL_WaveFrames(const sndPaintPair_t *in, int n, int16_t *out) {
  for (int i = 0; i < n; i++) {
    out[i * 2] = CL_WaveSample(in[i].left);
    out[i * 2 + 1] = CL_WaveSample(in[i].right);
  }
}

void CL_WriteWavePacket(void) {
  if (!clc.waverecording || !clc.wavefile) return;
  const int soundTime = S_SoundTime();
  if (clc.wavetime == -1) {
    clc.wavetime = soundTime;
    std::memcpy(cl_wavePaint, S_PaintBuffer(), sizeof(cl_wavePaint));
    return;
  }
  // The frames played since the block was stored: times 1000 and 1512 give 512. When no time has
  // passed, the stored block is kept for a later call.
  int n = soundTime - clc.wavetime;
  if (n <= 0) return;
  clc.wavetime = soundTime;
  // Only one block is kept: frames past it are dropped.
  if (n > SND_PAINTBUFFER_PAIRS) n = SND_PAINTBUFFER_PAIRS;
  static int16_t out[SND_PAINTBUFFER_PAIRS * 2];
  CL_WaveFrames(cl_wavePaint, n, out);
  FS_Write(out, n * WAV_FRAME_BYTES, clc.wavefile);
  cl_waveFrames += n;
  std::memcpy(cl_wavePaint, S_PaintBuffer(), sizeof(cl_wavePaint));
  // The file position includes the header, so 512 frames after the start it reads 44 + 2048 =
  // 2092.
  Cvar_ForceSet("cl_waveoffset", va("%d", FS_FTell(clc.wavefile)));
}

// Patches the two sizes at offsets 4 and 40: 1000 frames give 4000 data bytes and a RIFF size of
// 4036. The recording flag stays set; CL_WavStopRecord_f clears it.
void CL_CloseWaveFile(void) {
  Com_Print("Stopped recording\n");
  const int dataBytes = cl_waveFrames * WAV_FRAME_BYTES;
  byte sizes[4];
  CL_PutLE32(sizes, (uint32_t)dataBytes + 36);
  FS_Seek(clc.wavefile, 4, FS_SEEK_SET);
  FS_Write(sizes, 4, clc.wavefile);
  CL_PutLE32(sizes, (uint32_t)dataBytes);
  FS_Seek(clc.wavefile, 40, FS_SEEK_SET);
  FS_Write(sizes, 4, clc.wavefile);
  FS_FCloseFile(clc.wavefile);
  clc.wavefile = 0;
}

void CL_WavStopRecord_f(void) {
  if (!clc.waverecording) {
    Com_Print("Not recording a wav file\n");
    return;
  }
  CL_CloseWaveFile();
  Cvar_ForceSet("cl_waverecording", "0");
  Cvar_ForceSet("cl_wavefilename", "");
  Cvar_ForceSet("cl_waveoffset", "0");
  clc.waverecording = 0;
}

// A memory flush or the shutdown ends a capture that runs.
void CL_StopWaveRecording(void) {
  if (clc.waverecording) CL_WavStopRecord_f();
}
