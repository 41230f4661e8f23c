// The sound system's console commands: play, s_info, and the table of all
// seven that S_Init registers and S_Shutdown removes.
#include "sound/snd_local.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"

#include <cstring>

namespace {

// Binds console command names to their handlers and implements two of them. One table drives both
// registration and removal, so the two lists cannot differ, and a flag makes a repeated
// registration do nothing until removal clears it. The play handler resolves each argument to a
// sound record, loads it if needed and starts it for the listener. The info handler only prints
// from the shared snd and dma records.
struct soundCommand_t {
  const char *name;
  xcommand_t handler;
};

const soundCommand_t soundCommands[] = {
    {"play", S_Play_f},
    {"music", S_Music_f},
    {"music_queue", S_QueueMusic_f},
    {"streamingsound", S_StreamingSound_f},
    {"s_list", S_SoundList_f},
    {"s_info", S_SoundInfo_f},
    {"s_stop", S_StopAllSounds},
};

// A failed device start keeps the commands; the next start must not add them twice.
bool commandsRegistered;

}  // namespace

void S_RegisterCommands(void) {
  if (commandsRegistered) return;
  for (const soundCommand_t &c : soundCommands) Cmd_AddCommand(c.name, c.handler);
  commandsRegistered = true;
}

void S_RemoveCommands(void) {
  for (const soundCommand_t &c : soundCommands) Cmd_RemoveCommand(c.name);
  commandsRegistered = false;
}

void S_SoundInfo_f(void) {
  Com_Print("----- Sound Info -----\n");
  if (snd.started) {
    if (snd.muted) Com_Print("sound system is muted\n");
    // Prints a 0 or 1 flag, not a count: two channels give 1.
    Com_Print("%5d stereo\n", dma.channels - 1);
    Com_Print("%5d samples\n", dma.samples);
    Com_Print("%5d samplebits\n", dma.samplebits);
    Com_Print("%5d submission_chunk\n", dma.submission_chunk);
    Com_Print("%5d speed\n", dma.speed);
    if (snd.streams[0].file) {
      Com_Print("Background file: %s\n", snd.streams[0].loopName);
    } else {
      Com_Print("No background file.\n");
    }
  } else {
    Com_Print("sound system not started\n");
  }
  Com_Print("----------------------\n");
}

void S_Play_f(void) {
  for (int i = 1; i < Cmd_ArgCount(); i++) {
    char name[256];
    Xs_strncpyz(name, Cmd_Arg(i), sizeof(name));
    if (!strchr(name, '.')) Xs_strcat(name, sizeof(name), ".wav");
    if (!snd.started) continue;
    // Tested after the extension is added, since ".wav" counts toward the limit; a bad name skips
    // only that argument.
    if (strlen(name) >= MAX_QPATH) {
      Com_Print("Sound name exceeds MAX_QPATH\n");
      continue;
    }
    sfx_t *sfx = S_FindName(name);
    if (!sfx->soundData) {
      sfx->soundCompressed = 0;
      S_LoadSoundData(sfx);
    }
    if (sfx->defaultSound) {
      if (com_developer && com_developer->integer) {
        Com_Print("^3WARNING: could not find %s - using default\n", sfx->soundName);
      }
      continue;
    }
    // A handle is the record's index in snd_sfx, so pointer subtraction recovers it. Handle 0 is
    // skipped without a message.
    sfxHandle_t h = (sfxHandle_t)(sfx - snd_sfx);
    if (h == 0 || snd.muted) continue;
    if (h < 0 || h >= snd.numSfx) {
      Com_Print("^3S_StartLocalSound: handle %i out of range\n", h);
      continue;
    }
    if (S_ClientStateAllowsSound()) S_StartSound(nullptr, snd.listenerNumber, SND_LOCAL_CHANNEL, h, 0, 127);
  }
}
