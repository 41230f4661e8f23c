// The sound system's own records and the functions its files share.
#pragma once

#include "interfaces/basic_types.h"
#include "interfaces/snd_api.h"

struct cvar_t;

enum {
  SND_MAX_SFX = 4096,
  SND_SFX_HASH = 128,
  SND_MAX_CHANNELS = 96,
  SND_MAX_LOOPSOUNDS = 1024,
  SND_MAX_LOOP_CHANNELS = 96,
  SND_MAX_ENTITIES = 1024,
  SND_CHUNK_BYTES = 2048,
  SND_CHUNK_SAMPLES = 1024,   // 16-bit samples in a chunk
  SND_ADPCM_SAMPLES = 4096,   // 4-bit codes in a chunk
  SND_CHUNKS_PER_MEG = 512,
  SND_DECODE_SAMPLES = 4096,  // the shared decode buffer
  SND_RAW_SAMPLES = 16384,    // pairs in each stream's raw ring
  SND_STREAM_READ_BYTES = 30000,
  SND_START_PENDING = 0x7fffffff,
  SND_DEFAULT_RANGE = 1250,
  SND_VOICE_CHANNEL = 3,      // entity channel of speech
  SND_LOCAL_CHANNEL = 6,      // entity channel of the play command
  SND_PROTECTED_CHANNEL = 7,  // never stolen
  SND_WAV_BUFFER_BYTES = 30000,
};

// Sample kinds of a sound's chunks.
enum { SND_KIND_16BIT = 0, SND_KIND_ADPCM = 1, SND_KIND_DAUB4 = 2, SND_KIND_MULAW = 3 };

struct sndChunk_t {
  short sndChunk[SND_CHUNK_SAMPLES];  // 2048 bytes: samples or codes
  sndChunk_t *next;
  int32_t sampleCount;     // wavelet chunks only
  int16_t predictedSample; // ADPCM coder state
  int8_t stepIndex;
};

static_assert(sizeof(sndChunk_t) == 2064, "sndChunk_t: the pool is counted in 2064-byte chunks");

struct sfx_t {
  sndChunk_t *soundData;
  int defaultSound;
  int inMemory;
  int soundCompressed;
  int soundCompressionMethod;  // sample kind
  int soundLength;             // samples at the device rate
  char soundName[MAX_QPATH];
  int lastTimeUsed;
  sfx_t *next;
};

struct channel_t {
  channel_t *next;
  int allocTime;
  int startSample;
  int entnum;
  int entchannel;
  int leftvol, rightvol;
  int master_vol;
  float dopplerScale, oldDopplerScale;
  vector3_t origin;
  int fixed_origin;
  sfx_t *thesfx;
  int doppler;
  int flags;
  int ready;
};

struct loopSound_t {
  vector3_t origin;
  vector3_t velocity;
  sfx_t *sfx;
  int mergeFrame;
  int active;
  int doppler;
  float dopplerScale;
  float oldDopplerScale;
  int framenum;
  float range;
  int vol;
  int startOffset;
};

struct streamingSound_t {
  fileHandle_t file;
  int format, rate, width, channels, samples, samplesLeft;
  char name[MAX_QPATH];
  char loopName[MAX_QPATH];
  int looped;
  int entnum;
  int channel;
  int attenuation;
  int kill;  // 0 none, 1 close at the next update, 2 cleared
  int fadeStart, fadeEnd;
  float fadeStartVol, fadeTargetVol;
  int fileLength;  // bytes, for the header read at a loop restart
};

struct wavInfo_t {
  int format, rate, width, channels, samples, dataofs;
};

struct soundDevice_t {
  int channels;
  int samples;  // ring length in 16-bit values
  int submission_chunk;
  int samplebits;
  int speed;
  byte *buffer;  // the ring while painting, else null
};

