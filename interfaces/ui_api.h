// The user interface "ui": its API version and entry commands.
#pragma once

#include "interfaces/module_abi.h"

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
