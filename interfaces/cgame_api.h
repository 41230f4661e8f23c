// The client game "cgame": its entry commands, system-call numbers and the
// records it receives from the engine.
#pragma once

#include "interfaces/basic_types.h"
#include "interfaces/module_abi.h"
#include "interfaces/records.h"

#include <cstddef>

enum cgameExport_t {
  CG_INIT = 0,              // server message number, server command sequence, client, demo playing
  CG_SHUTDOWN = 1,
  CG_CONSOLE_COMMAND = 2,   // -> handled; the command is in the tokenizer
  CG_DRAW_ACTIVE_FRAME = 3, // server time, stereo view, demo playing
  CG_KEY_EVENT = 6,         // key, down
  CG_MOUSE_EVENT = 7,       // dx, dy
  CG_EVENT_MODE = 8,        // mode
  CG_GET_TAG = 9,           // entity, tag name, out 12 floats -> found
  CG_CHECK_KEY_EXEC = 10,   // key -> taken
  CG_WANTS_RAW_KEYS = 11,   // -> flag
  CG_BINARY_MESSAGE = 12,   // data, length, server time
};

// System calls of "cgame" (word 0 of the call). Floats travel as their bits.
enum cgameImport_t {
  CGS_PRINT = 0,
  CGS_ERROR = 1,
  CGS_MILLISECONDS = 2,
  CGS_CVAR_REGISTER = 3,       // vmCvar_t *, name, default, flags
  CGS_CVAR_UPDATE = 4,         // vmCvar_t *
  CGS_CVAR_SET = 5,            // name, value
  CGS_CVAR_STRING = 6,         // name, buffer, size
  CGS_CVAR_LATCHED_STRING = 7, // name, buffer, size
  CGS_ARGC = 8,
  CGS_ARGV = 9,                // n, buffer, size
  CGS_ARGS = 10,               // buffer, size
  CGS_FS_OPEN = 11,            // name, handle out, mode -> length
  CGS_FS_READ = 12,            // buffer, length, handle
  CGS_FS_WRITE = 13,           // buffer, length, handle -> written
  CGS_FS_CLOSE = 14,           // handle
  CGS_FS_FILE_LIST = 15,       // path, extension, buffer, size -> count
  CGS_FS_DELETE = 16,          // name
  CGS_EXEC_TEXT = 17,          // text, appended to the command buffer
  CGS_ADD_COMMAND = 18,        // name
  CGS_CLIENT_COMMAND = 19,     // text, a reliable command to the server
  CGS_UPDATE_SCREEN = 20,
  CGS_CM_LOAD_MAP = 21,        // name
  CGS_CM_NUM_INLINE_MODELS = 22,
  CGS_CM_INLINE_MODEL = 23,    // index
  CGS_CM_TEMP_BOX_MODEL = 25,  // mins, maxs
  CGS_CM_POINT_CONTENTS = 26,  // point, model
  CGS_CM_TRANSFORMED_POINT_CONTENTS = 27,  // point, model, origin, angles
  CGS_CM_BOX_TRACE = 28,       // result, start, end, mins, maxs, model, mask
  CGS_CM_TRANSFORMED_BOX_TRACE = 29,  // ... and origin, angles
  CGS_CM_CAPSULE_TRACE = 30,
  CGS_CM_TRANSFORMED_CAPSULE_TRACE = 31,
  CGS_CM_TEMP_CAPSULE_MODEL = 32,
  CGS_R_MARK_FRAGMENTS = 33,
  CGS_R_PROJECT_DECAL = 34,
  CGS_R_CLEAR_DECALS = 35,
  CGS_S_START_SOUND = 36,          // origin, entity, channel, sound, volume
  CGS_S_START_SOUND_EX = 37,       // origin, entity, channel, sound, flags, volume
  CGS_S_START_LOCAL_SOUND = 38,    // sound, channel, volume
  CGS_S_CLEAR_LOOPING_SOUNDS = 39,
  CGS_S_CLEAR_SOUNDS = 40,         // 0 or 1
  CGS_S_ADD_LOOPING_SOUND = 41,    // origin, velocity, range, sound, volume, start time
  CGS_S_UPDATE_ENTITY_POSITION = 42,
  CGS_S_VOICE_AMPLITUDE = 43,
  CGS_S_RESPATIALIZE = 44,         // entity, origin, axis, in water
  CGS_S_REGISTER_SOUND = 45,       // name, compressed
  CGS_S_START_BACKGROUND_TRACK = 46,
  CGS_S_FADE_STREAMING_SOUND = 47, // float, ms, stream
  CGS_S_FADE_ALL_SOUNDS = 48,      // float, ms, stop at end
  CGS_S_START_STREAMING_SOUND = 49,
  CGS_S_SOUND_LENGTH = 50,
  CGS_S_CURRENT_SOUND_TIME = 51,
  CGS_R_LOAD_WORLD_MAP = 52,
  CGS_R_REGISTER_MODEL = 53,
  CGS_R_REGISTER_SKIN = 54,
  CGS_R_REGISTER_SHADER = 55,
  CGS_R_SKIN_MODEL = 56,
  CGS_R_SHADER_FROM_MODEL = 57,
  CGS_R_REGISTER_FONT = 58,
  CGS_R_CLEAR_SCENE = 59,
  CGS_R_ADD_REF_ENTITY = 60,
  CGS_R_ENTITY_TOKEN = 61,         // buffer, size
  CGS_R_ADD_POLY = 62,
  CGS_R_ADD_POLYS = 63,
  CGS_R_ADD_POLY_BUFFER = 64,
  CGS_R_ADD_LIGHT = 65,
  CGS_R_ADD_CORONA = 66,
  CGS_R_SET_FOG = 67,
  CGS_R_SET_GLOBAL_FOG = 68,
  CGS_R_RENDER_SCENE = 69,
  CGS_R_SAVE_VIEW_PARMS = 70,
  CGS_R_RESTORE_VIEW_PARMS = 71,
  CGS_R_SET_COLOR = 72,
  CGS_R_STRETCH_PIC = 73,
  CGS_R_STRETCH_PIC_GRADIENT = 74,
  CGS_R_MODEL_BOUNDS = 75,
  CGS_R_LERP_TAG = 76,
  CGS_GET_GLCONFIG = 77,           // glconfig_t *
  CGS_GET_GAMESTATE = 78,          // cgGameState_t *
  CGS_CURRENT_SNAPSHOT_NUMBER = 79,  // number out, server time out
  CGS_GET_SNAPSHOT = 80,           // number, snapshot_t * -> filled
  CGS_GET_SERVER_COMMAND = 81,     // number -> act on it
  CGS_CURRENT_CMD_NUMBER = 82,
  CGS_GET_USERCMD = 83,            // number, usercmd_t * -> filled
  CGS_SET_USERCMD_VALUE = 84,      // value, value 2, sensitivity (float), value 3
  CGS_SET_VISIBILITY_ORIGIN = 85,  // x, y, z (floats)
  CGS_R_REGISTER_SHADER_NOMIP = 86,
  CGS_HUNK_FREE_SPACE = 87,
  CGS_KEY_IS_DOWN = 88,
  CGS_KEY_GET_CATCHER = 89,
  CGS_KEY_SET_CATCHER = 90,
  CGS_KEY_FOR_BINDING = 91,
  CGS_KEY_GET_OVERSTRIKE = 92,
  CGS_KEY_SET_OVERSTRIKE = 93,
  CGS_PC_ADD_GLOBAL_DEFINE = 94,
  CGS_PC_LOAD_SOURCE = 95,
  CGS_PC_FREE_SOURCE = 96,
  CGS_PC_READ_TOKEN = 97,
  CGS_PC_SOURCE_FILE_AND_LINE = 98,
  CGS_PC_UNREAD_TOKEN = 99,
  CGS_S_STOP_BACKGROUND_TRACK = 100,
  CGS_REAL_TIME = 101,             // time record -> seconds
  CGS_SNAP_VECTOR = 102,
  CGS_REMOVE_COMMAND = 103,
  CGS_CIN_PLAY = 105,
  CGS_CIN_STOP = 106,
  CGS_CIN_RUN = 107,
  CGS_CIN_DRAW = 108,
  CGS_CIN_SET_EXTENTS = 109,
  CGS_R_REMAP_SHADER = 110,
  CGS_S_ADD_REAL_LOOPING_SOUND = 111,
  CGS_S_STOP_STREAMING_SOUND = 112,
  CGS_CAM_LOAD = 113,              // slot, name
  CGS_CAM_START = 114,             // slot, time
  CGS_CAM_STOP = 115,              // slot
  CGS_CAM_INFO = 116,              // slot, time, origin out, angles out, fov out
  CGS_PRINT_INT = 159,             // text, integer
  CGS_PRINT_FLOAT = 160,           // text, float
  CGS_INGAME_POPUP = 162,          // menu
  CGS_NOP_163 = 163,
  CGS_R_ROTATED_PIC = 164,
  CGS_R_ADD_2D_POLYS = 165,
  CGS_KEY_GET_BINDING = 166,       // key, buffer, size
  CGS_KEY_SET_BINDING = 167,       // key, text
  CGS_KEY_NAME = 168,              // key, buffer, size
  CGS_KEY_KEYS_FOR_BINDING = 169,  // text, first out, second out
  CGS_TRANSLATE_STRING = 170,      // text, buffer
  CGS_R_IN_PVS = 171,
  CGS_GET_HUNK_INFO = 172,         // used out, expected out
  CGS_NOP_173 = 173,
  CGS_SEND_BINARY_MESSAGE = 174,   // data, length
  CGS_BINARY_MESSAGE_STATUS = 175,
  CGS_R_LOAD_DYNAMIC_SHADER = 176,
  CGS_R_RENDER_TO_TEXTURE = 177,
  CGS_R_TEXTURE_ID = 178,
  CGS_R_FINISH = 179,
  CGS_LAST = 179,
};

