// The engine services of the bot library's import table.
#include "server/server.h"

#include "collision/cm_public.h"
#include "core/common.h"
#include "core/files.h"
#include "core/mathlib.h"
#include "core/memory.h"
#include "core/vm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Formats the library's message once, cutting it at 2047 characters, then prints it through "%s"
// so that a percent sign in the finished text is not read as a format again.
static void BotImport_Print(int type, const char *fmt, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  switch (type) {
    case PRT_MESSAGE: Com_Print("%s", text); break;
    case PRT_WARNING: Com_Print("^3Warning: %s", text); break;
    case PRT_ERROR: Com_Print("^1Error: %s", text); break;
    case PRT_FATAL: Com_Print("^1Fatal: %s", text); break;
    // There is no break here: the case counts on Com_RaiseError not returning.
    case PRT_EXIT: Com_RaiseError(ERRK_DROP, "^1Exit: %s", text);
    default: Com_Print("unknown print type\n"); break;
  }
}

// Copies an engine trace into the library's own result type field by field. The copy sizes come
// from the destination, so endpos and the plane normal must have the same size in both types. The
// contents are reported as 0, since they are not taken from the engine trace.
static void SV_BotTraceFromEngine(BotTrace *bt, const trace_t *tr) {
  bt->allsolid = tr->allsolid;
  bt->startsolid = tr->startsolid;
  bt->fraction = tr->fraction;
  memcpy(bt->endpos, tr->endpos, sizeof(bt->endpos));
  memcpy(bt->plane.normal, tr->plane.normal, sizeof(bt->plane.normal));
  bt->plane.dist = tr->plane.dist;
  bt->plane.type = tr->plane.type;
  bt->plane.signbits = tr->plane.signbits;
  bt->zeroed[0] = bt->zeroed[1] = 0;
  bt->surfaceFlags = tr->surfaceFlags;
  bt->contents = 0;
  bt->ent = tr->entityNum;
}

// The engine traces into a local trace_t, which is then converted, so the library does not depend
// on the engine's layout.
static void BotImport_Trace(BotTrace *bt, const float *start, const float *mins,
                            const float *maxs, const float *end, int passEntity,
                            int contentMask) {
  trace_t tr;
  SV_Trace(&tr, start, mins, maxs, end, passEntity, contentMask, 0);
  SV_BotTraceFromEngine(bt, &tr);
}

static void BotImport_EntityTrace(BotTrace *bt, const float *start, const float *mins,
                                  const float *maxs, const float *end, int entityNum,
                                  int contentMask) {
  trace_t tr;
  SV_TraceEntity(&tr, start, mins, maxs, end, entityNum, contentMask, 0);
  SV_BotTraceFromEngine(bt, &tr);
}

// The library names no entity to pass over, so -1 goes in that place.
static int BotImport_PointContents(const float *point) { return SV_PointContents(point, -1); }

static int BotImport_InPVS(const float *p1, const float *p2) { return SV_InPVS(p1, p2); }

// The const is cast away just to fit the table's signature; the text must still be treated as
// read-only.
static char *BotImport_EntityString(void) { return const_cast<char *>(CM_EntityString()); }

static void BotImport_ModelBounds(int modelNum, const float *angles, float *outMins,
                                  float *outMaxs, float *origin) {
  vector3_t mins, maxs;
  CM_ModelBounds(CM_InlineModel(modelNum), mins, maxs);
  // Bounds of a turned model are replaced by a cube built from their radius, large enough for any
  // rotation. With a radius of 5, each axis runs from -5 to 5, whatever the actual angles are.
  if (angles && (angles[0] || angles[1] || angles[2])) {
    const float r = Bounds_Radius(mins, maxs);
    for (int i = 0; i < 3; i++) {
      mins[i] = -r;
      maxs[i] = r;
    }
  }
  // Each output is optional. The origin, when asked for, is reported as zero.
  if (outMins) memcpy(outMins, mins, sizeof(mins));
  if (outMaxs) memcpy(outMaxs, maxs, sizeof(maxs));
  if (origin) origin[0] = origin[1] = origin[2] = 0;
}

// Runs a command as though the given client had sent it. The range check covers the whole client
// array, so the number need not belong to a bot.
static void BotClientCommand(int client, const char *command) {
  if (client < 0 || client >= SV_ClientSlotCount()) {
    Com_RaiseError(ERRK_DROP, "BotClientCommand: bad client %i", client);
  }
  SV_DispatchClientCommand(&svs.clients[client], command, 1, 0);
}

