// The bot library's boundary: the entry, the 27 engine services it imports,
// its 150-slot export table and the records that cross (the trace record of
// import slots 1 and 2, the token record handed to the game modules).
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  BOTLIB_API_VERSION = 2,
  BOTLIB_IMPORT_SLOTS = 27,
  BOTLIB_EXPORT_SLOTS = 150,
};

// Print types of the import table's Print.
enum {
  PRT_MESSAGE = 1,
  PRT_WARNING = 2,
  PRT_ERROR = 3,
  PRT_FATAL = 4,  // prints only; nothing stops
  PRT_EXIT = 5,   // the engine's drop error; never passed by the library
};

// Error codes of the library's operations (0 success).
enum {
  BLERR_NOERROR = 0,
  BLERR_LIBRARYNOTSETUP = 1,
  BLERR_INVALIDENTITYNUMBER = 4,
  BLERR_NOAASFILE = 5,
  BLERR_CANNOTOPENAASFILE = 6,
  BLERR_WRONGAASFILEID = 9,
  BLERR_WRONGAASFILEVERSION = 10,
  BLERR_CANNOTREADAASLUMP = 11,
};

// The trace record filled by import slots 1 and 2; 84 bytes.
struct BotTrace {
  int32_t allsolid;
  int32_t startsolid;
  float fraction;
  float endpos[3];
  struct {
    float normal[3];
    float dist;
    uint8_t type;
    uint8_t signbits;
    uint8_t notFilled[2];
  } plane;
  int32_t zeroed[2];      // always 0
  uint8_t notFilled[20];  // left as the caller had it
  int32_t surfaceFlags;   // SURF_ bits of the surface hit
  int32_t contents;       // always 0
  int32_t ent;            // entity hit, 1023 when none
};
static_assert(sizeof(BotTrace) == 84, "BotTrace layout");
static_assert(offsetof(BotTrace, plane) == 24 && offsetof(BotTrace, zeroed) == 44, "BotTrace layout");
static_assert(offsetof(BotTrace, surfaceFlags) == 72 && offsetof(BotTrace, ent) == 80, "BotTrace layout");

enum { PC_TOKEN_TEXT = 1024 };

// A precompiler token as the game modules receive it; 1048 bytes.
struct PCToken {
  int32_t type;     // 1 string, 2 literal, 3 number, 4 name, 5 punctuation; 0 none
  int32_t subtype;
  int32_t intvalue;
  float floatvalue;
  char string[PC_TOKEN_TEXT];  // a string's double quotes are removed
  int32_t line;
  int32_t linescrossed;
};
static_assert(sizeof(PCToken) == 1048 && offsetof(PCToken, line) == 1040, "PCToken layout");

// The engine services the server hands the library, in slot order. Points and
// vectors are three floats.
struct botlib_import_t {
  void (*Print)(int type, const char *fmt, ...);
  void (*Trace)(BotTrace *trace, const float *start, const float *mins, const float *maxs,
                const float *end, int passEntity, int contentMask);
  void (*EntityTrace)(BotTrace *trace, const float *start, const float *mins, const float *maxs,
                      const float *end, int entityNum, int contentMask);
  int (*PointContents)(const float *point);
  int (*InPVS)(const float *p1, const float *p2);
  char *(*BSPEntityData)(void);
  void (*BSPModelMinsMaxsOrigin)(int modelNum, const float *angles, float *mins, float *maxs,
                                 float *origin);
  void (*BotClientCommand)(int client, const char *command);
  void *(*GetMemory)(int size);
  void (*FreeMemory)(void *block);
  void (*FreeZoneMemory)(void);
  void *(*HunkAlloc)(int size);
  int (*FileOpen)(const char *name, int *handle, int mode);  // length; handle 0 on failure
  int (*FileRead)(void *buffer, int length, int handle);
  int (*FileWrite)(const void *buffer, int length, int handle);
  void (*FileClose)(int handle);
  int (*FileSeek)(int handle, long offset, int origin);
  int (*DebugLineCreate)(void);
  void (*DebugLineDelete)(int line);
  void (*DebugLineShow)(int line, const float *start, const float *end, int color);
  int (*DebugPolygonCreate)(int color, int numPoints, const float *points);
  void *(*GetFreeDebugPolygon)(void);
  void (*DebugPolygonDelete)(int polygon);
  void (*ClearPolygonId)(int *polygon);
  int (*GamePosQuery)(float *position, int entityNum, const float *origin, int entityNum2,
                      int zero);
  int (*GameEntityPosQuery)(int entityNum, int entityNum2, float *position, int zero,
                            int zero2);
  void (*DrawPolygon)(int color, int numPoints, float *points);
};
static_assert(sizeof(botlib_import_t) == BOTLIB_IMPORT_SLOTS * sizeof(void *),
              "botlib_import_t has 27 slots");

// One export slot: the caller's argument words in order (pointers unchanged,
// integers as words, a float as its 32-bit pattern in the low half), the
// result as a word. The server game's bot calls forward their words
// unchanged.
typedef intptr_t (*botlibSlot_t)(const intptr_t *args);

struct botlib_export_t {
  botlibSlot_t slot[BOTLIB_EXPORT_SLOTS];
};

// Export slots the engine calls itself.
enum botlibExportSlot_t {
  BOTLIB_SLOT_SETUP = 135,
  BOTLIB_SLOT_SHUTDOWN = 136,
  BOTLIB_SLOT_VAR_SET = 137,
  BOTLIB_SLOT_VAR_GET = 138,
  BOTLIB_SLOT_PC_ADD_GLOBAL_DEFINE = 139,
  BOTLIB_SLOT_PC_REMOVE_ALL_GLOBAL_DEFINES = 140,
  BOTLIB_SLOT_PC_LOAD_SOURCE = 141,
  BOTLIB_SLOT_PC_FREE_SOURCE = 142,
  BOTLIB_SLOT_PC_READ_TOKEN = 143,
  BOTLIB_SLOT_PC_SOURCE_FILE_AND_LINE = 144,
  BOTLIB_SLOT_PC_UNREAD_TOKEN = 145,
  BOTLIB_SLOT_START_FRAME = 146,
  BOTLIB_SLOT_LOAD_MAP = 147,
  BOTLIB_SLOT_UPDATE_ENTITY = 148,
  BOTLIB_SLOT_DEBUG_TEST = 149,
};

// The library's entry: copies the import table, fills the export table and
// returns it (always the same table); null for any version but 2.
botlib_export_t *GetBotLibAPI(int apiVersion, const botlib_import_t *import);
