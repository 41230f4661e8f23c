// The renderer hook-up: the engine services the client hands the renderer
// (its import table) and the client's copy of the renderer's export table.
#include "client/client.h"

#include "collision/cm_public.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "platform/sys.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Connects the client and the renderer through two function tables. CL_InitRef fills the import
// table with engine services, some of them wrapped by the small functions here, hands it to
// GetRefAPI and copies the returned exports into re. Calls through re are valid only between
// CL_InitRef and CL_ShutdownRef; a null re.Shutdown marks the time outside.
refexport_t re;

int CL_RendererLoaded(void) { return re.Shutdown != nullptr; }

void CL_RefPrintf(int level, const char *fmt, ...) {
  char text[4096];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  if (level == PRINT_ALL) {
    Com_Print("%s", text);
  } else if (level == PRINT_DEVELOPER) {
    // The escapes pick entries of scr_colorTable: '1' is 49, and (49 - 16) & 31 gives 1, red; '3'
    // gives 3, yellow. Text of an unknown level is dropped.
    Com_DevPrint("^1%s", text);
  } else if (level == PRINT_WARNING) {
    Com_Print("^3%s", text);
  }
}

static void CL_RefError(int kind, const char *fmt, ...) {
  char text[4096];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  Com_RaiseError(static_cast<errorKind_t>(kind), "%s", text);
}

int CL_ScaledMilliseconds(void) {
  // At a timescale of 0.5, 2000 real milliseconds count as 1000.
  return static_cast<int>(Sys_Milliseconds() * com_timescale->value);
}

static void *CL_RefHunkAlloc(int size, int) { return Hunk_Alloc(size); }
// The tag lets CL_RefTagFree release every block the renderer still holds in one call.
void *CL_RefMalloc(int size) { return Z_TagMalloc(size, MEMTAG_RENDERER); }
void CL_RefTagFree(void) { Z_FreeTag(MEMTAG_RENDERER); }

static void CL_RefExecuteText(int when, const char *text) {
  Cbuf_ExecuteText(static_cast<exec_when>(when), text);
}

// CL_InitRef does not clear the table beforehand, so a member added to refimport_t needs its line
// here.
static void CL_FillRefImports(refimport_t *ri) {
  ri->Printf = CL_RefPrintf;
  ri->Error = CL_RefError;
  ri->Milliseconds = CL_ScaledMilliseconds;
  ri->HunkRewindToMark = Hunk_RewindToMark;
  ri->HunkAlloc = CL_RefHunkAlloc;
  ri->HunkAllocTemp = Hunk_AllocateTempMemory;
  ri->HunkFreeTemp = Hunk_FreeTempMemory;
  ri->Malloc = CL_RefMalloc;
  ri->Free = Z_Free;
  ri->FreeAll = CL_RefTagFree;
  ri->CvarGet = Cvar_Get;
  ri->CvarSet = Cvar_ForceSet;
  ri->AddCommand = Cmd_AddCommand;
  ri->RemoveCommand = Cmd_RemoveCommand;
  ri->Argc = Cmd_ArgCount;
  ri->Argv = Cmd_Arg;
  ri->ExecuteText = CL_RefExecuteText;
  ri->DrawDebugSurface = CM_DrawDebugSurface;
  ri->FileIsInPak = FS_FileIsInPAK;
  ri->ReadFile = FS_ReadFile;
  ri->FreeFile = FS_FreeFile;
  ri->ListFiles = FS_ListFiles;
  ri->FreeFileList = FS_FreeFileList;
  ri->WriteFile = FS_WriteFile;
  ri->FileExists = FS_FileExists;
  ri->UploadCinematic = CIN_UploadCinematic;
  ri->PlayCinematic = trFMV::play;
  ri->RunCinematic = CIN_RunCinematic;
}

void CL_InitRef(void) {
  Com_Print("----- Initializing Renderer ----\n");
  // Lives on the stack, so the renderer has to copy the table rather than keep its address.
  refimport_t imports;
  CL_FillRefImports(&imports);
  const refexport_t *ret = GetRefAPI(REF_API_VERSION, &imports);
  Com_Print("-------------------------------\n");
  if (!ret) Com_RaiseError(ERRK_FATAL, "Couldn't initialize refresh");
  re = *ret;
  Cvar_ForceSet("cl_paused", "0");
}

void CL_ShutdownRef(int destroyWindow) {
  if (!CL_RendererLoaded()) return;
  re.Shutdown(destroyWindow);
  // Clearing the table makes CL_RendererLoaded return 0, so a second shutdown does nothing and
  // SCR_UpdateScreen stops drawing.
  std::memset(&re, 0, sizeof(re));
}
