// Stand-ins for functions of subsystems that are not built yet.

// placeholder until the sound device is built: focus changes are ignored
void SNDDMA_Activate(int on) { (void)on; }

// placeholder until sound registration is built: no sound
int S_RegisterSound(const char *, int) { return 0; }
int S_GetSoundLength(int) { return -1; }
