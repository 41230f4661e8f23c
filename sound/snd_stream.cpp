// Streams: background music (stream 0) and streaming sounds (1..11) read
// from WAV files piece by piece into raw rings, and raw samples from outside.
#include "sound/snd_local.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"

#include <cstring>

namespace {

// Raw volume factor (x 256) of a float volume; a wild value cannot overflow.
int S_RawVolume(float v) {
  // The negated test also catches NaN, which fails every comparison, so it gives 0 here and never
  // reaches the conversion to int.
  if (!(v > 0.0f)) return 0;
  // The cap is applied before the conversion, so the result stays within 0 to 65536; a volume of
  // 0.5 gives 128.
  return v > 256.0f ? 256 * 256 : (int)(v * 256);
}

// A null source is copied as an empty string, so callers may pass an absent loop name straight
// through.
void S_CopyName(char *dest, const char *src, int limit) {
  Xs_strncpyz(dest, src ? src : "", limit);
}

// ".wav" is added to a name without an extension.
void S_StreamName(char *dest, const char *src) {
  // The cut to 60 leaves space for the suffix. An empty name becomes ".wav", which is why the
  // start functions test their own copy of the intro for emptiness and not the stream's name.
  S_CopyName(dest, src, 60);
  if (!strchr(dest, '.')) Xs_strcat(dest, MAX_QPATH, ".wav");
}

// Opens the stream's file and reads its header; 0 with its message on failure.
int S_OpenStream(streamingSound_t *ss, fileHandle_t *out) {
  fileHandle_t f = 0;
  int length = FS_FOpenFileRead(ss->name, &f, 1);
  // Failure is told by a zero handle; the length is not tested.
  if (!f) {
    Com_Print("Couldn't open streaming sound file %s\n", ss->name);
    return 0;
  }
  // Reading the header also sets samplesLeft and leaves the file at the first sample, so the feed
  // can read on from there.
  if (!S_ReadStreamHeader(ss, f, length)) {
    // The file is closed here because the caller gets no handle on failure; out is written only on
    // success, and storing it in ss->file is the caller's task.
    FS_FCloseFile(f);
    return 0;
  }
  ss->fileLength = length;
  *out = f;
  return 1;
}

// A zero handle marks a slot as free, so the handle is cleared with the close and a second call
// does nothing. The count in snd.numStreams is left to the caller.
void S_CloseStreamFile(streamingSound_t *ss) {
  if (ss->file) FS_FCloseFile(ss->file);
  ss->file = 0;
}

int S_StreamIndexValid(int stream) { return stream >= 0 && stream < SND_MAX_STREAMS; }

// Gives the fade factor at the present soundtime; a fadeStart of 0 means no fade and full volume.
// In between it is linear: a fade from 1 to 0 over 1000 to 3000 gives 0.75 at 1500.
float S_StreamFadeVolume(streamingSound_t *ss) {
  if (!ss->fadeStart) return 1.0f;
  if (ss->fadeEnd > snd.soundtime) {
    float f = (float)(snd.soundtime - ss->fadeStart) / (float)(ss->fadeEnd - ss->fadeStart);
    return (1.0f - f) * ss->fadeStartVol + f * ss->fadeTargetVol;
  }
  // A finished fade to silence ends the stream; the file is closed by the next
  // S_UpdateStreamingSounds.
  if (ss->fadeTargetVol <= 0.0f) ss->kill = 1;
  return ss->fadeTargetVol;
}

// End of a stream's data: queue, loop, rewind or stop.
void S_StreamEnded(int i) {
  streamingSound_t *ss = &snd.streams[i];
  // With music queued, the slot is only emptied here. S_UpdateStreamingSounds starts the queued
  // track when it finds stream 0 without a file, and this branch comes first so that a queue wins
  // over the loop.
  if (i == 0 && snd.queueMode != 0) {
    S_CloseStreamFile(ss);
    snd.numStreams--;
    snd.rawEnd[0] = 0;
    return;
  }
  if (i != 0 && ss->loopName[0] && !ss->looped) {
    // A streaming sound goes on with its own loop file, on its own slot.
    S_CloseStreamFile(ss);
    S_StreamName(ss->name, ss->loopName);
    fileHandle_t f;
    if (S_OpenStream(ss, &f)) {
      ss->file = f;
      // From now on the end of the data leads to the rewind below, not to another opening of the
      // loop file.
      ss->looped = 1;
    } else {
      // The file is already closed, so the kill branch of the update would pass this slot by; the
      // count has to drop here.
      snd.numStreams--;
    }
    return;
  }
  if (ss->loopName[0] && !ss->looped) {
    char loop[MAX_QPATH];
    S_CopyName(loop, ss->loopName, sizeof(loop));
    S_StartBackgroundTrack(loop, loop, 0);
    // Set after the call, since S_StartBackgroundTrack clears looped for a new track.
    ss->looped = 1;
    return;
  }
  if (ss->loopName[0]) {
    // The loop file itself has ended. Reading the header again from the start skips to the samples
    // and refills samplesLeft.
    FS_Seek(ss->file, 0, FS_SEEK_SET);
    if (!S_ReadStreamHeader(ss, ss->file, ss->fileLength)) {
      ss->kill = 1;
      return;
    }
    if (s_debugMusic->integer) Com_Print("MUSIC: looping current track\n");
    return;
  }
  ss->kill = 1;
  if (i == 0) {
    Cvar_ForceSet("s_currentMusic", "");
    if (s_debugMusic->integer) Com_Print("MUSIC: Ending current track-> no loop\n");
  }
}

// Reads pieces of the file until the ring is filled SND_RAW_SAMPLES ahead of soundtime, the data
// ends or a read fails. Needs an open file, a valid header and a positive dma.speed, which divides
// below.
void S_FeedStream(int i) {
  streamingSound_t *ss = &snd.streams[i];
  // One buffer serves every stream; S_RawSamples converts each piece into the ring before the next
  // read overwrites it.
  static byte buffer[SND_STREAM_READ_BYTES];
  if (snd.rawEnd[i] < snd.soundtime) snd.rawEnd[i] = snd.soundtime;
  while (snd.rawEnd[i] < snd.soundtime + SND_RAW_SAMPLES) {
    // Converts the free room from output samples to file samples, in 64 bits so the product cannot
    // overflow. With a 22050 Hz file and 44100 Hz output, room for 4000 needs 2000 from the file.
    int64_t wanted = (int64_t)(snd.soundtime - snd.rawEnd[i] + SND_RAW_SAMPLES) * ss->rate / dma.speed;
    // Room for one output sample at half rate rounds down to 0 file samples; without this return
    // the loop would never advance.
    if (wanted <= 0) return;
    int frame = ss->width * ss->channels;
    int count = ss->samplesLeft < wanted ? ss->samplesLeft : (int)wanted;
    int bytes = count * frame;
    if (bytes > SND_STREAM_READ_BYTES) {
      bytes = SND_STREAM_READ_BYTES;
      // Count is rounded down to whole frames, so a read never splits a left and right pair and
      // the file position stays in step with samplesLeft.
      count = SND_STREAM_READ_BYTES / frame;
      bytes = count * frame;
    }
    if (FS_Read(buffer, bytes, ss->file) != bytes) {
      Com_DevPrint("StreamedRead failure on stream sound\n");
      ss->kill = 1;
      return;
    }
    float volume = S_StreamFadeVolume(ss) * snd.volCurrent;
    // Muting silences the samples but still reads them, so the stream keeps its place in time.
    if (s_mute->integer) volume = 0;
    float left, right;
    if (i == 0) {
      left = right = volume * s_musicVolume->value;
    } else if (ss->entnum >= 0 && ss->attenuation && S_EntityPosition(ss->entnum)) {
      int l, r;
      // The s_volume value goes in here on a scale of 255, so lf and rf are divided by 255 and not
      // multiplied by s_volume again, as the plain branch does.
      S_Spatialize(S_EntityPosition(ss->entnum), (int)(s_volume->value * 255), &l, &r, SND_DEFAULT_RANGE, 0);
      float lf = l / 255.0f, rf = r / 255.0f;
      left = (lf < 1.0f ? lf : 1.0f) * volume;
      right = (rf < 1.0f ? rf : 1.0f) * volume;
    } else {
      left = right = volume * s_volume->value;
    }
    // This call moves snd.rawEnd[i] forward, which is what brings the loop to its end.
    S_RawSamples(count, ss->rate, ss->width, ss->channels, buffer, left, right, i);
    ss->samplesLeft -= count;
    if (ss->samplesLeft == 0) {
      S_StreamEnded(i);
      // S_StreamEnded may have closed or replaced the file, so feeding resumes with the next
      // update at the earliest.
      return;
    }
  }
}

}  // namespace