enum {
  CG_MAX_SNAPSHOT_ENTITIES = 512,
  CG_AREAMASK_BYTES = 32,
  CG_TRANSLATED_CHARS = 1024,      // buffer of CGS_TRANSLATE_STRING
};

// Config strings: offsets into one character store (offset 0 is "").
struct gameState_t {
  int32_t stringOffsets[MAX_CONFIGSTRINGS];
  char stringData[MAX_GAMESTATE_CHARS];
  int32_t dataCount;
};
static_assert(sizeof(gameState_t) == 20100, "gameState_t layout");

// A snapshot as the client game receives it (CGS_GET_SNAPSHOT).
struct snapshot_t {
  int32_t snapFlags;
  int32_t ping;
  int32_t serverTime;
  byte areamask[CG_AREAMASK_BYTES];
  playerState_t ps;
  int32_t numEntities;
  entityState_t entities[CG_MAX_SNAPSHOT_ENTITIES];
  int32_t unused;  // never written by the engine
  int32_t serverCommandSequence;
};
static_assert(offsetof(snapshot_t, areamask) == 12, "snapshot_t layout");
static_assert(offsetof(snapshot_t, ps) == 44, "snapshot_t layout");
static_assert(offsetof(snapshot_t, serverCommandSequence) ==
                  offsetof(snapshot_t, entities) + sizeof(entityState_t) * CG_MAX_SNAPSHOT_ENTITIES + 4,
              "snapshot_t layout");
