// The server game's system calls: word 0 is the call number, words 1 to 15
// its arguments.
#include "server/server.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"
#include "core/vm.h"
#include "platform/sys.h"

#include <cstring>

// Carries out the calls the server game makes into the engine. SV_GameSystemCalls switches on word
// 0, reads the other words as integers or turns them into pointers with these macros, and returns
// the result, or 0 where a call has none. Some cases call the engine directly, others go through
// the function table sv_gameServices. The small helpers check buffer sizes and client numbers
// first, and a number without a case is tried as a bot library call before it raises an error.
#define VMA(n) VM_ArgToPointer(args[n])
#define VMS(n) ((const char *)VM_ArgToPointer(args[n]))
// Where intptr_t is wider than int this drops the upper half, so a range that matters is tested on
// args[n] itself.
#define VMI(n) ((int)args[n])

// A buffer size from the module: below 1 nothing could be written.
static int SV_ModuleBufferSize(intptr_t size, int callNumber) {
  // Tested before the cast: in a 64-bit build 0x100000001 would turn into 1 and pass for a good
  // size.
  if (size < 1 || size > 0x7fffffff) {
    Com_RaiseError(ERRK_DROP, "Bad buffer size %i in game system call %i", (int)size, callNumber);
  }
  return (int)size;
}

// Null for a number outside the slots, and each caller decides whether that is ignored or an
// error. A slot in range is returned whatever its state, free ones included.
static client_t *SV_ModuleClient(int clientNum) {
  if (clientNum < 0 || clientNum >= SV_ClientSlotCount()) return nullptr;
  return &svs.clients[clientNum];
}

static int SV_GetEntityToken(char *buffer, int size) {
  const char *token = Com_GetToken(&sv.entityParsePoint, 1);
  Xs_strncpyz(buffer, token, size);
  // An empty token alone does not end the parse, as the entity text may hold an empty quoted
  // string. The answer is 0 only when the parse point is null as well. That point lives in sv, so
  // each call goes on where the last one stopped.
  return sv.entityParsePoint || token[0] ? 1 : 0;
}

static int SV_GameGetTag(int entity, int tagFile, const char *tagName, float *orientation) {
  if (sv_gameServices.getTag(tagFile, tagName, orientation)) return 1;
  // The server's own tags are asked first. Only a process that also runs a client can ask the
  // cgame, which looks the tag up by entity instead of by tag file.
  if (com_dedicatedBuild || (com_dedicated && com_dedicated->integer)) return 0;
  return sv_gameServices.cgameGetTag(entity, tagName, orientation);
}

static intptr_t SV_BotCall(int slot, intptr_t *args) {
  // The pointer skips the call number, so word 1 arrives as element 0 of the library call's
  // arguments.
  return SV_BotLibCall(slot, (int)args[0], &args[1]);
}

