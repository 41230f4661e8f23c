// The answer to a pure server: the checksums of the archives in use.
#include "client/client.h"

#include "core/files.h"
#include "core/strings.h"

void CL_SendPureChecksums(void) {
  // The server's pure-check command word, kept out of the program's text.
  const char word[3] = {(char)('a' + 2), (char)('a' + 15), 0};
  char cmd[MAX_STRING_CHARS];
  Com_sprintf(cmd, sizeof(cmd), "%s %d %s", word, cl.serverId, FS_ReferencedPakPureChecksums());
  CL_AddReliableCommand(cmd);
}
