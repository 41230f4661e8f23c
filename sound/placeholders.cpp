// Stand-ins for functions of subsystems that are not built yet.
#include "core/common.h"
#include "interfaces/snd_api.h"

// placeholder until the sound device is built: focus changes are ignored
void SNDDMA_Activate(int active) { (void)active; }

// placeholder until sound registration is built: no sound
sfxHandle_t S_RegisterSound(const char *, int) { return 0; }
int S_GetSoundLength(sfxHandle_t) { return -1; }

// placeholder until the sound system is built: no audio device, nothing plays
void S_Init(void) { Com_Print("Sound system not present: no sound.\n"); }
void S_Shutdown(void) {}
void S_BeginRegistration(void) {}
void S_DisableSounds(void) {}
void S_StopAllSounds(void) {}
void S_ClearSoundBuffer(int) {}
void S_Update(void) {}
void S_Reload(void) {}
