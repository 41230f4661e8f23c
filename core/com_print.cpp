// Print paths: the redirect buffer, the client and system consoles and the
// console log "qzconsole.log".
#include "core/common.h"

#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"
#include "platform/sys.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

// Formats messages and routes them: into the caller's buffer while a redirect is active, else to
// the consoles and the log. Cvars are looked up by name on each print, because printing starts
// before the shared cvar pointers are filled. The log is opened by the first print that finds it
// enabled and the file system ready.
static char *rd_buffer;
static int rd_buffersize;
static void (*rd_flush)(const char *text);

static fileHandle_t logfile;
// Set while the log is being opened. The opening code prints too, and without this a failed open
// would call itself again without end.
static bool logfileOpening;

void Com_RedirectBegin(char *buffer, int size, void (*flush)(const char *text)) {
  if (!buffer || !size || !flush) return;
  rd_buffer = buffer;
  rd_buffersize = size;
  rd_flush = flush;
  rd_buffer[0] = 0;
}

static void Com_RedirectClear(void) {
  rd_buffer = nullptr;
  rd_buffersize = 0;
  rd_flush = nullptr;
}

void Com_RedirectEnd(void) {
  if (rd_flush) rd_flush(rd_buffer);
  Com_RedirectClear();
}

static void Com_PrintText(const char *msg);

void Com_RedirectDrop(void) {
  const char *pending = rd_buffer;
  // Cleared first, so the pending text takes the normal route instead of going back into the
  // buffer.
  Com_RedirectClear();
  if (pending && pending[0]) Com_PrintText(pending);
}

static void Com_OpenLogFile(void) {
  logfileOpening = true;
  logfile = FS_FOpenFileWrite("qzconsole.log");
  if (logfile) {
    time_t now = time(nullptr);
    char stamp[32];
    struct tm local;
    localtime_r(&now, &local);
    // asctime's 24-character form and its line break
    strftime(stamp, sizeof(stamp), "%a %b %e %H:%M:%S %Y\n", &local);
    // The handle is already set, so this line also lands in the new log.
    Com_Print("logfile opened on %s\n", stamp);
    if (Cvar_IntegerValue("logfile") > 1) FS_ForceFlush(logfile);
  }
  logfileOpening = false;
}

static void Com_PrintText(const char *msg) {
  if (rd_buffer) {
    // One byte is kept for the terminator: with a size of 100, 60 characters held and 50 new ones,
    // 110 exceeds 99 and the buffer is flushed first.
    if ((int)(strlen(msg) + strlen(rd_buffer)) > rd_buffersize - 1) {
      rd_flush(rd_buffer);
      rd_buffer[0] = 0;
    }
    Xs_strcat(rd_buffer, rd_buffersize, msg);
    return;
  }

  cvar_t *dedicated = Cvar_FindVar("dedicated");
  // Until the dedicated cvar exists, text skips the client console.
  if (dedicated && dedicated->integer == 0) CL_ConsolePrint(msg);
  Sys_Print(msg);

  cvar_t *log = Cvar_FindVar("logfile");
  if (!log || !log->integer) return;
  if (!logfile) {
    if (FS_Initialized() && !logfileOpening) Com_OpenLogFile();
    if (!logfile) return;
  }
  if (FS_Initialized()) FS_Write(msg, (int)strlen(msg), logfile);
}

static void Com_PrintFormatted(const char *fmt, va_list ap) {
  char msg[MAX_PRINT_MSG];
  vsnprintf(msg, MAX_PRINT_MSG - 1, fmt, ap);
  Com_PrintText(msg);
}

void Com_Print(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Com_PrintFormatted(fmt, ap);
  va_end(ap);
}

void Com_DevPrint(const char *fmt, ...) {
  cvar_t *developer = Cvar_FindVar("developer");
  if (!developer || developer->integer != 1) return;
  va_list ap;
  va_start(ap, fmt);
  Com_PrintFormatted(fmt, ap);
  va_end(ap);
}

fileHandle_t Com_LogFileHandle(void) { return logfile; }

void Com_CloseLogFile(void) {
  if (logfile) {
    FS_FCloseFile(logfile);
    logfile = 0;
  }
}
