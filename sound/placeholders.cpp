// Stand-ins for functions of subsystems that are not built yet.
#include "interfaces/snd_api.h"

// placeholder until the sound device is built: focus changes are ignored
void SNDDMA_Activate(int active) { (void)active; }

// placeholder until sound registration is built: no sound
sfxHandle_t S_RegisterSound(const char *, int) { return 0; }
int S_GetSoundLength(sfxHandle_t) { return -1; }
