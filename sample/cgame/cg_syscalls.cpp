// The engine's system-call entry and the client game's wrappers around it.
#include "cg_local.h"

// Turns the typed calls of the client game into calls of one engine function, which takes a
// command number followed by its arguments as machine words. dllEntry stores that function and
// must run before any wrapper does, since the pointer is null until then. Pointers go through
// Word, integers are cast to intptr_t and floats go through VM_FloatToWord, so that each argument
// fills a whole word. Results come back as a word cast to the wrapper's return type, or through
// buffers the caller owns.
static dllSyscall_t syscallEntry;

MODULE_EXPORT void dllEntry(dllSyscall_t entry) { syscallEntry = entry; }

// The word keeps neither type nor constness, so the compiler can't check that a pointer fits its
// command; the order and types of the arguments must be matched by hand.
static intptr_t Word(const void *p) { return reinterpret_cast<intptr_t>(p); }

void CgSys_Print(const char *text) { syscallEntry(CGS_PRINT, Word(text)); }

int CgSys_Milliseconds(void) { return (int)syscallEntry(CGS_MILLISECONDS); }

void CgSys_Argv(int n, char *buffer, int size) {
  syscallEntry(CGS_ARGV, (intptr_t)n, Word(buffer), (intptr_t)size);
}

void CgSys_RegisterCvar(vmCvar_t *cvar, const char *name, const char *value, int flags) {
  syscallEntry(CGS_CVAR_REGISTER, Word(cvar), Word(name), Word(value), (intptr_t)flags);
}

void CgSys_UpdateCvar(vmCvar_t *cvar) { syscallEntry(CGS_CVAR_UPDATE, Word(cvar)); }

void CgSys_SetUserCmdValue(int weapon, float sensitivity) {
  // The sensitivity keeps its float bits in the word: a plain cast to intptr_t would cut 0.5 to 0.
  // The two zeros fill places of the command that the callers have no value for.
  syscallEntry(CGS_SET_USERCMD_VALUE, (intptr_t)weapon, (intptr_t)0, VM_FloatToWord(sensitivity), (intptr_t)0);
}

void CgSys_CurrentSnapshotNumber(int *number, int *serverTime) {
  syscallEntry(CGS_CURRENT_SNAPSHOT_NUMBER, Word(number), Word(serverTime));
}

int CgSys_GetSnapshot(int number, snapshot_t *snapshot) {
  // Zero makes Cg_TakeSnapshots skip this number; the server commands it would have brought are
  // then taken with the next snapshot that can be had.
  return (int)syscallEntry(CGS_GET_SNAPSHOT, (intptr_t)number, Word(snapshot));
}

int CgSys_GetServerCommand(int number) {
  // On nonzero the caller goes on to read the command's words with CgSys_Argv, so this call has to
  // come first.
  return (int)syscallEntry(CGS_GET_SERVER_COMMAND, (intptr_t)number);
}

int CgSys_CurrentCmdNumber(void) { return (int)syscallEntry(CGS_CURRENT_CMD_NUMBER); }

int CgSys_GetUserCmd(int number, usercmd_t *cmd) {
  return (int)syscallEntry(CGS_GET_USERCMD, (intptr_t)number, Word(cmd));
}

void CgSys_BoxTrace(trace_t *result, const float *start, const float *end, const float *mins,
                    const float *maxs, int mask) {
  // The box follows start and end, and a word of 0 stands between maxs and mask; leaving it out
  // would shift the mask into the wrong place.
  syscallEntry(CGS_CM_BOX_TRACE, Word(result), Word(start), Word(end), Word(mins), Word(maxs),
               (intptr_t)0, (intptr_t)mask);
}

void CgSys_ClearScene(void) { syscallEntry(CGS_R_CLEAR_SCENE); }

void CgSys_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                      qhandle_t shader) {
  syscallEntry(CGS_R_STRETCH_PIC, VM_FloatToWord(x), VM_FloatToWord(y), VM_FloatToWord(w),
               VM_FloatToWord(h), VM_FloatToWord(s1), VM_FloatToWord(t1), VM_FloatToWord(s2),
               VM_FloatToWord(t2), (intptr_t)shader);
}

void CgSys_SetColor(const float *rgba) { syscallEntry(CGS_R_SET_COLOR, Word(rgba)); }

