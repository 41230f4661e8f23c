// Basic types and limits that the engine and the game modules both use.
#pragma once

#include <cstddef>
#include <cstdint>

typedef unsigned char byte;

typedef float vector3_t[3];

// Handles: 0 means none / not found.
typedef int fileHandle_t;  // 1..63 (MAX_FILE_HANDLES - 1)
typedef int qhandle_t;
typedef int sfxHandle_t;
typedef int clipHandle_t;

// Limits of the shared strings.
enum {
  MAX_STRING_CHARS = 1024,   // one console line / string argument
  MAX_STRING_TOKENS = 256,
  MAX_TOKEN_CHARS = 1024,
  MAX_INFO_STRING = 1024,
  MAX_INFO_KEY = 1024,
  MAX_INFO_VALUE = 1024,
  BIG_INFO_STRING = 8192,
  BIG_INFO_KEY = 8192,
  BIG_INFO_VALUE = 8192,
  MAX_QPATH = 64,            // game-relative path
  MAX_OSPATH = 256,          // operating-system path
  MAX_PRINT_MSG = 4096,      // Com_Print formats at most 4094 characters + NUL
};

// Game-state limits shared with the modules.
enum {
  MAX_CLIENTS = 64,
  GENTITYNUM_BITS = 10,
  MAX_GENTITIES = 1 << GENTITYNUM_BITS,
  ENTITYNUM_NONE = MAX_GENTITIES - 1,
  ENTITYNUM_WORLD = MAX_GENTITIES - 2,
  ENTITYNUM_MAX_NORMAL = MAX_GENTITIES - 2,
  MAX_MODELS = 256,
  MAX_SOUNDS = 256,
  MAX_CONFIGSTRINGS = 1024,
  MAX_GAMESTATE_CHARS = 16000,
};

// Config strings the engine itself fills.
enum {
  CFG_SERVERINFO = 0,
  CFG_SYSTEMINFO = 1,
  CFG_RESTART_TIME = 5,
  CFG_MATCHINFO = 21,
};

// A plane: normal, distance, axial type (0, 1, 2; 3 = not axial) and the
// sign bits of the normal (bit n set when normal[n] < 0).
struct plane_t {
  vector3_t normal;
  float dist;
  byte type;
  byte signbits;
  byte pad[2];
};
static_assert(sizeof(plane_t) == 20, "plane_t layout");

enum { PLANE_X = 0, PLANE_Y = 1, PLANE_Z = 2, PLANE_NON_AXIAL = 3 };

// File modes and seek origins (the game modules pass these numbers too).
enum fsMode_t { FS_READ = 0, FS_WRITE = 1, FS_APPEND = 2, FS_APPEND_SYNC = 3 };
enum fsOrigin_t { FS_SEEK_CUR = 0, FS_SEEK_END = 1, FS_SEEK_SET = 2 };

// Colour escapes: '^' followed by a colour character.
#define COLOR_ESCAPE '^'
#define S_COLOR_BLACK "^0"
#define S_COLOR_RED "^1"
#define S_COLOR_GREEN "^2"
#define S_COLOR_YELLOW "^3"
#define S_COLOR_BLUE "^4"
#define S_COLOR_CYAN "^5"
#define S_COLOR_MAGENTA "^6"
#define S_COLOR_WHITE "^7"

// printf-style argument checking of a declaration.
#if defined(__GNUC__)
#define PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define PRINTF_LIKE(fmt, args)
#endif