// Resamples by repeating or dropping input samples and appends the result at the stream's raw end.
// Samples counts frames: a stereo pair is one.
void S_RawSamples(int samples, int rate, int width, int channels, const byte *data, float leftVolume,
                  float rightVolume, int stream) {
  if (!snd.started || snd.muted) return;
  if (!S_StreamIndexValid(stream) || !data || samples <= 0 || rate <= 0 || dma.speed <= 0) return;
  // Volumes are kept beside the ring, one pair for each stream, and are not multiplied into the
  // samples.
  snd.rawLeftVol[stream] = S_RawVolume(leftVolume);
  snd.rawRightVol[stream] = S_RawVolume(rightVolume);
  int &rawEnd = snd.rawEnd[stream];
  if (rawEnd < snd.soundtime) {
    Com_DevPrint("S_RawSamples: resetting minimum: %i < %i (%i)\n", rawEnd, snd.soundtime, snd.soundtime - rawEnd);
    rawEnd = snd.soundtime;
  }
  sndPaintPair_t *ring = snd.rawSamples[stream];
  // At 22050 Hz in and 44100 Hz out the step is 0.5, so k = 0, 1, 2, 3 takes input samples 0, 0,
  // 1, 1 and 100 samples fill 200 ring places.
  float scale = (float)rate / (float)dma.speed;
  // The mask works only while SND_RAW_SAMPLES is a power of two. The raw end itself keeps growing;
  // only the index into the ring wraps.
  const int mask = SND_RAW_SAMPLES - 1;
  for (int64_t k = 0;; k++) {
    int64_t src = (int64_t)(k * scale);
    if (src >= samples) break;
    sndPaintPair_t &dst = ring[rawEnd & mask];
    if (channels == 2 && width == 2) {
      const int16_t *s = (const int16_t *)data;
      // Both widths reach the same range: -32768 * 256 and, for 8-bit data, (0 - 128) * 65536 are
      // each -8388608.
      dst.left = s[src * 2] * 256;
      dst.right = s[src * 2 + 1] * 256;
    } else if (channels == 2 && width == 1) {  // 8-bit WAV data is unsigned, as in mono
      dst.left = (data[src * 2] - 128) * 65536;
      dst.right = (data[src * 2 + 1] - 128) * 65536;
    } else if (channels == 1 && width == 2) {
      const int16_t *s = (const int16_t *)data;
      dst.left = dst.right = s[src] * 256;
    } else if (channels == 1 && width == 1) {
      dst.left = dst.right = (data[src] - 128) * 65536;
    } else {
      // An unknown layout stops before the raw end moves, so nothing is added.
      break;
    }
    rawEnd++;
  }
  if (rawEnd > snd.soundtime + SND_RAW_SAMPLES) {
    Com_DevPrint("S_RawSamples: overflowed %i > %i (%i)\n", rawEnd, snd.soundtime + SND_RAW_SAMPLES,
                 rawEnd - (snd.soundtime + SND_RAW_SAMPLES));
  }
}