void CgSys_GetGameState(gameState_t *state) { syscallEntry(CGS_GET_GAMESTATE, Word(state)); }

void CgSys_LoadMap(const char *name) { syscallEntry(CGS_CM_LOAD_MAP, Word(name)); }

void CgSys_LoadWorldMap(const char *name) { syscallEntry(CGS_R_LOAD_WORLD_MAP, Word(name)); }

int CgSys_NumInlineModels(void) { return (int)syscallEntry(CGS_CM_NUM_INLINE_MODELS); }

void CgSys_ModelBounds(qhandle_t model, float *mins, float *maxs) {
  syscallEntry(CGS_R_MODEL_BOUNDS, (intptr_t)model, Word(mins), Word(maxs));
}

int CgSys_FileExists(const char *name) {
  fileHandle_t f = 0;
  const int length = (int)syscallEntry(CGS_FS_OPEN, Word(name), Word(&f), (intptr_t)FS_READ);
  // Closing depends on the handle alone, so one that comes with a negative length is given back
  // too.
  if (f) syscallEntry(CGS_FS_CLOSE, (intptr_t)f);
  // An empty file counts as there: length 0 with a nonzero handle gives 1.
  return length >= 0 && f != 0;
}

qhandle_t CgSys_RegisterModel(const char *name) { return (qhandle_t)syscallEntry(CGS_R_REGISTER_MODEL, Word(name)); }

qhandle_t CgSys_RegisterShader(const char *name) {
  return (qhandle_t)syscallEntry(CGS_R_REGISTER_SHADER, Word(name));
}

qhandle_t CgSys_RegisterSkin(const char *name) { return (qhandle_t)syscallEntry(CGS_R_REGISTER_SKIN, Word(name)); }

void CgSys_AddRefEntity(const refEntity_t *entity) { syscallEntry(CGS_R_ADD_REF_ENTITY, Word(entity)); }

int CgSys_LerpTag(orientation_t *tag, const refEntity_t *entity, const char *tagName, int startIndex) {
  return (int)syscallEntry(CGS_R_LERP_TAG, Word(tag), Word(entity), Word(tagName), (intptr_t)startIndex);
}

void CgSys_RenderScene(const refView_t *view) { syscallEntry(CGS_R_RENDER_SCENE, Word(view)); }

void CgSys_GetGlconfig(glconfig_t *config) { syscallEntry(CGS_GET_GLCONFIG, Word(config)); }

sfxHandle_t CgSys_RegisterSound(const char *name) {
  return (sfxHandle_t)syscallEntry(CGS_S_REGISTER_SOUND, Word(name), (intptr_t)0);
}

void CgSys_StartSound(const float *origin, int entityNum, int channel, sfxHandle_t sfx, int volume) {
  syscallEntry(CGS_S_START_SOUND, Word(origin), (intptr_t)entityNum, (intptr_t)channel, (intptr_t)sfx,
               (intptr_t)volume);
}

void CgSys_ClearLoopingSounds(void) { syscallEntry(CGS_S_CLEAR_LOOPING_SOUNDS); }

void CgSys_AddLoopingSound(const float *origin, sfxHandle_t sfx, int volume) {
  // The command takes a second vector that the wrapper's callers can't set; these zeros are shared
  // by all loops.
  static const float still[3] = {0, 0, 0};
  syscallEntry(CGS_S_ADD_LOOPING_SOUND, Word(origin), Word(still), (intptr_t)0, (intptr_t)sfx,
               (intptr_t)volume, (intptr_t)0);
}

void CgSys_Respatialize(int entityNum, const float *origin, const vector3_t axis[3]) {
  syscallEntry(CGS_S_RESPATIALIZE, (intptr_t)entityNum, Word(origin), Word(axis), (intptr_t)0);
}

void CgSys_StartBackgroundTrack(const char *intro, const char *loop) {
  syscallEntry(CGS_S_START_BACKGROUND_TRACK, Word(intro), Word(loop), (intptr_t)0);
}

void CgSys_StopBackgroundTrack(void) { syscallEntry(CGS_S_STOP_BACKGROUND_TRACK); }

void CgSys_FadeAllSounds(float volume, int ms) {
  syscallEntry(CGS_S_FADE_ALL_SOUNDS, VM_FloatToWord(volume), (intptr_t)ms, (intptr_t)0);
}
