// The sound system's entry points, as the client, its game-module hosts, the
// cinematic player, the server-game calls and the platform's event pump see
// them. dedserver binds a few of them to empty replacements (dedicated/).
#pragma once

#include <cstdint>

#include "interfaces/basic_types.h"  // vector3_t, byte, sfxHandle_t

// Start flags of a one-shot sound: which playing sounds of the same entity
// and entity channel a new one replaces.
enum {
  SNDF_REPLACEABLE = 0x01,         // stopped by a new sound
  SNDF_REPLACE_ON_REQUEST = 0x02,  // stopped by a new sound with SNDF_REQUEST_REPLACE
  SNDF_REQUEST_REPLACE = 0x04,
  SNDF_REPLACE_ALL = 0x08,         // stops every sound of the entity and channel
  SNDF_PROTECTED = 0x10,           // only SNDF_REPLACE_ALL stops it; never reused
  SNDF_FULL_VOLUME = 0x20,         // no distance attenuation, no stereo pan
};

enum {
  SND_MAX_STREAMS = 12,          // 0 the background music, 1..11 streaming sounds
  SND_PAINTBUFFER_PAIRS = 4096,  // stereo pairs the mixer paints per block
  SND_LOOP_VOLUME_FULL = 0x10000,  // volume bit of S_AddLoopingSound: full volume
};

// ---- start-up, registration phases, frame

void S_Init(void);
void S_Shutdown(void);
void S_BeginRegistration(void);
void S_DisableSounds(void);
void S_StopAllSounds(void);
void S_ClearSoundBuffer(int killStreams);
void S_ClearSounds(int clearAll, int killStreams);
void S_Update(void);
void S_Reload(void);
void S_FadeAllSounds(float targetVolume, int timeMs, int stopSoundsAtEnd);
int S_GetCurrentSoundTime(void);  // sound time + device rate, in sample frames

// ---- registration

sfxHandle_t S_RegisterSound(const char *name, int compressed);
int S_GetSoundLength(sfxHandle_t handle);  // ms; -1 for a bad handle

// ---- one-shot sounds and the listener

void S_StartSound(const vector3_t origin, int entityNum, int entityChannel, sfxHandle_t sfx, int flags,
                  int volume);
void S_StartSoundChecked(const vector3_t origin, int entityNum, int entityChannel, sfxHandle_t sfx,
                         int volume);
void S_StartSoundExChecked(const vector3_t origin, int entityNum, int entityChannel, sfxHandle_t sfx,
                           int flags, int volume);
void S_StartLocalSound(sfxHandle_t sfx, int entityChannel, int volume);
void S_Respatialize(int entityNum, const vector3_t origin, const vector3_t axis[3]);
void S_UpdateEntityPosition(int entityNum, const vector3_t origin);
int S_GetVoiceAmplitude(int clientNum);  // 0..255

// ---- looping sounds, re-added every frame

void S_ClearLoopingSounds(void);
void S_AddLoopingSound(const vector3_t origin, const vector3_t velocity, int range, sfxHandle_t sfx,
                       int volume, int startTime);
void S_AddRealLoopingSound(const vector3_t origin, const vector3_t velocity, int range, sfxHandle_t sfx,
                           int volume);

// ---- streams: background music, streaming sounds, raw samples

void S_StartBackgroundTrack(const char *intro, const char *loop, int fadeInMs);
void S_StopBackgroundTrack(void);
float S_StartStreamingSound(const char *intro, const char *loop, int entityNum, int channel,
                            int attenuation);
void S_StopStreamingSound(int entityNum);
void S_FadeStreamingSound(float targetVolume, int timeMs, int stream);
void S_RawSamples(int samples, int rate, int width, int channels, const byte *data, float leftVolume,
                  float rightVolume, int stream);
// The cinematic player starts its audio at once by moving stream 0's raw end
// to the current sound time.
void S_SetRawEnd(int stream, int soundTime);

// ---- what the client's wav capture reads after each painted block

struct sndPaintPair_t {
  int32_t left;
  int32_t right;
};
const sndPaintPair_t *S_PaintBuffer(void);  // SND_PAINTBUFFER_PAIRS pairs, 24.8 fixed point
int S_SoundTime(void);                      // sample frames the device has played
int S_DeviceSpeed(void);                    // sample frames per second; 0 without a device

// ---- the audio device

// 1 resumes the output, 0 silences it while the device keeps running.
void SNDDMA_Activate(int active);

// ---- what the sound system asks of the client

enum {
  SND_CLS_DISCONNECTED = 1,  // the client's connection states the sound system tests
  SND_CLS_ACTIVE = 8,
};
int CL_ConnectionState(void);  // the client's connection state
int CL_FrameCount(void);       // incremented once per client frame
void CL_WriteWavePacket(void); // after every painted block: the wav capture
