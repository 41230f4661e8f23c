// The config-string store, its pushes to clients, and user infos.
#include "server/server.h"

#include "core/common.h"
#include "core/memory.h"
#include "core/strings.h"

#include <cstring>

// Keeps the config strings in sv.configstrings as separately allocated copies and sends changes to
// the clients. Setting a string only stores it and marks its index; SV_SendChangedConfigstrings
// later walks the marks, so several changes in between cost one send. User infos are kept in the
// client slots and need a valid client number.
enum {
  CS_COMMAND_MAX = 1000,  // a shorter string goes as one "cs" command
  CS_CHUNK_CHARS = 999,   // longer ones in "bcs" chunks of this size
};

static char *SV_CopyConfigstring(const char *text) {
  if (!text[0]) return Z_CopyString("");
  size_t len = strlen(text);
  char *copy = (char *)Z_TagMalloc((int)len + 1, MEMTAG_GENERAL);
  memcpy(copy, text, len + 1);
  return copy;
}

// The strings have to be freed first, since the zeroing wipes the only pointers to them.
void SV_ClearMapState(void) {
  for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
    if (sv.configstrings[i]) Z_Free(sv.configstrings[i]);
  }
  memset(&sv, 0, sizeof(sv));
}

static void SV_CheckConfigstringIndex(int index, const char *fmt) {
  // The cast turns a negative index into a huge one, so one comparison covers both ends.
  if ((unsigned)index >= MAX_CONFIGSTRINGS) Com_RaiseError(ERRK_DROP, fmt, index);
}

static void SV_StoreConfigstring(int index, const char *text, int modified) {
  SV_CheckConfigstringIndex(index, "SV_SetConfigstring: bad index %i\n");
  if (!text) text = "";
  const char *old = sv.configstrings[index] ? sv.configstrings[index] : "";
  // An unchanged string is not marked, so setting it again sends nothing.
  if (!strcmp(old, text)) return;
  // Copied before the old string is freed, because text may point into it.
  char *copy = SV_CopyConfigstring(text);
  if (sv.configstrings[index]) Z_Free(sv.configstrings[index]);
  sv.configstrings[index] = copy;
  // The mark is only ever set here: a later change without update does not cancel a send that is
  // already due.
  if (modified) sv.configstringModified[index] = 1;
}

void SV_SetConfigstring(int index, const char *text) { SV_StoreConfigstring(index, text, 1); }

void SV_SetConfigstringNoUpdate(int index, const char *text) {
  SV_StoreConfigstring(index, text, 0);
}

void SV_GetConfigstring(int index, char *buffer, int bufferSize) {
  if (bufferSize < 1) {
    Com_RaiseError(ERRK_DROP, "SV_GetConfigstring: bufferSize == %i", bufferSize);
  }
  SV_CheckConfigstringIndex(index, "SV_GetConfigstring: bad index %i\n");
  const char *text = sv.configstrings[index] ? sv.configstrings[index] : "";
  Xs_strncpyz(buffer, text, bufferSize);
}

// The quoted part of a "cs"/"bcs" command: a '"' would end the argument on
// the client, so it travels as '\''.
static void SV_QuoteSafeCopy(char *dest, const char *src, int count) {
  // Characters are replaced one for one, so the length stays the same; dest needs count + 1 bytes.
  for (int i = 0; i < count; i++) dest[i] = src[i] == '"' ? '\'' : src[i];
  dest[count] = 0;
}

static void SV_SendConfigstring(client_t *cl, int index) {
  const char *text = sv.configstrings[index] ? sv.configstrings[index] : "";
  int len = (int)strlen(text);
  char chunk[CS_COMMAND_MAX + 1];

  // 999 characters still fit one command. 1000 go as 999 and 1, "bcs0" then "bcs2"; 2500 go as
  // 999, 999 and 502 with a "bcs1" between. Chunked text has at least two parts, so the first is
  // never also the last.
  if (len < CS_COMMAND_MAX) {
    SV_QuoteSafeCopy(chunk, text, len);
    SV_SendServerCommand(cl, "cs %i \"%s\"\n", index, chunk);
    return;
  }

  for (int sent = 0; sent < len; sent += CS_CHUNK_CHARS) {
    int count = len - sent < CS_CHUNK_CHARS ? len - sent : CS_CHUNK_CHARS;
    const char *word = "bcs1";
    if (sent == 0) {
      word = "bcs0";
    } else if (sent + count >= len) {
      word = "bcs2";
    }
    SV_QuoteSafeCopy(chunk, text + sent, count);
    SV_SendServerCommand(cl, "%s %i \"%s\"\n", word, index, chunk);
  }
}

void SV_SendChangedConfigstrings(void) {
  for (int index = 0; index < MAX_CONFIGSTRINGS; index++) {
    if (!sv.configstringModified[index]) continue;
    // Cleared before the state test, so a change made while no game runs is not sent later from
    // this mark.
    sv.configstringModified[index] = 0;
    if (sv.state != SS_GAME && !sv.restarting) continue;

    int slots = SV_ClientSlotCount();
    for (int i = 0; i < slots; i++) {
      client_t *cl = &svs.clients[i];
      if (cl->state < CS_PRIMED) continue;
      int flags = SV_ClientServerFlags(cl);
      if (index == CFG_SERVERINFO && (flags & SVF_NO_SERVERINFO)) continue;
      if ((SV_GameIsSinglePlayer() || SV_GameIsCoop()) && (flags & SVF_BOT)) continue;
      SV_SendConfigstring(cl, index);
    }
  }
}

void SV_SetUserinfo(int clientNum, const char *text) {
  if (clientNum < 0 || clientNum >= SV_ClientSlotCount()) {
    Com_RaiseError(ERRK_DROP, "SV_SetUserinfo: bad index %i\n", clientNum);
  }
  client_t *cl = &svs.clients[clientNum];
  Xs_strncpyz(cl->userinfo, text ? text : "", sizeof(cl->userinfo));
  // The name is a copy taken from the user info, so both have to change together; an empty text
  // clears both.
  Xs_strncpyz(cl->name, Info_ValueForKey(cl->userinfo, "name"), sizeof(cl->name));
}

void SV_GetUserinfo(int clientNum, char *buffer, int bufferSize) {
  if (bufferSize < 1) {
    Com_RaiseError(ERRK_DROP, "SV_GetUserinfo: bufferSize == %i", bufferSize);
  }
  if (clientNum < 0 || clientNum >= SV_ClientSlotCount()) {
    Com_RaiseError(ERRK_DROP, "SV_GetUserinfo: bad index %i\n", clientNum);
  }
  Xs_strncpyz(buffer, svs.clients[clientNum].userinfo, bufferSize);
}
