// The user interface "ui": its API version and entry commands.
#pragma once

#include "interfaces/module_abi.h"

#include <cstdint>

enum { UI_API_VERSION = 4 };

enum uiExport_t {
  UI_GET_API_VERSION = 0,
  UI_INIT = 1,
  UI_SHUTDOWN = 2,
  UI_KEY_EVENT = 3,
  UI_MOUSE_EVENT = 4,
  UI_REFRESH = 5,
  UI_IS_FULLSCREEN = 6,
  UI_SET_ACTIVE_MENU = 7,
  UI_CONSOLE_COMMAND = 9,
  UI_DRAW_CONNECT_SCREEN = 10,
  UI_CHECK_KEY_EXEC = 12,
  UI_WANTS_RAW_KEYS = 13,
};

// System calls of "ui" (word 0 of the call). Floats travel as their bits.
enum uiImport_t {
  UIS_ERROR = 0,
  UIS_PRINT = 1,
  UIS_MILLISECONDS = 2,
  UIS_CVAR_SET = 3,            // name, value
  UIS_CVAR_VALUE = 4,          // name -> float
  UIS_CVAR_STRING = 5,         // name, buffer, size
  UIS_CVAR_LATCHED_STRING = 6, // name, buffer, size
  UIS_CVAR_SET_VALUE = 7,      // name, float
  UIS_CVAR_RESET = 8,          // name
  UIS_CVAR_CREATE = 9,         // name, value, flags
  UIS_CVAR_INFO_STRING = 10,   // flag bits, buffer, size
  UIS_ARGC = 11,
  UIS_ARGV = 12,               // n, buffer, size
  UIS_EXEC_TEXT = 13,          // when, text
  UIS_ADD_COMMAND = 14,        // name
  UIS_FS_OPEN = 15,            // name, handle out, mode -> length
  UIS_FS_READ = 16,
  UIS_FS_WRITE = 17,
  UIS_FS_CLOSE = 18,
  UIS_FS_FILE_LIST = 19,       // folder, extension, buffer, size -> count
  UIS_FS_DELETE = 20,
  UIS_R_REGISTER_MODEL = 22,
  UIS_R_REGISTER_SKIN = 23,
  UIS_R_REGISTER_SHADER_NOMIP = 24,
  UIS_R_CLEAR_SCENE = 25,
  UIS_R_ADD_REF_ENTITY = 26,
  UIS_R_ADD_POLY = 27,
  UIS_R_ADD_POLYS = 28,
  UIS_R_ADD_LIGHT = 29,
  UIS_R_ADD_CORONA = 30,
  UIS_R_RENDER_SCENE = 31,
  UIS_R_SET_COLOR = 32,
  UIS_R_ADD_2D_POLYS = 33,
  UIS_R_STRETCH_PIC = 34,
  UIS_R_ROTATED_PIC = 35,
  UIS_UPDATE_SCREEN = 36,
  UIS_R_LERP_TAG = 37,
  UIS_S_REGISTER_SOUND = 39,
  UIS_S_START_LOCAL_SOUND = 40,
  UIS_S_FADE_STREAMING_SOUND = 41,
  UIS_S_FADE_ALL_SOUNDS = 42,
  UIS_KEY_NAME = 43,           // key, buffer, size
  UIS_KEY_GET_BINDING = 44,    // key, buffer, size
  UIS_KEY_SET_BINDING = 45,    // key, text
  UIS_KEY_KEYS_FOR_BINDING = 46,
  UIS_KEY_IS_DOWN = 47,
  UIS_KEY_GET_OVERSTRIKE = 48,
  UIS_KEY_SET_OVERSTRIKE = 49,
  UIS_KEY_CLEAR_STATES = 50,
  UIS_KEY_GET_CATCHER = 51,
  UIS_KEY_SET_CATCHER = 52,
  UIS_CLIPBOARD_TEXT = 53,     // buffer, size
  UIS_GET_GLCONFIG = 54,       // glconfig_t *
  UIS_GET_CLIENT_STATE = 55,   // uiClientState_t *
  UIS_GET_CONFIGSTRING = 56,   // index, buffer, size -> 1 or 0
  UIS_PING_QUEUE_COUNT = 61,
  UIS_CLEAR_PING = 62,
  UIS_GET_PING = 63,           // n, buffer, size, time out
  UIS_GET_PING_INFO = 64,      // n, buffer, size
  UIS_CVAR_REGISTER = 65,      // vmCvar_t *, name, value, flags
  UIS_CVAR_UPDATE = 66,
  UIS_HUNK_FREE_SPACE = 67,
  UIS_R_REGISTER_FONT = 70,
  UIS_R_MODEL_BOUNDS = 71,
  UIS_PC_ADD_GLOBAL_DEFINE = 72,
  UIS_PC_REMOVE_ALL_GLOBAL_DEFINES = 73,
  UIS_PC_LOAD_SOURCE = 74,
  UIS_PC_FREE_SOURCE = 75,
  UIS_PC_READ_TOKEN = 76,
  UIS_PC_SOURCE_FILE_AND_LINE = 77,
  UIS_PC_UNREAD_TOKEN = 78,
  UIS_S_STOP_BACKGROUND_TRACK = 79,
  UIS_S_START_BACKGROUND_TRACK = 80,
  UIS_REAL_TIME = 81,
  UIS_SERVER_COUNT = 82,       // source
  UIS_SERVER_ADDRESS = 83,     // source, n, buffer, size
  UIS_SERVER_INFO = 84,        // source, n, buffer, size
  UIS_SERVER_SET_VISIBLE = 85, // source, n (-1 all), visible
  UIS_UPDATE_VISIBLE_PINGS = 86,
  UIS_RESET_PINGS = 87,
  UIS_LOAD_SERVER_CACHE = 88,
  UIS_SAVE_SERVER_CACHE = 89,
  UIS_ADD_SERVER = 90,         // source, name, address -> -1, 0, 1
  UIS_REMOVE_SERVER = 91,      // source, address
  UIS_CIN_PLAY = 92,
  UIS_CIN_STOP = 93,
  UIS_CIN_RUN = 94,
  UIS_CIN_DRAW = 95,
  UIS_CIN_SET_EXTENTS = 96,
  UIS_R_REMAP_SHADER = 97,
  UIS_SERVER_STATUS = 99,      // address, buffer, size
  UIS_SERVER_PING = 100,       // source, n
  UIS_SERVER_VISIBLE = 101,    // source, n
  UIS_COMPARE_SERVERS = 102,   // source, key, direction, first, second
  UIS_SERVER_IS_FAVORITE = 103,
  UIS_INFO_TEXT_LINE = 104,    // n, buffer
  UIS_NOP_105 = 105,
  UIS_CHECK_AUTOUPDATE = 106,
  UIS_GET_AUTOUPDATE = 107,
  UIS_TRANSLATE_STRING = 108,  // text, buffer
  UIS_OPEN_URL = 109,
  UIS_NOP_110 = 110,
  UIS_GET_HUNK_INFO = 209,     // current out, expected out
};

// The client's state as the menus see it (UIS_GET_CLIENT_STATE).
enum { UI_CLIENT_STATE_CHARS = 1024 };
struct uiClientState_t {
  int32_t connState;       // the client's connection state
  int32_t connectPacketCount;
  int32_t clientNum;
  char servername[UI_CLIENT_STATE_CHARS];
  char updateInfoString[UI_CLIENT_STATE_CHARS];
  char messageString[UI_CLIENT_STATE_CHARS];
};
static_assert(sizeof(uiClientState_t) == 12 + 3 * 1024, "uiClientState_t layout");

// Menus of UI_SET_ACTIVE_MENU the engine asks for.
enum { UIMENU_NONE = 0, UIMENU_MAIN = 1, UIMENU_INGAME = 2 };