void S_SetRawEnd(int stream, int soundTime) {
  if (S_StreamIndexValid(stream)) snd.rawEnd[stream] = soundTime;
}

void S_StartBackgroundTrack(const char *intro, const char *loop, int fadeInMs) {
  streamingSound_t *ss = &snd.streams[0];
  // A negative time is a queue command: -1 plays the intro once, -2 makes it the new loop. An
  // empty intro clears the queue and also the loop name, so the current track is not repeated.
  if (fadeInMs < 0) {
    if (intro && intro[0]) {
      S_CopyName(snd.queueName, intro, sizeof(snd.queueName));
      snd.queueMode = fadeInMs;
      if (fadeInMs == -2) Cvar_ForceSet("s_currentMusic", intro);
      // Queueing is handled before the test of snd.started, hence the null test that the later
      // debug print does without.
      if (s_debugMusic && s_debugMusic->integer) {
        if (fadeInMs == -1) Com_Print("MUSIC: StartBgTrack: queueing '%s' for play once\n", intro);
        if (fadeInMs == -2) Com_Print("MUSIC: StartBgTrack: queueing '%s' as new loop\n", intro);
      }
    } else {
      snd.queueName[0] = 0;
      snd.queueMode = 0;
      ss->loopName[0] = 0;
      if (s_debugMusic && s_debugMusic->integer) Com_Print("S_StartBgTrack(): queue cleared\n");
    }
    return;
  }
  if (!snd.started) return;
  if (!intro) intro = "";
  char nextLoop[MAX_QPATH];
  // Without a loop name the intro loops itself. The local copy is needed because loop may point
  // into the stream that is overwritten below.
  S_CopyName(nextLoop, loop && loop[0] ? loop : intro, sizeof(nextLoop));
  char introName[MAX_QPATH];
  S_CopyName(introName, intro, sizeof(introName));  // intro may be this stream's own name
  Cvar_ForceSet("s_currentMusic", "");
  // Keeps the loop already set, so it must be read before loopName is written: with "a" looping,
  // starting "b" this way plays "b" once and then "a".
  if (loop && !Xs_stricmp(loop, "onetimeonly")) S_CopyName(nextLoop, ss->loopName, sizeof(nextLoop));
  S_CopyName(ss->loopName, nextLoop, 60);
  S_StreamName(ss->name, introName);
  S_CloseStreamFile(ss);
  if (!introName[0]) {
    Com_DevPrint("Fail to start: %s\n", ss->name);
    return;
  }
  ss->channel = 0;
  ss->entnum = -1;
  ss->attenuation = 0;
  fileHandle_t f;
  if (!S_OpenStream(ss, &f)) return;
  if (ss->channels != 2 || ss->rate != 22050) Com_Print("WARNING: music file %s is not 22k stereo\n", ss->name);
  if (s_debugMusic->integer) {
    Com_Print("MUSIC: StartBgTrack:\n   playing %s\n   looping %s %d\n", introName, nextLoop, fadeInMs);
  }
  // The cvar names the loop, not the intro. It was emptied above, so a failed start leaves it
  // empty.
  Cvar_ForceSet("s_currentMusic", nextLoop);
  // Drops the fade of the previous track; a zero fadeStart means full volume.
  ss->fadeStart = ss->fadeEnd = 0;
  ss->fadeStartVol = ss->fadeTargetVol = 0;
  if (fadeInMs > 0) {
    ss->fadeStart = snd.soundtime;
    ss->fadeTargetVol = 1;
    ss->fadeEnd = (int)((float)ss->rate / 1000.0f * fadeInMs + snd.soundtime);
  }
  snd.numStreams++;
  ss->file = f;
  ss->looped = 0;
  ss->kill = 0;
  Com_DevPrint("S_StartBackgroundTrack - Success\n");
}

