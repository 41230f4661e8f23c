// The sound system's state: start-up and shutdown, the registration phases,
// the per-frame update, the stop and clear operations and the master fade.
#include "sound/snd_local.h"

#include "core/common.h"
#include "core/cvar.h"

#include <cstring>

// Starts, stops and drives the sound system through the shared state in snd. S_Init brings up the
// device but leaves the system muted; S_BeginRegistration lifts the mute and, when no sound is
// registered yet, builds the sample pool and the registry. From then on S_Update adds the loop
// sounds and hands over to S_UpdateChannels, which either carries out a pending clear or
// respatializes, feeds the streams and mixes. The stop, clear, update and reload calls test
// snd.started first, so they do nothing until S_Init has succeeded.
sndState_t snd;

cvar_t *s_mute, *s_volume, *s_musicVolume, *s_currentMusic, *s_separation, *s_doppler, *s_khz, *s_mixahead,
    *s_debugMusic, *s_mixPreStep, *s_show, *s_testsound, *s_defaultsound, *s_wavonly, *s_cacheGathering,
    *s_nocompressed, *s_bits, *s_channels, *s_initsound;

namespace {

void S_RegisterVariables(void) {
  s_mute = Cvar_Get("s_mute", "0", CVF_TEMP);
  s_volume = Cvar_Get("s_volume", "0.8", CVF_ARCHIVE);
  s_musicVolume = Cvar_Get("s_musicvolume", "0.25", CVF_ARCHIVE);
  s_currentMusic = Cvar_Get("s_currentMusic", "", CVF_READONLY);
  s_separation = Cvar_Get("s_separation", "0.5", CVF_ARCHIVE);
  s_doppler = Cvar_Get("s_doppler", "1", CVF_ARCHIVE);
  s_khz = Cvar_Get("s_khz", "22", CVF_ARCHIVE | CVF_LATCH);
  s_mixahead = Cvar_Get("s_mixahead", "0.2", CVF_ARCHIVE);
  s_debugMusic = Cvar_Get("s_debugMusic", "0", CVF_TEMP);
  s_mixPreStep = Cvar_Get("s_mixPreStep", "0.05", CVF_ARCHIVE);
  s_show = Cvar_Get("s_show", "0", CVF_CHEAT);
  s_testsound = Cvar_Get("s_testsound", "0", CVF_CHEAT);
  s_defaultsound = Cvar_Get("s_defaultsound", "0", CVF_ARCHIVE);
  s_wavonly = Cvar_Get("s_wavonly", "0", CVF_ARCHIVE | CVF_LATCH);
  s_cacheGathering = Cvar_Get("cl_cacheGathering", "0", 0);
  s_nocompressed = Cvar_Get("s_nocompressed", "0", CVF_INIT);
  s_bits = Cvar_Get("s_bits", "16", CVF_READONLY);
  s_channels = Cvar_Get("s_channels", "2", CVF_READONLY);
  s_initsound = Cvar_Get("s_initsound", "1", 0);
}

// The state block S_Init clears; the sfx records wait for S_BeginRegistration.
void S_ClearStateBlock(void) {
  memset(snd.sfxHash, 0, sizeof(snd.sfxHash));
  S_ClearLoops();
  // With the master fade at 0, S_EffectsVolume returns 0, so effects stay silent until a higher
  // target is set, for example by S_FadeAllSounds.
  snd.volCurrent = snd.volStart = snd.volTarget = 0;
  snd.volStartTime = snd.volEndTime = 0;
  snd.volFadeFrac = 0;
  snd.stopSounds = 0;
  snd.freeHead = snd.freeTail = nullptr;
  // A count of zero is what makes the next S_BeginRegistration rebuild the pool and registry
  // instead of returning early.
  snd.numSfx = 0;
  snd.mixedSinceClear = 0;
  snd.pendingClear = 0;
  memset(snd.entityPositions, 0, sizeof(snd.entityPositions));
  snd.queueName[0] = 0;
  snd.queueMode = 0;
  snd.oldDmaPos = 0;
  snd.buffers = 0;
  snd.lastSoundTime = 0;
  snd.lastMixTime = 0;
}

}  // namespace

int S_ClientStateAllowsSound(void) {
  int state = CL_ConnectionState();
  return state == SND_CLS_ACTIVE || state == SND_CLS_DISCONNECTED;
}

void S_Init(void) {
  Com_Print("\n------- sound initialization -------\n");
  S_RegisterVariables();
  if (!s_initsound->integer) {
    Com_Print("not initializing.\n");
    Com_Print("------------------------------------\n");
    return;
  }
  S_RegisterCommands();
  int ok = SNDDMA_Init();
  Com_Print("------------------------------------\n");
  if (!ok) return;
  S_ClearStateBlock();
  snd.started = 1;
  snd.soundtime = 0;
  snd.paintedtime = 0;
  snd.volTarget = 0;
  snd.muted = 1;
  // Must follow the setting of started, or it would return at once. Nothing has been mixed and the
  // system is muted, so it goes no further than S_StopStreamsForStart.
  S_StopAllSounds();
  S_SoundInfo_f();
  S_ChannelSetup();
}

void S_Shutdown(void) {
  if (!snd.started) return;
  SNDDMA_Shutdown();
  snd.started = 0;
  snd.muted = 1;
  S_RemoveCommands();
}

