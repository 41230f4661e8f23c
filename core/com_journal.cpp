// The event source and the event journal: "journal.dat" records every event
// taken from the platform, or replays them in place of the platform.
#include "core/common.h"

#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "platform/events.h"

#include <cstring>

// Supplies the event loop with events and can put a file between it and the platform.
// Com_ReadEvent chooses by the journal cvar: 2 replays a record, 1 takes a live event and writes
// it down, and otherwise the event passes straight through. A record is a fixed 32-byte header
// followed by its payload, so one short read or write would misplace what follows and is fatal.
// Com_OpenJournal needs the cvar and the file system in place.
enum {
  // Largest payload a replayed record may claim: a packet event's address
  // and datagram, or a console line, fit well within it.
  MAX_JOURNAL_PAYLOAD = 0x100000,
};

fileHandle_t com_journalFile;
fileHandle_t com_journalDataFile;

static comEventSource_t com_eventSource;

void Com_SetEventSource(comEventSource_t source) { com_eventSource = source; }

void Com_OpenJournal(void) {
  int mode = com_journal->integer;
  if (mode == 1) {
    Com_Print("Journaling events\n");
    com_journalFile = FS_FOpenFileWrite("journal.dat");
    com_journalDataFile = FS_FOpenFileWrite("journaldata.dat");
  } else if (mode == 2) {
    Com_Print("Replaying journaled events\n");
    FS_FOpenFileRead("journal.dat", &com_journalFile, 1);
    FS_FOpenFileRead("journaldata.dat", &com_journalDataFile, 1);
  }
  // Both files or neither: if one fails, the other is closed and the cvar goes back to 0, so
  // events come from the platform.
  if (mode && (!com_journalFile || !com_journalDataFile)) {
    Cvar_ForceSet("journal", "0");
    if (com_journalFile) FS_FCloseFile(com_journalFile);
    if (com_journalDataFile) FS_FCloseFile(com_journalDataFile);
    com_journalFile = 0;
    com_journalDataFile = 0;
    Com_Print("Couldn't open journal files\n");
  }
}

void Com_CloseJournal(void) {
  if (com_journalFile) {
    FS_FCloseFile(com_journalFile);
    com_journalFile = 0;
  }
}

// Stores the low byte first on any machine: 258 becomes 2, 1, 0, 0.
static void Com_PutInt(byte *p, int32_t v) {
  uint32_t u = (uint32_t)v;
  p[0] = (byte)u;
  p[1] = (byte)(u >> 8);
  p[2] = (byte)(u >> 16);
  p[3] = (byte)(u >> 24);
}

static int32_t Com_GetInt(const byte *p) {
  // Widened to unsigned before shifting, since a byte of 128 or more shifted by 24 would overflow
  // an int.
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

static engineEvent_t Com_ReplayEvent(void) {
  byte record[JOURNAL_RECORD_BYTES];
  if (FS_Read(record, JOURNAL_RECORD_BYTES, com_journalFile) != JOURNAL_RECORD_BYTES) {
    Com_RaiseError(ERRK_FATAL, "Error reading from journal file");
  }
  engineEvent_t ev = {};
  ev.time = Com_GetInt(record + 0);
  ev.type = Com_GetInt(record + 4);
  ev.value = Com_GetInt(record + 8);
  ev.value2 = Com_GetInt(record + 12);
  ev.payloadLength = Com_GetInt(record + 16);
  // The length comes from the file, so it is checked before it sizes an allocation.
  if (ev.payloadLength < 0 || ev.payloadLength > MAX_JOURNAL_PAYLOAD) {
    Com_RaiseError(ERRK_FATAL, "Error reading from journal file");
  }
  if (ev.payloadLength) {
    // A zone block, as for live events, so whoever takes the event frees it in the same way.
    ev.payload = Z_AllocZeroed(ev.payloadLength);
    if (FS_Read(ev.payload, ev.payloadLength, com_journalFile) != ev.payloadLength) {
      Com_RaiseError(ERRK_FATAL, "Error reading from journal file");
    }
  }
  return ev;
}

static void Com_RecordEvent(const engineEvent_t &ev) {
  // Zeroed so that bytes 20 to 31, where the structure has padding and the pointer, are written as
  // 0 and not as a memory address.
  byte record[JOURNAL_RECORD_BYTES] = {};
  Com_PutInt(record + 0, ev.time);
  Com_PutInt(record + 4, ev.type);
  Com_PutInt(record + 8, ev.value);
  Com_PutInt(record + 12, ev.value2);
  Com_PutInt(record + 16, ev.payloadLength);
  if (FS_Write(record, JOURNAL_RECORD_BYTES, com_journalFile) != JOURNAL_RECORD_BYTES) {
    Com_RaiseError(ERRK_FATAL, "Error writing to journal file");
  }
  if (ev.payloadLength > 0 && ev.payload) {
    if (FS_Write(ev.payload, ev.payloadLength, com_journalFile) != ev.payloadLength) {
      Com_RaiseError(ERRK_FATAL, "Error writing to journal file");
    }
  }
}

engineEvent_t Com_ReadEvent(void) {
  // Events may be read before the cvar exists; that counts as journaling off.
  int mode = com_journal ? com_journal->integer : 0;
  if (mode == 2 && com_journalFile) return Com_ReplayEvent();

  engineEvent_t ev = com_eventSource ? com_eventSource() : Sys_GetEvent();
  // Recorded before it is handed on, because the receiver frees the payload.
  if (mode == 1 && com_journalFile) Com_RecordEvent(ev);
  return ev;
}
