// The library log ("botlib.log"), written through the engine's file system
// and flushed after every write. Opens only while library variable "log" is
// non-zero.
#pragma once

#include "interfaces/basic_types.h"

void Log_Open(const char *name);
void Log_Close(void);
void Log_Write(const char *fmt, ...) PRINTF_LIKE(1, 2);
int Log_IsOpen(void);
