// The engine's system-call entry and the game's wrappers around it.
#include "xv_local.h"

// Carries the game's requests to the engine through one function pointer. The engine hands it over
// in dllEntry, which has to run before any wrapper is used. Each wrapper then puts its call number
// first and its arguments after it as intptr_t words, pointers going through Word, and results
// come back as a word or through the caller's buffers.
static dllSyscall_t syscallEntry;

MODULE_EXPORT void dllEntry(dllSyscall_t entry) { syscallEntry = entry; }

static intptr_t Word(const void *p) { return reinterpret_cast<intptr_t>(p); }

// The general form for calls that have no wrapper, such as G_GET_CONFIGSTRING in Xv_SoundIndex;
// all twelve argument words are passed on, used or not.
intptr_t XvSys_Call(intptr_t number, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                    intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10,
                    intptr_t a11, intptr_t a12) {
  return syscallEntry(number, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
}

void XvSys_Print(const char *text) { syscallEntry(G_PRINT, Word(text)); }

void XvSys_Error(const char *text) {
  syscallEntry(G_ERROR, Word(text));
  // Keeps control here in any case, so callers can treat an error as the end of their path.
  for (;;) {
  }  // the engine does not return from an error
}

void XvSys_Cvar_Register(vmCvar_t *cvar, const char *name, const char *value, int flags) {
  // The entry takes a varying number of arguments, so an int is not widened by itself; the cast
  // makes it a full word.
  syscallEntry(G_CVAR_REGISTER, Word(cvar), Word(name), Word(value), (intptr_t)flags);
}

void XvSys_Cvar_Update(vmCvar_t *cvar) { syscallEntry(G_CVAR_UPDATE, Word(cvar)); }

int XvSys_Argc(void) { return (int)syscallEntry(G_ARGC); }

void XvSys_Argv(int n, char *buffer, int bufferSize) {
  syscallEntry(G_ARGV, (intptr_t)n, Word(buffer), (intptr_t)bufferSize);
}

// The two sizes are the byte distances between neighbouring records, which let the engine step
// through arrays of the game's own types.
void XvSys_LocateGameData(xvEntity_t *entities, int numEntities, int entitySize,
                          playerState_t *clients, int clientSize) {
  syscallEntry(G_LOCATE_GAME_DATA, Word(entities), (intptr_t)numEntities, (intptr_t)entitySize,
               Word(clients), (intptr_t)clientSize);
}

void XvSys_SendServerCommand(int clientNum, const char *text) {
  syscallEntry(G_SERVER_COMMAND, (intptr_t)clientNum, Word(text));
}

void XvSys_DropClient(int clientNum, const char *reason, int banSeconds) {
  syscallEntry(G_DROP_CLIENT, (intptr_t)clientNum, Word(reason), (intptr_t)banSeconds);
}

void XvSys_SetConfigstring(int num, const char *text) {
  syscallEntry(G_SET_CONFIGSTRING, (intptr_t)num, Word(text));
}

void XvSys_GetUserinfo(int clientNum, char *buffer, int bufferSize) {
  syscallEntry(G_GET_USERINFO, (intptr_t)clientNum, Word(buffer), (intptr_t)bufferSize);
}

void XvSys_SetBrushModel(xvEntity_t *ent, const char *name) {
  syscallEntry(G_SET_BRUSH_MODEL, Word(ent), Word(name));
}

void XvSys_Trace(trace_t *results, const vector3_t start, const vector3_t mins,
                 const vector3_t maxs, const vector3_t end, int passEntityNum, int contentmask) {
  syscallEntry(G_TRACE, Word(results), Word(start), Word(mins), Word(maxs), Word(end),
               (intptr_t)passEntityNum, (intptr_t)contentmask);
}

void XvSys_LinkEntity(xvEntity_t *ent) { syscallEntry(G_LINK_ENTITY, Word(ent)); }

void XvSys_UnlinkEntity(xvEntity_t *ent) { syscallEntry(G_UNLINK_ENTITY, Word(ent)); }

void XvSys_GetUsercmd(int clientNum, usercmd_t *cmd) {
  syscallEntry(G_GET_USERCMD, (intptr_t)clientNum, Word(cmd));
}

// Zero means that the text has run out; Xv_ParseSpawnVars ends on it between blocks and raises an
// error inside one.
int XvSys_GetEntityToken(char *buffer, int bufferSize) {
  return (int)syscallEntry(G_GET_ENTITY_TOKEN, Word(buffer), (intptr_t)bufferSize);
}

void XvSys_SnapVector(float *v) { syscallEntry(G_SNAP_VECTOR, Word(v)); }
