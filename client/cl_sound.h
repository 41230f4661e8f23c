// The sound system's operations that the client calls. The sound system is
// not part of the program yet: its stand-ins in sound/placeholders.cpp do
// nothing. (Moves to the sound interface header once it exists.)
#pragma once

void S_Init(void);
void S_Shutdown(void);
void S_BeginRegistration(void);
void S_DisableSounds(void);
void S_StopAllSounds(void);
void S_ClearSoundBuffer(int killStreaming);
void S_Update(void);
void S_Reload(void);