void S_BeginRegistration(void) {
  snd.muted = 0;
  if (snd.numSfx != 0) return;
  // SND_setup frees the chunk array that old records may point into, so the registry is wiped
  // straight after it and before any name is looked up.
  SND_setup();
  S_RegistryReset();
  // The registry is empty, so this takes record 0. That is the handle S_RegisterSound returns on
  // failure, and S_FreeOldestSound passes it over by searching from 1.
  sfx_t *sfx = S_FindName("***DEFAULT***");
  sfx->soundLength = s_defaultsound && s_defaultsound->integer ? 512 : 8;
  sfx->soundData = SND_AllocChunk();
  if (sfx->soundData) {
    for (int i = 0; i < sfx->soundLength; i++) {
      sfx->soundData->sndChunk[i] = s_defaultsound && s_defaultsound->integer ? (short)i : 0;
    }
  } else {
    sfx->soundLength = 0;  // a pool of no chunks has no room even for it
  }
}

void S_DisableSounds(void) {
  // Stopping comes before muting because S_UpdateChannels returns at once when muted, which would
  // leave the pending clear undone.
  S_StopAllSounds();
  snd.muted = 1;
}

void S_StopAllSounds(void) {
  if (!snd.started) return;
  S_StopStreamsForStart();
  // S_UpdateMix sets this flag before it can call back into here, so that nested call always takes
  // this branch. The pending clear then makes S_UpdateChannels return before it mixes, which ends
  // the recursion.
  if (snd.mixedSinceClear) {
    snd.mixedSinceClear = 0;
    snd.pendingClear = 3;
    S_ClearSounds(1, 1);
  }
  S_UpdateChannels();
}

void S_ClearSounds(int clearAll, int killStreams) {
  if (!snd.started) return;
  S_ClearLoops();
  if (clearAll) {
    S_ClearVoiceAmplitudes();
    S_ClearStreams(killStreams);
    S_FreePlayingChannels();
  }
  if (killStreams) {
    snd.queueName[0] = 0;
    snd.queueMode = 0;
  } else {
    S_UpdateStreamingSounds();
  }
  if (clearAll && killStreams) {
    SNDDMA_BeginPainting();
    if (dma.buffer) {
      SNDDMA_LockRing();
      // Silence is 0x80 for unsigned 8-bit samples and 0 for 16-bit ones. The size is in bytes:
      // 16384 samples of 16 bits give 32768.
      memset(dma.buffer, dma.samplebits == 8 ? 0x80 : 0, (size_t)dma.samples * dma.samplebits / 8);
      SNDDMA_UnlockRing();
    }
    SNDDMA_Submit();
    S_ChannelSetup();
  }
}

void S_ClearSoundBuffer(int killStreams) {
  if (!snd.started || !snd.mixedSinceClear) return;
  snd.mixedSinceClear = 0;
  snd.pendingClear = 3;
  S_ClearSounds(killStreams, 1);
}

void S_Update(void) {
  if (!snd.started || snd.muted) return;
  S_AddLoopSounds();
  S_UpdateChannels();
}

void S_UpdateChannels(void) {
  if (!snd.started || snd.muted) return;
  S_ClearVoiceAmplitudes();
  if (snd.pendingClear) {
    // S_StopAllSounds leaves 3 here, which is below 4, so this second clear frees the channels
    // again but keeps the stream queue and updates the streams. No mixing happens in this update.
    S_ClearSounds(1, snd.pendingClear >= 4);
    snd.pendingClear = 0;
    return;
  }
  S_RespatializeChannels();
  S_UpdateStreamingSounds();
  S_UpdateMix();
}

void S_FadeAllSounds(float targetVolume, int timeMs, int stopSoundsAtEnd) {
  // A fade that was to end in a stop is cut short by a new one, so its stop is carried out now
  // rather than lost when stopSounds is overwritten.
  if (snd.soundtime < snd.volEndTime && snd.stopSounds) S_StopAllSounds();
  snd.volStart = snd.volCurrent;
  snd.volStartTime = snd.soundtime;
  snd.volTarget = targetVolume;
  snd.stopSounds = stopSoundsAtEnd;
  // Fade times count sample frames on the soundtime clock: 2000 ms at 22050 Hz ends 44100 frames
  // from now.
  snd.volEndTime = (int)((float)dma.speed / 1000.0f * timeMs + snd.soundtime);
  if (timeMs == 0) {
    snd.volCurrent = snd.volStart = targetVolume;
    snd.volStartTime = snd.volEndTime = 0;
  }
}

int S_GetCurrentSoundTime(void) { return snd.soundtime + dma.speed; }

void S_Reload(void) {
  if (!snd.started) return;
  Com_Print("reloading sounds...\n");
  S_StopAllSounds();
  for (int i = 0; i < snd.numSfx; i++) {
    sfx_t *sfx = &snd_sfx[i];
    // While this is 0, S_FreeOldestSound skips the record, so chunks needed during the load are
    // not taken from the sound being loaded.
    sfx->inMemory = 0;
    if (!S_LoadSound(sfx)) sfx->defaultSound = 1;
    sfx->inMemory = 1;
  }
}

const sndPaintPair_t *S_PaintBuffer(void) { return snd_paintbuffer; }
int S_SoundTime(void) { return snd.soundtime; }
int S_DeviceSpeed(void) { return dma.speed; }
