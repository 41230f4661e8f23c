// Stand-ins for functions of subsystems that are not built yet.

// placeholder until the sound device is built: focus changes are ignored
void SNDDMA_Activate(int on) { (void)on; }

// placeholder until sound registration is built: no sound
int S_RegisterSound(const char *, int) { return 0; }
int S_GetSoundLength(int) { return -1; }

// placeholder until the sound system is built: no audio device, nothing plays
#include "core/common.h"
void S_Init(void) { Com_Print("Sound system not present: no sound.\n"); }
void S_Shutdown(void) {}
void S_BeginRegistration(void) {}
void S_DisableSounds(void) {}
void S_StopAllSounds(void) {}
void S_ClearSoundBuffer(int) {}
void S_Update(void) {}
void S_Reload(void) {}
