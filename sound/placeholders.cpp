// Stand-ins for functions of subsystems that are not built yet.

// placeholder until the sound device is built: focus changes are ignored
void SNDDMA_Activate(int on) { (void)on; }