void S_StopBackgroundTrack(void) {
  // Only flags the stream; the next S_UpdateStreamingSounds closes the file and lowers the count.
  if (snd.streams[0].file) snd.streams[0].kill = 1;
}

// Returns the intro's length in milliseconds, without the loop, or 0 when nothing was started.
float S_StartStreamingSound(const char *intro, const char *loop, int entityNum, int channel, int attenuation) {
  if (!snd.started || snd.muted || CL_ConnectionState() != SND_CLS_ACTIVE) return 0;
  if (!intro || !intro[0]) intro = loop && loop[0] ? loop : "";
  Com_DevPrint("S_StartStreamingSound( %s, %s, %i, %i, %i )\n", intro, loop ? loop : "", entityNum, channel,
               attenuation);
  streamingSound_t *ss = nullptr;
  if (entityNum >= 0) {
    for (int i = 1; i < SND_MAX_STREAMS; i++) {
      streamingSound_t *s = &snd.streams[i];
      // An entity's sound replaces its own stream on the same channel. Channel 0 never matches, so
      // sounds there take separate slots.
      if (s->file && channel != 0 && s->entnum >= 0 && s->channel == channel && s->entnum == entityNum) {
        s->kill = 1;
        ss = s;
        break;
      }
    }
  }
  if (!ss) {
    // The search begins at 1 because slot 0 belongs to the music.
    for (int i = 1; i < SND_MAX_STREAMS; i++) {
      if (!snd.streams[i].file) {
        ss = &snd.streams[i];
        break;
      }
    }
  }
  if (!ss) {
    if (!s_mute->integer) Com_Print("S_StartStreamingSound: No free streaming tracks\n");
    return 0;
  }
  char introName[MAX_QPATH];
  S_CopyName(introName, intro, sizeof(introName));
  S_CopyName(ss->loopName, loop, 60);
  S_StreamName(ss->name, introName);
  S_CloseStreamFile(ss);
  if (!introName[0]) return 0;
  fileHandle_t f;
  if (!S_OpenStream(ss, &f)) return 0;
  ss->channel = channel;
  ss->attenuation = attenuation;
  ss->entnum = entityNum;
  ss->looped = 0;  // a reused slot plays its new intro before its loop
  ss->kill = 0;
  ss->fadeStart = ss->fadeEnd = 0;
  ss->fadeStartVol = ss->fadeTargetVol = 0;
  snd.numStreams++;
  ss->file = f;
  // For example, 44100 samples at 22050 Hz give 2000 ms.
  return (float)ss->samples / (float)ss->rate * 1000.0f;
}