intptr_t SV_GameSystemCalls(intptr_t *args) {
  const int number = (int)args[0];
  switch (number) {
    case G_PRINT:
      // The text is passed as an argument and not as the format, so a percent sign in it prints as
      // it stands.
      Com_Print("%s", VMS(1));
      return 0;
    case G_ERROR:
      // Com_RaiseError does not return; otherwise this case would run on into the next one.
      Com_RaiseError(ERRK_DROP, "%s", VMS(1));
    case G_MILLISECONDS:
      return Sys_Milliseconds();
    case G_CVAR_REGISTER:
      // The module passes its own cvar record first, while the engine function takes it last.
      Cvar_RegisterModuleVar(VMS(2), VMS(3), VMI(4), (moduleCvar_t *)VMA(1));
      return 0;
    case G_CVAR_UPDATE:
      Cvar_Update((moduleCvar_t *)VMA(1));
      return 0;
    case G_CVAR_SET:
      Cvar_ForceSet(VMS(1), VMS(2));
      return 0;
    case G_CVAR_INTEGER:
      return Cvar_IntegerValue(VMS(1));
    case G_CVAR_STRING:
      // The size is checked before the function is entered, so a bad one raises the error with
      // nothing written to the module's buffer.
      Cvar_StringValueToBuffer(VMS(1), (char *)VMA(2), SV_ModuleBufferSize(args[3], number));
      return 0;
    case G_CVAR_LATCHED_STRING:
      Cvar_LatchedStringToBuffer(VMS(1), (char *)VMA(2), SV_ModuleBufferSize(args[3], number));
      return 0;
    case G_ARGC:
      return Cmd_ArgCount();
    case G_ARGV:
      Cmd_ArgToBuffer(VMI(1), (char *)VMA(2), SV_ModuleBufferSize(args[3], number));
      return 0;
    case G_FS_OPEN:
      return FSH_FOpenFile(VMS(1), (fileHandle_t *)VMA(2), VMI(3));
    case G_FS_READ:
      // The module gets 0 however much was read, whereas G_FS_WRITE hands its result back.
      FS_Read(VMA(1), VMI(2), VMI(3));
      return 0;
    case G_FS_WRITE:
      return FS_Write(VMA(1), VMI(2), VMI(3));
    case G_FS_RENAME:
      FS_Rename(VMS(1), VMS(2));
      return 0;
    case G_FS_CLOSE:
      FS_FCloseFile(VMI(1));
      return 0;
    case G_EXEC_TEXT:
      Cbuf_ExecuteText((exec_when)VMI(1), VMS(2));
      return 0;
    case G_LOCATE_GAME_DATA:
      SV_LocateGameData((sharedEntity_t *)VMA(1), VMI(2), VMI(3), (playerState_t *)VMA(4), VMI(5));
      return 0;
    case G_DROP_CLIENT: {
      client_t *cl = SV_ModuleClient(VMI(1));
      if (cl) {
        sv_gameServices.dropClient(cl, VMS(2) ? VMS(2) : "");
        // Zero in word 3 means no ban. The address is read after the drop, so dropClient has to
        // leave it in the slot.
        if (VMI(3)) sv_gameServices.tempBanAdd(cl->netchan.remoteAddress, VMI(3));
      }
      return 0;
    }
    case G_SERVER_COMMAND: {
      const char *text = VMS(2) ? VMS(2) : "";
      // Only -1 means everybody, passed on as a null client. Any other number without a slot is
      // ignored here, because the null from SV_ModuleClient would turn a command for one client
      // into a broadcast.
      if (VMI(1) == -1) {
        sv_gameServices.serverCommand(nullptr, text);
      } else if (client_t *cl = SV_ModuleClient(VMI(1))) {
        sv_gameServices.serverCommand(cl, text);
      }
      return 0;
    }
    case G_SET_CONFIGSTRING:
      SV_SetConfigstring(VMI(1), VMS(2));
      return 0;
    case G_GET_CONFIGSTRING:
      SV_GetConfigstring(VMI(1), (char *)VMA(2), VMI(3));
      return 0;
    case G_GET_USERINFO:
      SV_GetUserinfo(VMI(1), (char *)VMA(2), VMI(3));
      return 0;
    case G_SET_USERINFO:
      SV_SetUserinfo(VMI(1), VMS(2));
      return 0;
    case G_GET_SERVERINFO:
      if (VMI(2) < 1) Com_RaiseError(ERRK_DROP, "SV_GetServerinfo: bufferSize == %i", VMI(2));
      Xs_strncpyz((char *)VMA(1), Cvar_InfoString(CVF_SERVERINFO | CVF_SERVERINFO_QUIET), VMI(2));
      return 0;
    case G_SET_BRUSH_MODEL:
      SV_SetBrushModel((sharedEntity_t *)VMA(1), VMS(2));
      return 0;
    // Both calls take the same words; the call number itself supplies the last argument, true for
    // the capsule form.
    case G_TRACE:
    case G_TRACE_CAPSULE:
      SV_Trace((trace_t *)VMA(1), (const float *)VMA(2), (const float *)VMA(3),
               (const float *)VMA(4), (const float *)VMA(5), VMI(6), VMI(7),
               number == G_TRACE_CAPSULE);
      return 0;
    case G_POINT_CONTENTS:
      return SV_PointContents((const float *)VMA(1), VMI(2));
    case G_IN_PVS:
      return SV_InPVS((const float *)VMA(1), (const float *)VMA(2));
    case G_IN_PVS_IGNORE_PORTALS:
      return SV_InPVSIgnorePortals((const float *)VMA(1), (const float *)VMA(2));
    case G_AREA_PORTAL_STATE: {
      svEntity_t *svEnt = SV_SvEntityForGentity((const sharedEntity_t *)VMA(1));
      // An area of -1 means none. An entity that touches a single area separates nothing, so there
      // is no portal between two areas to open or close.
      if (svEnt->areanum2 != -1) CM_AdjustAreaPortalState(svEnt->areanum, svEnt->areanum2, VMI(2));
      return 0;
    }
    case G_AREAS_CONNECTED:
      return CM_AreasConnected(VMI(1), VMI(2));
    case G_LINK_ENTITY:
      // The snapshot code trusts its gathered entities only while the game has not run since, so a
      // link or unlink made here needs no notice to it.
      SV_LinkEntity((sharedEntity_t *)VMA(1));
      return 0;
    case G_UNLINK_ENTITY:
      SV_UnlinkEntity((sharedEntity_t *)VMA(1));
      return 0;
    case G_ENTITIES_IN_BOX:
      return SV_EntitiesInBox((const float *)VMA(1), (const float *)VMA(2), (int *)VMA(3), VMI(4));
    case G_ENTITY_CONTACT:
    case G_ENTITY_CONTACT_CAPSULE: {
      const sharedEntity_t *ent = (const sharedEntity_t *)VMA(3);
      SV_SvEntityForGentity(ent);  // checks the entity
      return SV_EntityTouchesBox((const float *)VMA(1), (const float *)VMA(2), ent,
                                 number == G_ENTITY_CONTACT_CAPSULE);
    }
    case G_BOT_ALLOCATE_CLIENT:
      return sv_gameServices.botClaimClient(VMI(1));
    case G_BOT_FREE_CLIENT:
      sv_gameServices.botFreeClient(VMI(1));
      return 0;
    case G_GET_USERCMD: {
      // This call has to fill the module's usercmd, so a number without a slot is an error here
      // and not ignored as in G_DROP_CLIENT.
      client_t *cl = SV_ModuleClient(VMI(1));
      if (!cl) Com_RaiseError(ERRK_DROP, "SV_GetUsercmd: bad clientNum:%i", VMI(1));
      *(usercmd_t *)VMA(2) = cl->lastUsercmd;
      return 0;
    }
    case G_GET_ENTITY_TOKEN:
      return SV_GetEntityToken((char *)VMA(1), SV_ModuleBufferSize(args[2], number));
    case G_FS_FILE_LIST:
      return FS_GetFileList(VMS(1), VMS(2), (char *)VMA(3), VMI(4));
    case G_DEBUG_POLYGON_CREATE:
      return sv_gameServices.debugPolygonCreate(VMI(1), VMI(2), (const float *)VMA(3));
    case G_DEBUG_POLYGON_DELETE:
      sv_gameServices.debugPolygonDelete(VMI(1));
      return 0;
    case G_REAL_TIME:
      return Com_LocalTime((timeFields_t *)VMA(1));
    case G_SNAP_VECTOR:
      Sys_SnapVector((float *)VMA(1));
      return 0;
    case G_GET_TAG:
      return SV_GameGetTag(VMI(1), VMI(2), VMS(3), (float *)VMA(4));
    case G_REGISTER_TAG:
      return sv_gameServices.loadTag(VMS(1));
    case G_REGISTER_SOUND:
      return sv_gameServices.registerSound(VMS(1), VMI(2));
    case G_SOUND_LENGTH:
      return sv_gameServices.soundLength(VMI(1));

    case G_BOTLIB_SETUP:
      return sv_gameServices.botLibSetup();
    case G_BOTLIB_SHUTDOWN:
      return sv_gameServices.botLibShutdown();
    case G_BOT_SNAPSHOT_ENTITY:
      return sv_gameServices.botSnapshotEntity(VMI(1), VMI(2));
    case G_BOT_SERVER_COMMAND:
      return sv_gameServices.botGetServerCommand(VMI(1), (char *)VMA(2), VMI(3));
    case G_BOT_USER_COMMAND:
      sv_gameServices.botUserCommand(VMI(1), (const usercmd_t *)VMA(2));
      return 0;

    case G_NOP:
      return 0;
    case G_SEND_BINARY_MESSAGE: {
      client_t *cl = SV_ModuleClient(VMI(1));
      if (!cl) Com_RaiseError(ERRK_DROP, "SV_SendBinaryMessage: bad client %i", VMI(1));
      // The full word is tested, so the cast to int below cannot change the length. Zero is
      // allowed.
      if (args[3] < 0 || args[3] > MAX_BINARY_MESSAGE) {
        Com_RaiseError(ERRK_DROP, "SV_SendBinaryMessage: bad length %i", VMI(3));
      }
      // One message is held per client: a later call replaces it, and a length of 0 takes it back,
      // after which G_BINARY_MESSAGE_STATUS answers 0.
      cl->binaryMessageLength = VMI(3);
      if (cl->binaryMessageLength) {
        memcpy(cl->binaryMessage, VMA(2), (size_t)cl->binaryMessageLength);
      }
      return 0;
    }
    case G_BINARY_MESSAGE_STATUS: {
      client_t *cl = SV_ModuleClient(VMI(1));
      // The module reads 0 as no message or no such client, 1 as a message held, and 2 as one
      // marked overflowed.
      if (!cl || !cl->binaryMessageLength) return 0;
      return cl->binaryMessageOverflowed ? 2 : 1;
    }

    default: {  // the bot library's export slots: 202 to 208, 303 to 583
      int slot = SV_BotLibSlotForCall(number);
      // Slot 0 is a valid export, so only a negative slot means the number is unknown. That path
      // ends in the error, which is why the function needs no return after the switch.
      if (slot >= 0) return SV_BotCall(slot, args);
      Com_RaiseError(ERRK_DROP, "Bad game system trap: %i", number);
    }
  }
}
