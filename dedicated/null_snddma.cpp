// The sound system's entry points in dedserver: no device and no samples.
#include "core/common.h"
#include "dedicated/dedicated.h"
#include "interfaces/snd_api.h"

// Focus changes have no device to silence or resume.
void SNDDMA_Activate(int) {}

// Registration keeps nothing: every sound is the default one, handle 0.
sfxHandle_t S_RegisterSound(const char *, int) { return 0; }

int S_GetSoundLength(sfxHandle_t) { Com_RaiseError(ERRK_DROP, "null_snddma: S_GetSoundLength\n"); }
