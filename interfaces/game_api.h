// The server game "xvgame": its entry commands and system-call numbers.
#pragma once

#include "interfaces/module_abi.h"

// Entry commands of "xvgame".
enum gameExport_t {
  GAME_INIT = 0,                  // level time, clock ms, restart
  GAME_SHUTDOWN = 1,              // restart
  GAME_CLIENT_CONNECT = 2,        // client, first time, is bot -> 0 or refusal text pointer
  GAME_CLIENT_BEGIN = 3,          // client
  GAME_CLIENT_USERINFO_CHANGED = 4,
  GAME_CLIENT_DISCONNECT = 5,
  GAME_CLIENT_COMMAND = 6,        // client; the command is in the tokenizer
  GAME_CLIENT_MOVE = 7,           // client; the command through G_GET_USERCMD
  GAME_RUN_FRAME = 8,             // level time
  GAME_CONSOLE_COMMAND = 9,       // -> handled
  GAME_SNAPSHOT_CALLBACK = 10,    // entity, client's entity -> 0 leaves it out
  GAME_BOT_FRAME = 11,            // time
  GAME_BOT_POS_QUERY = 12,
  GAME_BOT_ENTITY_POS_QUERY = 13,
  GAME_BINARY_MESSAGE_RECEIVED = 14,  // client, data, length, command time
};

// System calls of "xvgame" (word 0 of the call).
enum gameImport_t {
  G_PRINT = 0,
  G_ERROR = 1,
  G_MILLISECONDS = 2,
  G_CVAR_REGISTER = 3,         // vmCvar_t *, name, default, flags
  G_CVAR_UPDATE = 4,           // vmCvar_t *
  G_CVAR_SET = 5,              // name, value
  G_CVAR_INTEGER = 6,          // name
  G_CVAR_STRING = 7,           // name, buffer, size
  G_CVAR_LATCHED_STRING = 8,   // name, buffer, size
  G_ARGC = 9,
  G_ARGV = 10,                 // index, buffer, size
  G_FS_OPEN = 11,              // name, handle out, mode
  G_FS_READ = 12,              // buffer, length, handle
  G_FS_WRITE = 13,             // buffer, length, handle
  G_FS_RENAME = 14,            // from, to
  G_FS_CLOSE = 15,             // handle
  G_EXEC_TEXT = 16,            // when, text
  G_LOCATE_GAME_DATA = 17,     // entities, count, size, player states, size
  G_DROP_CLIENT = 18,          // client, reason, ban seconds
  G_SERVER_COMMAND = 19,       // client (-1 all), text
  G_SET_CONFIGSTRING = 20,     // index, text
  G_GET_CONFIGSTRING = 21,     // index, buffer, size
  G_GET_USERINFO = 22,         // client, buffer, size
  G_SET_USERINFO = 23,         // client, text
  G_GET_SERVERINFO = 24,       // buffer, size
  G_SET_BRUSH_MODEL = 25,      // entity, "*n"
  G_TRACE = 26,                // results, start, mins, maxs, end, pass entity, mask
  G_POINT_CONTENTS = 27,       // point, pass entity
  G_IN_PVS = 28,
  G_IN_PVS_IGNORE_PORTALS = 29,
  G_AREA_PORTAL_STATE = 30,    // entity, open
  G_AREAS_CONNECTED = 31,
  G_LINK_ENTITY = 32,
  G_UNLINK_ENTITY = 33,
  G_ENTITIES_IN_BOX = 34,      // mins, maxs, list, maximum
  G_ENTITY_CONTACT = 35,       // mins, maxs, entity
  G_BOT_ALLOCATE_CLIENT = 36,
  G_BOT_FREE_CLIENT = 37,
  G_GET_USERCMD = 38,          // client, usercmd_t *
  G_GET_ENTITY_TOKEN = 39,     // buffer, size
  G_FS_FILE_LIST = 40,         // folder, extension, buffer, size
  G_DEBUG_POLYGON_CREATE = 41,
  G_DEBUG_POLYGON_DELETE = 42,
  G_REAL_TIME = 43,
  G_SNAP_VECTOR = 44,
  G_TRACE_CAPSULE = 45,
  G_ENTITY_CONTACT_CAPSULE = 46,
  G_GET_TAG = 47,              // entity, tag file, tag name, 12 floats out
  G_REGISTER_TAG = 48,
  G_REGISTER_SOUND = 49,       // name, compressed
  G_SOUND_LENGTH = 50,

  G_BOTLIB_SETUP = 200,
  G_BOTLIB_SHUTDOWN = 201,
  G_BOTLIB_VAR_SET = 202,
  G_BOTLIB_VAR_GET = 203,
  G_BOTLIB_DEFINE = 204,
  G_BOTLIB_START_FRAME = 205,
  G_BOTLIB_LOAD_MAP = 206,
  G_BOTLIB_UPDATE_ENTITY = 207,
  G_BOTLIB_TEST = 208,
  G_BOT_SNAPSHOT_ENTITY = 209,
  G_BOT_SERVER_COMMAND = 210,
  G_BOT_USER_COMMAND = 211,
  // 303 to 583 forward to the bot library's export slots.

  G_NOP = 584,
  G_SEND_BINARY_MESSAGE = 585,    // client, data, length
  G_BINARY_MESSAGE_STATUS = 586,  // client -> 0 none, 1 pending, 2 overflowed
};
