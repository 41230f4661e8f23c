// The server's system info (config string 1): server id, cheats, the pure
// lists and the system-info cvars it sets on the client.
#include "client/client.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"

#include <cstring>

// Cvars a server's system info may add to the client over the program's life:
// every one stays, so without a bound a server could fill the cvar table and
// the small zone and end the program.
enum { MAX_SERVER_CREATED_CVARS = 32 };
static int cl_serverCreatedCvars;

// Cvars of the local install and of the player's secrets: no server sets them.
static bool CL_IsLocalOnlyCvar(const char *name) {
  if (Cvar_IsSecret(name)) return true;  // any name holding "password"
  char lower[MAX_STRING_CHARS];
  Xs_strncpyz(lower, name, sizeof(lower));
  Xs_strlwr(lower);
  if (std::strstr(lower, "download")) return true;
  // Cvars whose text the client runs as commands.
  if (!std::strcmp(lower, "nextdemo") || !std::strcmp(lower, "activeaction")) return true;
  const size_t n = std::strlen(lower);
  return !std::strncmp(lower, "fs_", 3) && n >= 7 && !std::strcmp(lower + n - 4, "path");
}

int CL_SystemInfoMaySet(const char *name, const char *value, int cheats) {
  if (!name[0] || CL_IsLocalOnlyCvar(name)) return 0;
  if (!Xs_stricmp(name, "fs_game") && value[0] && !FS_IsPlainFolderName(value)) return 0;
  const cvar_t *var = Cvar_FindVar(name);
  if (!var) return cl_serverCreatedCvars < MAX_SERVER_CREATED_CVARS;
  if (var->flags & CVF_UNSAFE) return 0;
  // Read-only and init cvars are the server's to set only where the engine
  // marks them as system info (sv_cheats, fs_game).
  if ((var->flags & (CVF_READONLY | CVF_INIT)) && !(var->flags & CVF_SYSTEMINFO)) return 0;
  if ((var->flags & CVF_CHEAT) && !cheats) return 0;
  return 1;
}

void CL_SystemInfoChanged(void) {
  const char *systemInfo = CL_ConfigString(CFG_SYSTEMINFO);
  cl.serverId = Cvar_TextToInt(Info_ValueForKey(systemInfo, "sv_serverid"));
  std::memset(cl.clientLastSeen, 0, sizeof(cl.clientLastSeen));

  if (clc.demoplaying) return;  // a demo sets no cvars

  if (!Cvar_TextToInt(Info_ValueForKey(systemInfo, "sv_cheats"))) Cvar_ResetCheats();

  char sums[MAX_INFO_STRING], names[MAX_INFO_STRING];
  Xs_strncpyz(sums, Info_ValueForKey(systemInfo, "sv_paks"), sizeof(sums));
  Xs_strncpyz(names, Info_ValueForKey(systemInfo, "sv_pakNames"), sizeof(names));
  FS_PureServerSetLoadedPaks(sums, names);
  Xs_strncpyz(sums, Info_ValueForKey(systemInfo, "sv_referencedPaks"), sizeof(sums));
  Xs_strncpyz(names, Info_ValueForKey(systemInfo, "sv_referencedPakNames"), sizeof(names));
  FS_PureServerSetReferencedPaks(sums, names);

  // sv_cheats comes first among the pairs only by chance: decide the cheat
  // rule from the info itself.
  const bool cheats = Cvar_TextToInt(Info_ValueForKey(systemInfo, "sv_cheats")) != 0;
  const char *cursor = systemInfo;
  for (;;) {
    char key[MAX_INFO_STRING], value[MAX_INFO_STRING];
    Info_NextPair(&cursor, key, sizeof(key), value, sizeof(value));
    if (!key[0]) break;
    if (!CL_SystemInfoMaySet(key, value, cheats)) {
      Com_DevPrint("system info may not set %s\n", key);
      continue;
    }
    if (!Cvar_FindVar(key)) cl_serverCreatedCvars++;
    Cvar_ForceSet(key, value);
  }

  const bool pure = Cvar_FloatValue("sv_pure") != 0;
  if (pure != (cl_connectedToPureServer != 0) && cls.state <= CLS_CONNECTED) {
    cls.purgeRendererCache = 1;  // CL_FlagPureChanged
  }
  cl_connectedToPureServer = pure ? 1 : 0;
}
