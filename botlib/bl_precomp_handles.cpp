// Source handles: the game modules' way into the precompiler.
#include "botlib/bl_precomp.h"

#include "botlib/bl_local.h"
#include "core/strings.h"

#include <cstring>

// Gives callers small integers in place of PCSource pointers, so that they can load, read, query
// and free a source without seeing its type. The table is the shared state: a load fills the first
// free slot, a free clears it, and the other calls look the source up through PC_SourceForHandle,
// where a bad or empty handle yields null. Slot 0 stays unused because 0 means failure.
static PCSource *pc_sourceFiles[MAX_SOURCEFILES];

static PCSource *PC_SourceForHandle(int handle) {
  if (handle < 1 || handle >= MAX_SOURCEFILES) return nullptr;
  return pc_sourceFiles[handle];
}

// The slot is found before the file is opened, so a full table costs no load.
int PC_LoadSourceHandle(const char *filename) {
  int handle = 1;
  while (handle < MAX_SOURCEFILES && pc_sourceFiles[handle]) handle++;
  if (handle >= MAX_SOURCEFILES || !filename) return 0;
  // Script_LoadFile reads a shared base folder, so it is set again here and not left at an earlier
  // caller's choice.
  Script_SetBaseFolder("");
  PCSource *source = PC_LoadSourceFile(filename);
  if (!source) return 0;
  pc_sourceFiles[handle] = source;
  return handle;
}

int PC_FreeSourceHandle(int handle) {
  PCSource *source = PC_SourceForHandle(handle);
  if (!source) return 0;
  PC_FreeSource(source);
  pc_sourceFiles[handle] = nullptr;
  return 1;
}

int PC_ReadTokenHandle(int handle, PCToken *pcToken) {
  PCSource *source = PC_SourceForHandle(handle);
  if (!source || !pcToken) return 0;
  ScriptToken token;
  // Cleared first because the fields are copied out even when the read fails.
  memset(&token, 0, sizeof(token));
  int ret = PC_ReadToken(source, &token);
  Xs_strncpyz(pcToken->string, token.string, sizeof(pcToken->string));
  pcToken->type = token.type;
  pcToken->subtype = token.subtype;
  pcToken->intvalue = token.intvalue;
  pcToken->floatvalue = (float)token.floatvalue;
  pcToken->line = token.line;
  pcToken->linescrossed = token.linescrossed;
  // Quotes come off strings only; a literal keeps its single quotes.
  if (pcToken->type == TOKEN_STRING) StripDoubleQuotes(pcToken->string);
  return ret;
}

int PC_SourceFileAndLine(int handle, char *filename, int *line) {
  PCSource *source = PC_SourceForHandle(handle);
  if (!source) return 0;
  // The caller's buffer must hold SCRIPT_NAME_CHARS.
  if (filename) Xs_strncpyz(filename, source->filename, SCRIPT_NAME_CHARS);
  if (line) *line = source->scriptstack ? source->scriptstack->line : 0;
  return 1;
}

void PC_UnreadLastTokenHandle(int handle) {
  PCSource *source = PC_SourceForHandle(handle);
  if (source) PC_UnreadSourceToken(source, &source->token);
}

// Reports the slots still in use but frees none.
void PC_CheckOpenSourceHandles(void) {
  for (int i = 1; i < MAX_SOURCEFILES; i++) {
    const PCSource *source = pc_sourceFiles[i];
    if (!source) continue;
    bl_import.Print(PRT_ERROR, "file %s still open in precompiler\n",
                    source->scriptstack ? source->scriptstack->filename : source->filename);
  }
}