void S_StopStreamingSound(int entityNum) {
  for (int i = 1; i < SND_MAX_STREAMS; i++) {
    streamingSound_t *ss = &snd.streams[i];
    if (!ss->file) continue;
    // An entity number of -1 stops every streaming sound; the music is not touched.
    if (entityNum == -1 || entityNum == ss->entnum) {
      ss->kill = 1;
      snd.rawEnd[i] = 0;
    }
  }
}

// A new sound of an entity on a channel stops that entity's stream on it.
void S_StopEntityStream(int entnum, int entchannel) {
  for (int i = 1; i < SND_MAX_STREAMS; i++) {
    streamingSound_t *ss = &snd.streams[i];
    if (ss->file && entchannel != 0 && ss->entnum >= 0 && ss->channel == entchannel && ss->entnum == entnum) {
      ss->kill = 1;
      return;
    }
  }
}

void S_FadeStreamingSound(float targetVolume, int timeMs, int stream) {
  if (!S_StreamIndexValid(stream) || stream >= snd.numStreams) return;
  streamingSound_t *ss = &snd.streams[stream];
  if (ss->kill) return;
  ss->fadeStartVol = 1;
  if (stream == 0 && s_debugMusic && s_debugMusic->integer) Com_Print("MUSIC: Fade: %0.2f %d\n", targetVolume, timeMs);
  if (ss->fadeStart) {
    if (ss->fadeEnd > snd.soundtime) {
      ss->fadeStartVol = (float)(snd.soundtime - ss->fadeStart) / (float)(ss->fadeEnd - ss->fadeStart);
    } else {
      // A fade that has run its course is followed from the volume it reached.
      ss->fadeStartVol = ss->fadeTargetVol;
    }
  }
  ss->fadeStart = snd.soundtime;
  ss->fadeTargetVol = targetVolume;
  ss->fadeEnd = (int)((float)ss->rate / 1000.0f * timeMs + snd.soundtime);
}

