// The client game "cgame": its entry commands.
#pragma once

#include "interfaces/module_abi.h"

enum cgameExport_t {
  CG_INIT = 0,
  CG_SHUTDOWN = 1,
  CG_CONSOLE_COMMAND = 2,
  CG_DRAW_ACTIVE_FRAME = 3,
  CG_KEY_EVENT = 6,
  CG_MOUSE_EVENT = 7,
  CG_EVENT_MODE = 8,
  CG_GET_TAG = 9,
  CG_CHECK_KEY_EXEC = 10,
  CG_WANTS_RAW_KEYS = 11,
  CG_BINARY_MESSAGE = 12,
};