// The tag ties these blocks together: BotImport_FreeZoneMemory releases whatever is still
// allocated under it in one call, after which pointers to such blocks must not be used or freed
// again.
static void *BotImport_GetMemory(int size) { return Z_TagMalloc(size, MEMTAG_BOTLIB); }
static void BotImport_FreeMemory(void *block) { Z_Free(block); }
static void BotImport_FreeZoneMemory(void) { Z_FreeTag(MEMTAG_BOTLIB); }

static void *SV_Bot_HunkAlloc(int size) {
  // Hunk memory taken above a mark is lost when the hunk is cut back to that mark, so the library
  // may allocate only while no mark is set.
  if (Hunk_HasMark()) Com_RaiseError(ERRK_DROP, "SV_Bot_HunkAlloc: Alloc with marks already set\n");
  return Hunk_Alloc(size);
}

// The file calls pass their arguments on unchanged, so the library's mode values must be those of
// the engine's file system.
static int BotImport_FileOpen(const char *name, int *handle, int mode) {
  return FSH_FOpenFile(name, handle, mode);
}
static int BotImport_FileRead(void *buffer, int length, int handle) {
  return FS_Read(buffer, length, handle);
}
static int BotImport_FileWrite(const void *buffer, int length, int handle) {
  return FS_Write(buffer, length, handle);
}
static void BotImport_FileClose(int handle) { FS_FCloseFile(handle); }
// The same holds for origin, which must carry the codes that FS_Seek expects.
static int BotImport_FileSeek(int handle, long offset, int origin) {
  return FS_Seek(handle, offset, origin);
}

// Sets the caller's id to 0, which is never a stored polygon. The polygon itself is not freed;
// that takes SV_BotDebugPolygonDelete.
static void BotImport_ClearPolygonId(int *polygon) {
  if (polygon) *polygon = 0;
}

// Asks the server game, answering 0 when no game module is loaded. The pointers travel as plain
// integer words, so the game is handed engine addresses.
static int BotImport_GamePosQuery(float *position, int entityNum, const float *origin,
                                  int entityNum2, int zero) {
  if (!gvm) return 0;
  return VM_Call(gvm, GAME_BOT_POS_QUERY, (intptr_t)position, entityNum, (intptr_t)origin,
                 entityNum2, zero);
}

static int BotImport_GameEntityPosQuery(int entityNum, int entityNum2, float *position, int zero,
                                        int zero2) {
  if (!gvm) return 0;
  return VM_Call(gvm, GAME_BOT_ENTITY_POS_QUERY, entityNum, entityNum2, (intptr_t)position, zero,
                 zero2);
}

// SV_BotInitBotLib passes an uninitialised local table, so an entry added to botlib_import_t must
// also be set here. Lines and polygons share one pool, which is why both delete entries hold the
// same function.
void SV_BotFillImport(botlib_import_t *import) {
  import->Print = BotImport_Print;
  import->Trace = BotImport_Trace;
  import->EntityTrace = BotImport_EntityTrace;
  import->PointContents = BotImport_PointContents;
  import->InPVS = BotImport_InPVS;
  import->BSPEntityData = BotImport_EntityString;
  import->BSPModelMinsMaxsOrigin = BotImport_ModelBounds;
  import->BotClientCommand = BotClientCommand;
  import->GetMemory = BotImport_GetMemory;
  import->FreeMemory = BotImport_FreeMemory;
  import->FreeZoneMemory = BotImport_FreeZoneMemory;
  import->HunkAlloc = SV_Bot_HunkAlloc;
  import->FileOpen = BotImport_FileOpen;
  import->FileRead = BotImport_FileRead;
  import->FileWrite = BotImport_FileWrite;
  import->FileClose = BotImport_FileClose;
  import->FileSeek = BotImport_FileSeek;
  import->DebugLineCreate = SV_BotDebugLineCreate;
  import->DebugLineDelete = SV_BotDebugPolygonDelete;
  import->DebugLineShow = SV_BotDebugLineShow;
  import->DebugPolygonCreate = SV_BotDebugPolygonCreate;
  import->GetFreeDebugPolygon = SV_BotGetFreeDebugPolygon;
  import->DebugPolygonDelete = SV_BotDebugPolygonDelete;
  import->ClearPolygonId = BotImport_ClearPolygonId;
  import->GamePosQuery = BotImport_GamePosQuery;
  import->GameEntityPosQuery = BotImport_GameEntityPosQuery;
  import->DrawPolygon = BotImport_DrawPolygon;
}
