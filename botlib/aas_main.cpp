// The area world's lifecycle: setup, map load, start of frame (where the
// reachability computation runs a slice per frame), shutdown.
#include "botlib/aas_bsp.h"
#include "botlib/aas_entity.h"
#include "botlib/aas_link.h"
#include "botlib/aas_pending.h"
#include "botlib/aas_world.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "core/strings.h"

#include <cstdarg>
#include <cstring>

// Holds the single area world and takes it from setup to shutdown. AAS_Setup allocates the entity
// records, and AAS_LoadMap reads the map's files and prepares links and reachability.
// AAS_StartFrame then advances the reachability work each frame; once none is left,
// AAS_ContinueInit builds clusters and routing and sets initialized. So loaded means that area
// data is present, while initialized means that routing is ready too. AAS_RestartMap clears the
// entity state but keeps the loaded map.
AASWorld aasworlds[1];
AASWorld *aasworld = &aasworlds[0];
AASWorld *defaultaasworld = &aasworlds[0];

void AAS_Error(const char *fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  Xs_vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  // The finished text is passed as an argument, so a percent sign in it is not read as a format
  // again.
  bl_import.Print(PRT_FATAL, "%s", text);
}

// Can be called again: the previous entity records are freed before new ones are made. A
// maxentities of 0 or less leaves the table null.
int AAS_Setup(void) {
  aasworld = &aasworlds[0];
  aasworld->maxclients = (int)LibVarValue("maxclients", "128");
  aasworld->maxentities = (int)LibVarValue("maxentities", "1024");
  const int count = aasworld->maxentities > 0 ? aasworld->maxentities : 0;
  // a zone block: setup may come after the map's hunk mark, and shutdown
  // gives the records back
  FreeBotMemory(aasworld->entities);
  aasworld->entities =
      count ? (AASEntity *)GetClearedBotMemory(count * (int)sizeof(AASEntity)) : nullptr;
  AAS_InvalidateEntities();
  aasworld->numframes = 0;
  return BLERR_NOERROR;
}

int AAS_LoadMap(const char *mapName) {
  aasworld = &aasworlds[0];
  // Cleared first, so a load that fails part way does not leave the previous map reported as
  // ready.
  aasworld->initialized = 0;
  // Runs while the old map's arrays still exist; AAS_LoadAASFile drops them further down.
  AAS_FreeRoutingCaches();
  Xs_strncpyz(aasworld->mapname, mapName, sizeof(aasworld->mapname));
  // Entity records may still point at links of the old map, which AAS_InitLinkHeap is about to
  // wipe.
  AAS_ResetEntityLinks();
  AAS_LoadBSPFile();

  char fileName[64];
  Com_sprintf(fileName, sizeof(fileName), "maps/%s.aas", mapName);
  int code = AAS_LoadAASFile(fileName);
  if (code) {
    aasworld->loaded = 0;
    return code;
  }
  bl_import.Print(PRT_MESSAGE, "loaded %s\n", fileName);
  Xs_strncpyz(aasworld->filename, fileName, sizeof(aasworld->filename));
  AAS_InitSettings();
  AAS_InitLinkHeap();
  // Sized by numareas, so it has to follow the area file load.
  AAS_InitAASLinkedEntities();
  AAS_InitReachability();
  AAS_InitAlternativeRouting();
  return BLERR_NOERROR;
}

// Entity records, per-area lists and the link heap point into one another, so they are reset
// together. The area data and the computed reachability stay.
void AAS_RestartMap(void) {
  aasworld = &aasworlds[0];
  aasworld->numframes = 0;
  // every entity record zeroed, its links with it
  if (aasworld->entities) memset(aasworld->entities, 0, (size_t)aasworld->maxentities * sizeof(aasworld->entities[0]));
  AAS_ClearAASLinkedEntities();
  if (aasworld->loaded) {
    AAS_InitLinkHeap();
    AAS_ReenableRoutingAreas();
  }
}

// The work left once the reachabilities are complete: clusters, the
// optional write of the computed file, routing.
static void AAS_ContinueInit(void) {
  // Clusters are built before the write, so the saved file contains them.
  AAS_InitClustering();
  if (aasworld->savefile || LibVarGetValue("forcewrite")) {
    // nooptimize defaults to 1, so the optimizer runs just when it is set to 0, and then only
    // ahead of a write.
    if (!LibVarValue("nooptimize", "1")) AAS_Optimize();
    if (AAS_WriteAASFile(aasworld->filename))
      bl_import.Print(PRT_MESSAGE, "%s written succesfully\n", aasworld->filename);
    else
      bl_import.Print(PRT_ERROR, "couldn't write %s\n", aasworld->filename);
  }
  AAS_InitRouting();
  aasworld->initialized = 1;
  bl_import.Print(PRT_MESSAGE, "AAS initialized.\n");
  AAS_InitTimedAreaFlags();
}

int AAS_StartFrame(float time) {
  aasworld = &aasworlds[0];
  aasworld->time = time;
  AAS_InvalidateEntities();
  // A nonzero result from AAS_ContinueInitReachability means work remains for the next frame. On
  // zero the rest of the setup runs in this same frame, and initialized then keeps this branch
  // from running again.
  if (aasworld->loaded && !aasworld->initialized && !AAS_ContinueInitReachability())
    AAS_ContinueInit();
  AAS_ExpireTimedAreaFlags();
  AAS_ResetRoutingUpdates();
  aasworld->numframes++;
  return BLERR_NOERROR;
}

void AAS_Shutdown(void) {
  aasworld = &aasworlds[0];
  AAS_ShutdownAlternativeRouting();
  AAS_DumpBSPData();
  AAS_FreeRoutingCaches();
  AAS_ShutdownReachability();
  AAS_FreeLinkHeap();
  AAS_FreeAreaEntityLists();
  AAS_DumpAASData();
  FreeBotMemory(aasworld->entities);
  // Must come last: the calls above find the blocks to release through this record.
  memset(aasworld, 0, sizeof(*aasworld));
  bl_import.Print(PRT_MESSAGE, "AAS shutdown.\n");
}

int AAS_Initialized(void) { return aasworld->initialized; }
int AAS_Loaded(void) { return aasworld->loaded; }
float AAS_Time(void) { return aasworld->time; }

void AAS_SetCurrentWorld(int index) {
  if (index) {
    AAS_Error("AAS_SetCurrentWorld: index out of range\n");
    return;
  }
  aasworld = &aasworlds[0];
}
