// The library log: one file at most, opened through the import table's file
// services (so the file system's path rules apply).
#include "botlib/bl_log.h"

#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "core/strings.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

enum { LOG_NAME_CHARS = 1024 };

static struct {
  int handle;
  char name[LOG_NAME_CHARS];
} bl_log;

int Log_IsOpen(void) { return bl_log.handle != 0; }

void Log_Open(const char *name) {
  if (LibVarValue("log", "0") == 0) return;
  if (!name || !name[0]) {
    bl_import.Print(PRT_MESSAGE, "openlog <filename>\n");
    return;
  }
  if (bl_log.handle) {
    bl_import.Print(PRT_ERROR, "log file %s is already opened\n", bl_log.name);
    return;
  }
  // truncated first, then kept open for appending with a flush per write
  int handle = 0;
  bl_import.FileOpen(name, &handle, FS_WRITE);
  if (handle) {
    bl_import.FileClose(handle);
    handle = 0;
    bl_import.FileOpen(name, &handle, FS_APPEND_SYNC);
  }
  if (!handle) {
    bl_import.Print(PRT_ERROR, "can't open the log file %s\n", name);
    return;
  }
  bl_log.handle = handle;
  Xs_strncpyz(bl_log.name, name, sizeof(bl_log.name));
  bl_import.Print(PRT_MESSAGE, "Opened log %s\n", bl_log.name);
}

void Log_Close(void) {
  if (!bl_log.handle) return;
  bl_import.FileClose(bl_log.handle);
  bl_log.handle = 0;
  bl_import.Print(PRT_MESSAGE, "Closed log %s\n", bl_log.name);
}

void Log_Write(const char *fmt, ...) {
  if (!bl_log.handle) return;
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n > 0) {
    std::vector<char> text((size_t)n + 1);
    vsnprintf(text.data(), text.size(), fmt, again);
    bl_import.FileWrite(text.data(), n, bl_log.handle);
  }
  va_end(again);
}