// The sound system's state (one per process).
struct sndState_t {
  int started;
  int muted;
  int mixedSinceClear;
  int pendingClear;
  int soundtime;
  int paintedtime;
  // master fade
  float volCurrent, volStart, volTarget;
  int volStartTime, volEndTime;
  float volFadeFrac;
  int stopSounds;
  // listener
  int listenerNumber;
  vector3_t listenerOrigin;
  vector3_t listenerAxis[3];
  vector3_t entityPositions[SND_MAX_ENTITIES];
  // channels
  channel_t channels[SND_MAX_CHANNELS];
  channel_t *freeHead, *freeTail;
  // loops
  loopSound_t loopSounds[SND_MAX_LOOPSOUNDS];
  int numLoopSounds;
  int loopFrame;
  channel_t loopChannels[SND_MAX_LOOP_CHANNELS];
  int numLoopChannels;
  // streams
  streamingSound_t streams[SND_MAX_STREAMS];
  sndPaintPair_t rawSamples[SND_MAX_STREAMS][SND_RAW_SAMPLES];
  int rawEnd[SND_MAX_STREAMS];
  int rawLeftVol[SND_MAX_STREAMS], rawRightVol[SND_MAX_STREAMS];
  int numStreams;
  char queueName[MAX_QPATH];
  int queueMode;
  // mixer
  int oldDmaPos;
  int buffers;
  int lastSoundTime;
  float lastMixTime;
  int64_t paintReserved;  // largest contributions of the block's sources so far
  int paintExact;         // 1 while paintReserved fits in 32 bits: adds need no saturation
  byte voiceAmplitudes[MAX_CLIENTS];
  // registry
  sfx_t *sfxHash[SND_SFX_HASH];
  int numSfx;
};

extern sndState_t snd;
extern soundDevice_t dma;
extern sfx_t snd_sfx[SND_MAX_SFX];
extern sndPaintPair_t snd_paintbuffer[SND_PAINTBUFFER_PAIRS];

// Console variables of the sound system (registered by S_Init).
extern cvar_t *s_mute, *s_volume, *s_musicVolume, *s_currentMusic, *s_separation, *s_doppler, *s_khz,
    *s_mixahead, *s_debugMusic, *s_mixPreStep, *s_show, *s_testsound, *s_defaultsound, *s_wavonly,
    *s_cacheGathering, *s_nocompressed, *s_bits, *s_channels, *s_initsound;

// snd_main.cpp
void S_UpdateChannels(void);
int S_ClientStateAllowsSound(void);  // active or disconnected

// snd_cmds.cpp
void S_RegisterCommands(void);
void S_RemoveCommands(void);
void S_Play_f(void);
void S_SoundInfo_f(void);

// snd_mem.cpp: the chunk pool
void SND_setup(void);
sndChunk_t *SND_AllocChunk(void);  // null when nothing is left to evict
// A new chunk linked after last (or as the sound's first); null, with the
// sound's chunks freed and its length 0, when the pool has no room.
sndChunk_t *SND_AppendChunk(sfx_t *sfx, sndChunk_t *last);
void SND_FreeChunk(sndChunk_t *chunk);
void SND_FreeSoundChunks(sfx_t *sfx);
int SND_TotalChunks(void);
// 1 when the whole pool can hold samples at perChunk a chunk; else 0 with a
// warning and the sound's length 0, before anything is evicted for it.
int SND_PoolHolds(sfx_t *sfx, int64_t samples, int perChunk);
int S_FreeOldestSound(void);  // 1 when a sound was evicted
void S_DisplayFreeMemory(void);
short *SND_DecodeBuffer(void);
void SND_ClearDecodeCache(void);
int SND_DecodeCached(const sfx_t *sfx, int chunk);  // 1 when the buffer holds that chunk
void SND_SetDecodeCache(const sfx_t *sfx, int chunk);

// snd_registry.cpp
sfx_t *S_FindName(const char *name);
void S_LoadSoundData(sfx_t *sfx);
int S_LoadSound(sfx_t *sfx);
int S_ResampleSound(sfx_t *sfx, int rate, int width, const byte *data);
void S_SoundList_f(void);
void S_RegistryReset(void);