// Closes flagged streams, starts queued music and feeds the rest. A stream flagged while being fed
// is closed on the next call.
void S_UpdateStreamingSounds(void) {
  if (!snd.started) return;
  snd.mixedSinceClear = 1;
  for (int i = 0; i < SND_MAX_STREAMS; i++) {
    streamingSound_t *ss = &snd.streams[i];
    if (ss->kill && ss->file) {
      S_CloseStreamFile(ss);
      snd.numStreams--;
      // A streaming sound killed with 1 keeps its raw end, while 2, or any kill of the music,
      // drops what is still buffered.
      if (i == 0 || ss->kill == 2) snd.rawEnd[i] = 0;
      ss->kill = 0;
      continue;
    }
    float volume = i == 0 ? s_musicVolume->value : s_volume->value;
    // At zero volume the file is not read, so the stream pauses, unlike under s_mute. Kills were
    // handled above and still take effect.
    if (!(volume > 0.0f)) continue;
    if (!ss->file) {
      if (i == 0 && snd.queueName[0] && snd.queueMode != -3) {
        char name[MAX_QPATH], loop[MAX_QPATH];
        S_CopyName(name, snd.queueName, sizeof(name));
        // After the close, ss->name still holds the track that ended, so mode -1 returns to it
        // once the queued one is over; otherwise the queued track loops itself.
        S_CopyName(loop, snd.queueMode == -1 ? ss->name : snd.queueName, sizeof(loop));
        snd.queueName[0] = 0;
        snd.queueMode = 0;
        S_StartBackgroundTrack(name, loop, 0);
      }
      continue;
    }
    if (dma.speed > 0) S_FeedStream(i);
  }
}

// Flags all streaming sounds, and the music only on request, with 2 so that buffered samples are
// dropped. Files stay open until the next update.
void S_ClearStreams(int killStreams) {
  if (killStreams) {
    snd.rawEnd[0] = 0;
    snd.streams[0].kill = 2;
  }
  for (int i = 1; i < SND_MAX_STREAMS; i++) {
    snd.rawEnd[i] = 0;
    snd.streams[i].kill = 2;
  }
}

void S_StopStreamsForStart(void) {
  for (int i = 1; i < SND_MAX_STREAMS; i++) snd.streams[i].kill = 1;
  if (snd.streams[0].file) snd.streams[0].kill = 1;
}

void S_Music_f(void) {
  int c = Cmd_ArgCount();
  if (c == 2) {
    S_StartBackgroundTrack(Cmd_Arg(1), Cmd_Arg(1), 0);
  } else if (c == 3) {
    S_StartBackgroundTrack(Cmd_Arg(1), Cmd_Arg(2), 0);
    Xs_strncpyz(snd.streams[0].loopName, Cmd_Arg(2), MAX_QPATH);
  } else {
    Com_Print("music <musicfile> [loopfile]\n");
  }
}

void S_QueueMusic_f(void) {
  int mode = -2;
  // Only an explicit -1 queues for a single play; any other value, or none, makes the track the
  // new loop.
  if (Cmd_ArgCount() >= 3 && Cvar_TextToInt(Cmd_Arg(2)) == -1) mode = -1;
  S_StartBackgroundTrack(Cmd_Arg(1), Cmd_Arg(1), mode);
}

void S_StreamingSound_f(void) {
  int c = Cmd_ArgCount();
  if (c == 2) {
    // Entity -1 skips the search for a stream to replace, and with attenuation 0 the sound is not
    // spatialized.
    S_StartStreamingSound(Cmd_Arg(1), nullptr, -1, 0, 0);
  } else if (c == 5) {
    S_StartStreamingSound(Cmd_Arg(1), nullptr, Cvar_TextToInt(Cmd_Arg(2)), Cvar_TextToInt(Cmd_Arg(3)),
                          Cvar_TextToInt(Cmd_Arg(4)));
  } else {
    Com_Print("streamingsound <soundfile> [entnum channel attenuation]\n");
  }
}
