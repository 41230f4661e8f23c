// Game-module libraries: file names, the folders searched, the pure-server
// extraction of client-side modules, loading and unloading.
#pragma once

#include "interfaces/module_abi.h"

enum { MAX_DLL_PATH = 64 };  // the loaded path kept in a module slot, NUL included

// module + "_mp_" + "x64" + ".dll"; one static buffer, overwritten by the next call.
const char *Sys_GetDllName(const char *name);

// Finds, loads and binds a module library; hands it the system-call entry.
// fqpath (MAX_DLL_PATH bytes) receives the path loaded, cut to 63
// characters. Returns null (fqpath empty, entry null) when no library loads
// or one lacks an export. Libraries are opened by absolute path only.
void *Sys_LoadDll(const char *name, char *fqpath, vmMain_t *entryPoint, dllSyscall_t systemCalls);
void Sys_UnloadDll(void *handle);

// The client's pure-server flag, set from the server's system information
// (always 0 in dedserver).
extern int cl_connectedToPureServer;