// snd_wav.cpp
wavInfo_t S_GetWavInfo(const char *name, const byte *data, int length);
// Reads chunk headers from the file's position, skipping other chunks, up to
// the identifier: its length made even, 0 when the file ends first.
int S_FindWavChunk(fileHandle_t f, const char *id);
// Reads the fixed header of a streamed file; 0 with its message printed on failure.
int S_ReadStreamHeader(streamingSound_t *ss, fileHandle_t f, int fileLength);
const char *S_WavFormatName(int tag);

// snd_channels.cpp
void S_ChannelSetup(void);
void S_ChannelFree(channel_t *ch);
void S_Spatialize(const vector3_t origin, int master_vol, int *left_vol, int *right_vol, float range,
                  int noAttenuation);
void S_RespatializeChannels(void);
int S_ScanChannelStarts(void);
void S_FreePlayingChannels(void);
const float *S_EntityPosition(int entnum);  // null outside the table

// snd_loop.cpp
void S_AddLoopSounds(void);
void S_ClearLoops(void);

// snd_stream.cpp
void S_UpdateStreamingSounds(void);
void S_ClearStreams(int killStreams);
void S_StopStreamsForStart(void);
void S_StopEntityStream(int entnum, int entchannel);
void S_Music_f(void);
void S_QueueMusic_f(void);
void S_StreamingSound_f(void);

// snd_mix.cpp
void S_UpdateMix(void);
void S_PaintChannels(int endtime);
void S_TransferPaintBuffer(int endtime);
void S_PaintChannelFrom16(channel_t *ch, const sfx_t *sc, int count, int sampleOffset, int bufferOffset);
int S_EffectsVolume(void);
void S_PaintAdd(sndPaintPair_t *p, int64_t left, int64_t right);
// Adds count 16-bit samples at the volumes lv, rv (side volume x effects).
void S_PaintSamples(sndPaintPair_t *out, const short *samples, int count, int64_t lv, int64_t rv);
int S_VoiceAmplitudeFrom16(const sfx_t *sc, int sampleOffset, int count, int entnum);
void S_ClearVoiceAmplitudes(void);

// snd_adpcm.cpp: the 4-bit coder of kind 1
// Encodes the sound's soundLength samples into chunks of 4096 codes; 0 (and
// no chunks) when the pool cannot hold them.
int S_AdpcmEncodeSound(sfx_t *sfx, const short *samples);
void S_AdpcmDecodeChunk(const sndChunk_t *chunk, short *out);  // all 4096 samples

// snd_kinds.cpp
void S_PaintChannelFromADPCM(channel_t *ch, const sfx_t *sc, int count, int sampleOffset, int bufferOffset);
void S_PaintChannelFromWavelet(channel_t *ch, const sfx_t *sc, int count, int sampleOffset, int bufferOffset);
void S_PaintChannelFromMuLaw(channel_t *ch, const sfx_t *sc, int count, int sampleOffset, int bufferOffset);
int S_VoiceAmplitudeFromADPCM(const sfx_t *sc, int sampleOffset, int count, int entnum);
int S_VoiceAmplitudeFromWavelet(const sfx_t *sc, int sampleOffset, int count, int entnum);
int S_VoiceAmplitudeFromMuLaw(const sfx_t *sc, int sampleOffset, int count, int entnum);
void S_DecodeWaveletChunk(const sndChunk_t *chunk, short *out);
void S_WaveletInverse(float *a, int n);
extern short snd_mulawTable[256];

// snd_dma.cpp: the SDL audio device
int SNDDMA_Init(void);
void SNDDMA_Shutdown(void);
int SNDDMA_GetDMAPos(void);
void SNDDMA_BeginPainting(void);
void SNDDMA_Submit(void);
void SNDDMA_LockRing(void);    // the device lock, held while the ring is written
void SNDDMA_UnlockRing(void);
int SNDDMA_IsSilenced(void);
