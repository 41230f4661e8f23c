// Console variables: the cvar table with its flags and protections, latched
// values, module copies, info strings built from cvars and the configuration
// file.
#pragma once

#include "interfaces/basic_types.h"

enum {
  MAX_CVARS = 2048,
  CVAR_HASH_SIZE = 512,
  MAX_CVAR_VALUE_STRING = 256,
};

// cvarFlags_t
enum {
  CVF_ARCHIVE = 0x1,             // written to the configuration file
  CVF_USERINFO = 0x2,            // in the user-info string; foreign characters removed
  CVF_SERVERINFO = 0x4,          // in the server-info string
  CVF_SYSTEMINFO = 0x8,          // in the system-info string
  CVF_INIT = 0x10,               // set only from the command line
  CVF_LATCH = 0x20,              // a change waits for the next Cvar_Get
  CVF_READONLY = 0x40,           // never set by the user
  CVF_USER_CREATED = 0x80,       // created by a set command, not by code
  CVF_TEMP = 0x100,
  CVF_CHEAT = 0x200,             // set only while sv_cheats is non-zero
  CVF_NO_RESTART = 0x400,        // left alone by cvar_restart
  CVF_MATCHINFO = 0x800,         // in the match-info string
  CVF_UNSAFE = 0x1000,           // refused while com_crashed is non-zero
  CVF_SERVERINFO_QUIET = 0x2000, // in the server-info string, published quietly
};
typedef int32_t cvarFlags_t;

struct cvar_t {
  char *name;
  char *string;
  char *resetString;
  char *latchedString;  // null unless a latched change is pending
  int32_t flags;
  int32_t modified;           // set by every change; cleared by whoever polls it
  int32_t modificationCount;  // 1 at creation, +1 per change
  float value;
  int32_t integer;
  cvar_t *next;      // every cvar, newest first
  cvar_t *hashNext;
};

// A game module's copy of a cvar, refreshed by Cvar_Update.
struct moduleCvar_t {
  int32_t handle;             // index in the cvar table
  int32_t modificationCount;  // -1 before the first copy
  float value;
  int32_t integer;
  char string[MAX_CVAR_VALUE_STRING];
};
static_assert(sizeof(moduleCvar_t) == 272, "moduleCvar_t layout");

// Flags of every change ORed together; readers clear the bits they handle.
extern int32_t cvar_modifiedFlags;

void Cvar_Init(void);

// Finds or creates. A pending latched value becomes current here.
cvar_t *Cvar_Get(const char *name, const char *defaultValue, int flags);
// A null value means the reset value. Returns null only when the cvar is
// missing and the value is null.
cvar_t *Cvar_Set2(const char *name, const char *value, int force);
void Cvar_ForceSet(const char *name, const char *value);
void Cvar_ForceSetNumber(const char *name, float value);
void Cvar_Reset(const char *name);
void Cvar_ResetCheats(void);

// Lookups; a missing cvar reads as "" or 0.
cvar_t *Cvar_FindVar(const char *name);
const char *Cvar_StringValue(const char *name);
void Cvar_StringValueToBuffer(const char *name, char *buffer, int size);
void Cvar_LatchedStringToBuffer(const char *name, char *buffer, int size);
int Cvar_IntegerValue(const char *name);
float Cvar_FloatValue(const char *name);
// Leading decimal number of the text, clamped to the int range.
int32_t Cvar_TextToInt(const char *s);
void Cvar_ForEachName(void (*callback)(const char *name));
cvar_t *Cvar_FirstVar(void);  // head of the list (newest first, through next)
int Cvar_IndexCount(void);    // table records in use

// Cvars whose names hold "password" (any case) never show their values in
// prints, listings or the log; Cvar_ShownValue gives the text to print.
int Cvar_IsSecret(const char *name);
const char *Cvar_ShownValue(const char *name, const char *value);

// The cvar command of Cmd_ExecuteString: 1 when the first argument names a cvar.
int Cvar_HandleCommand(void);

// Info strings of every cvar holding any of the flag bits (static buffers).
char *Cvar_InfoString(int bit);
void Cvar_InfoStringToBuffer(int bit, char *buffer, int size);
char *Cvar_InfoString_Big(int bit);

// Copy without the bytes 0x80..0xA0 and 0xFF (static buffer, 255 characters).
char *Cvar_StripForeignChars(const char *value);

// Module copies.
void Cvar_RegisterModuleVar(const char *name, const char *defaultValue, int flags,
                            moduleCvar_t *vmCvar);
void Cvar_Update(moduleCvar_t *vmCvar);

int generateHashValue(const char *name);  // bucket 0..CVAR_HASH_SIZE-1

// Configuration file.
void Cvar_WriteArchived(fileHandle_t f);
void Com_WriteConfigFile(const char *filename);
void Com_WriteConfig_f(void);  // "writeconfig"

// Console commands.
void Cvar_Toggle_f(void);          // "toggle"
void Cvar_Cycle_f(void);           // "cycle"
void Cvar_Set_f(void);             // "set"
void Cvar_SetServerinfo_f(void);   // "sets"
void Cvar_SetUserinfo_f(void);     // "setu"
void Cvar_SetArchive_f(void);      // "seta"
void Cvar_Reset_f(void);           // "reset"
void Cvar_List_f(void);            // "cvarlist"
void Cvar_Restart_f(void);         // "cvar_restart"

// ------------------------------------------------ calls into the client
char *CL_TranslateStringBuf(const char *text);
void Key_WriteBindings(fileHandle_t f);
