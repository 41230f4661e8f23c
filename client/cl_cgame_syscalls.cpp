// The client game's system calls: word 0 is the call number, words 1 to 15
// its arguments; floats arrive as their 32-bit patterns.
#include "client/cl_camera.h"
#include "client/client.h"

#include "collision/cm_public.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "core/vm.h"
#include "interfaces/snd_api.h"
#include "platform/sys.h"
#include "server/server_public.h"

#include <cstring>

// Serves the requests the client-game module makes of the engine. CL_CGameSystemCalls switches on
// word 0, and the VM macros turn each later word into the pointer, integer or float that the
// engine function takes. Buffer sizes and file lengths pass a range check first, and renderer
// calls go through a slot test. Snapshots, user commands and binary messages have their own
// helpers, which copy between the module's memory and the client state in cl and clc. Calls with
// nothing to report return 0.
#define VMA(n) VM_ArgToPointer(args[n])
#define VMS(n) ((const char *)VM_ArgToPointer(args[n]))
#define VMV(n) ((const float *)VM_ArgToPointer(args[n]))
// Converts the word's numeric value. Used on a float argument it would yield the bit pattern,
// 1065353216 for 1.0, so each case must match the type the module passed in that position.
#define VMI(n) ((int)args[n])
// Reads the word as a float's bit pattern and not as a number to convert.
#define VMF(n) VM_WordToFloat(args[n])

// A renderer slot, or nothing while no renderer is loaded.
#define RE(slot, ...) (re.slot ? (intptr_t)(re.slot(__VA_ARGS__), 0) : 0)
// Passes on the slot's own result, so the module can't tell a result of 0 from a missing renderer.
// The arguments are evaluated just when the slot is set, so a SIZE check among them is skipped
// with the call.
#define RE_RESULT(slot, ...) (re.slot ? (intptr_t)re.slot(__VA_ARGS__) : 0)

// Checks the size of a buffer the engine will write into. Zero is refused, so there is room for at
// least a terminating null. The module name and call number serve just the error text.
int CL_ModuleBufferSize(intptr_t size, const char *module, int callNumber) {
  // The test is made on the full word, before narrowing: with 64-bit words 0x100000001 would
  // otherwise turn into a plausible size of 1.
  if (size < 1 || size > 0x7fffffff) {
    Com_RaiseError(ERRK_DROP, "Bad buffer size %i in %s system call %i", (int)size, module, callNumber);
  }
  return (int)size;
}

// The same check for a count of bytes to read or write, where zero is a valid request. Negative
// counts and those above the int range raise an error.
int CL_ModuleLength(intptr_t length, const char *module, int callNumber) {
  if (length < 0 || length > 0x7fffffff) {
    Com_RaiseError(ERRK_DROP, "Bad length %i in %s system call %i", (int)length, module, callNumber);
  }
  return (int)length;
}

// Needs a local variable called number in the calling function, as does LENGTH, so both work just
// inside the dispatcher.
#define SIZE(n) CL_ModuleBufferSize(args[n], "cgame", number)
#define LENGTH(n) CL_ModuleLength(args[n], "cgame", number)

// Loads the collision map for the module. With a local server running it clears a cvar; without
// one it sets the hunk use expected for this map, before the load starts.
static void CL_CGameLoadMap(const char *name) {
  if (com_sv_running->integer) {
    Cvar_ForceSet("com_errorDiagnoseIP", "");
  } else {
    com_expectedhunkusage = CL_ExpectedHunkUsage(name);
  }
  int checksum;
  // CM_LoadMap wants somewhere to put the checksum; the module is not given it.
  CM_LoadMap(name, 1, &checksum);
}

// Copies one stored snapshot into the module's structure. It returns 0, leaving the structure
// untouched, when the snapshot is too old, was not valid or has lost its entities; the module must
// check the result before reading. A number newer than the latest snapshot raises an error.
static int CL_GetSnapshot(int snapshotNumber, snapshot_t *snapshot) {
  if (snapshotNumber > cl.snap.messageNum) {
    Com_RaiseError(ERRK_DROP, "CL_GetSnapshot: snapshotNumber > cl.snapshot.messageNum");
  }
  // The ring keeps the last PACKET_BACKUP snapshots. If that were 32 and the newest were 100,
  // number 69 would still be there, while 68 would share its slot with 100 and is refused.
  if (cl.snap.messageNum - snapshotNumber >= PACKET_BACKUP) return 0;
  const clSnapshot_t *clSnap = &cl.snapshots[snapshotNumber & PACKET_MASK];
  if (!clSnap->valid) return 0;
  // Entities sit in a separate ring shared by the snapshots, so a snapshot can survive after its
  // entities were overwritten. Both counters are running totals, and their difference tells how
  // far the ring has moved on since this snapshot's first entity.
  if (cl.parseEntitiesNum - clSnap->parseEntitiesNum >= MAX_PARSE_ENTITIES) return 0;

  snapshot->snapFlags = clSnap->snapFlags;
  snapshot->serverCommandSequence = clSnap->serverCommandNum;
  snapshot->ping = clSnap->ping;
  snapshot->serverTime = clSnap->serverTime;
  memcpy(snapshot->areamask, clSnap->areamask, sizeof(snapshot->areamask));
  snapshot->ps = clSnap->ps;
  int count = clSnap->numEntities;
  // The module's array is fixed at CG_MAX_SNAPSHOT_ENTITIES, so a larger snapshot loses the
  // entities at its end; without the cut the copy loop would write past the array.
  if (count > CG_MAX_SNAPSHOT_ENTITIES) {
    Com_DevPrint("CL_GetSnapshot: truncated %i entities to %i\n", count, CG_MAX_SNAPSHOT_ENTITIES);
    count = CG_MAX_SNAPSHOT_ENTITIES;
  }
  snapshot->numEntities = count;
  for (int i = 0; i < count; i++) {
    // The running total is masked into the ring, which needs MAX_PARSE_ENTITIES to be a power of
    // two. In a ring of 2048, a start of 2046 reads entries 2046, 2047, 0, 1 and so on.
    snapshot->entities[i] =
        cl.parseEntities[(clSnap->parseEntitiesNum + i) & (MAX_PARSE_ENTITIES - 1)];
  }
  return 1;
}

// Copies a stored user command. The newest number, cl.cmdNumber, is allowed; anything above it
// raises an error, and one that has left the ring returns 0 with ucmd unchanged.
static int CL_GetUserCmd(int cmdNumber, usercmd_t *ucmd) {
  if (cmdNumber > cl.cmdNumber) {
    Com_RaiseError(ERRK_DROP, "CL_GetUserCmd: %i >= %i", cmdNumber, cl.cmdNumber);
  }
  // With a CMD_BACKUP of 64 and a newest command of 100, number 36 is refused and 37 is the oldest
  // still held.
  if (cmdNumber <= cl.cmdNumber - CMD_BACKUP) return 0;
  *ucmd = cl.cmds[cmdNumber & CMD_MASK];
  return 1;
}

// Stores one outgoing message in clc, replacing whatever was stored there. The bytes are copied,
// so the module may reuse its buffer at once. A length of zero leaves no message pending.
static void CL_SendBinaryMessage(const void *data, intptr_t length) {
  if (length < 0 || length > MAX_BINARY_MESSAGE_CL) {
    // The pending length is cleared before the error, so a refused message doesn't leave the
    // previous one waiting.
    clc.binaryMessageLength = 0;
    Com_RaiseError(ERRK_DROP, "CL_SendBinaryMessage: bad length %i", (int)length);
  }
  clc.binaryMessageLength = (int)length;
  if (length) memcpy(clc.binaryMessage, data, (size_t)length);
}

// Returns 0 with no message pending, 1 with one pending and 2 when the pending one is marked as
// overflowed. The overflow flag is ignored while the length is zero.
static int CL_BinaryMessageStatus(void) {
  if (!clc.binaryMessageLength) return 0;
  return clc.binaryMessageOverflowed ? 2 : 1;
}

// Forwards a script-parser call to the bot library through the server. The library gets the call
// number and the argument words apart, so &args[1] makes the module's word 1 the library's word 0.
static intptr_t CL_CGameBotCall(int slot, intptr_t *args) {
  return SV_BotLibCall(slot, (int)args[0], &args[1]);
}

// Word 0 selects the case and the result goes back as one word. A new case must read its words
// with the macros that fit the module's own argument order, since nothing here checks their types.
intptr_t CL_CGameSystemCalls(intptr_t *args) {
  const int number = (int)args[0];
  switch (number) {
    // The module's text is an argument to a fixed format, so percent signs in it print as they
    // are.
    case CGS_PRINT: Com_Print("%s", VMS(1)); return 0;
    // There is no return after this call: the case relies on Com_RaiseError not coming back, or
    // control would run on into CGS_MILLISECONDS.
    case CGS_ERROR: Com_RaiseError(ERRK_DROP, "%s", VMS(1));
    case CGS_MILLISECONDS: return Sys_Milliseconds();
    case CGS_CVAR_REGISTER:
      Cvar_RegisterModuleVar(VMS(2), VMS(3), VMI(4), (moduleCvar_t *)VMA(1));
      return 0;
    case CGS_CVAR_UPDATE: Cvar_Update((moduleCvar_t *)VMA(1)); return 0;
    case CGS_CVAR_SET: Cvar_ForceSet(VMS(1), VMS(2)); return 0;
    case CGS_CVAR_STRING: Cvar_StringValueToBuffer(VMS(1), (char *)VMA(2), SIZE(3)); return 0;
    case CGS_CVAR_LATCHED_STRING:
      Cvar_LatchedStringToBuffer(VMS(1), (char *)VMA(2), SIZE(3));
      return 0;
    case CGS_ARGC: return Cmd_ArgCount();
    case CGS_ARGV: Cmd_ArgToBuffer(VMI(1), (char *)VMA(2), SIZE(3)); return 0;
    case CGS_ARGS: Cmd_ArgsJoinedToBuffer((char *)VMA(1), SIZE(2)); return 0;
    case CGS_FS_OPEN: return FSH_FOpenFile(VMS(1), (fileHandle_t *)VMA(2), VMI(3));
    // The read's result is dropped and the module gets 0, while the write below hands back what
    // FS_Write returned.
    case CGS_FS_READ: FS_Read(VMA(1), LENGTH(2), VMI(3)); return 0;
    case CGS_FS_WRITE: return FS_Write(VMA(1), LENGTH(2), VMI(3));
    case CGS_FS_CLOSE: FS_FCloseFile(VMI(1)); return 0;
    case CGS_FS_FILE_LIST: return FS_GetFileList(VMS(1), VMS(2), (char *)VMA(3), SIZE(4));
    case CGS_FS_DELETE: return FS_Delete(VMS(1));
    case CGS_EXEC_TEXT: Cbuf_AddText(VMS(1)); return 0;
    // Registers just the name, with no engine function behind it.
    case CGS_ADD_COMMAND: Cmd_AddCommand(VMS(1), nullptr); return 0;
    case CGS_CLIENT_COMMAND: CL_AddReliableCommand(VMS(1)); return 0;
    case CGS_UPDATE_SCREEN: SCR_UpdateScreen(); return 0;

    case CGS_CM_LOAD_MAP: CL_CGameLoadMap(VMS(1)); return 0;
    case CGS_CM_NUM_INLINE_MODELS: return CM_NumInlineModels();
    case CGS_CM_INLINE_MODEL: return CM_InlineModel(VMI(1));
    // The last argument picks the shape: 0 here for a box and 1 in the next case for a capsule.
    case CGS_CM_TEMP_BOX_MODEL: return CM_TempBoxModel(VMV(1), VMV(2), 0);
    case CGS_CM_TEMP_CAPSULE_MODEL: return CM_TempBoxModel(VMV(1), VMV(2), 1);
    case CGS_CM_POINT_CONTENTS: return CM_PointContents(VMV(1), VMI(2));
    case CGS_CM_TRANSFORMED_POINT_CONTENTS:
      return CM_TransformedPointContents(VMV(1), VMI(2), VMV(3), VMV(4));
    // Box and capsule traces take the same words, so they share the call; the comparison at its
    // end yields 1 for the capsule number and 0 for the box.
    case CGS_CM_BOX_TRACE:
    case CGS_CM_CAPSULE_TRACE:
      CM_BoxTrace((trace_t *)VMA(1), VMV(2), VMV(3), VMV(4), VMV(5), VMI(6), VMI(7),
                  number == CGS_CM_CAPSULE_TRACE);
      return 0;
    case CGS_CM_TRANSFORMED_BOX_TRACE:
    case CGS_CM_TRANSFORMED_CAPSULE_TRACE:
      CM_TransformedBoxTrace((trace_t *)VMA(1), VMV(2), VMV(3), VMV(4), VMV(5), VMI(6), VMI(7),
                             VMV(8), VMV(9), number == CGS_CM_TRANSFORMED_CAPSULE_TRACE);
      return 0;

    case CGS_R_MARK_FRAGMENTS:
      return RE_RESULT(MarkFragments, VMF(1), (const vector3_t *)VMA(2), VMV(3), VMI(4),
                       (float *)VMA(5), VMI(6), (markFragment_t *)VMA(7));
    case CGS_R_PROJECT_DECAL:
      return RE(ProjectDecal, VMI(1), VMI(2), (const vector3_t *)VMA(3), VMV(4), VMV(5), VMI(6),
                VMI(7));
    case CGS_R_CLEAR_DECALS: return RE(ClearDecals);

    case CGS_S_START_SOUND: S_StartSoundChecked(VMV(1), VMI(2), VMI(3), VMI(4), VMI(5)); return 0;
    case CGS_S_START_SOUND_EX:
      S_StartSoundExChecked(VMV(1), VMI(2), VMI(3), VMI(4), VMI(5), VMI(6));
      return 0;
    case CGS_S_START_LOCAL_SOUND: S_StartLocalSound(VMI(1), VMI(2), VMI(3)); return 0;
    case CGS_S_CLEAR_LOOPING_SOUNDS: S_ClearLoopingSounds(); return 0;
    case CGS_S_CLEAR_SOUNDS:
      // A mode of 0 or 1 becomes the second argument; other values clear nothing.
      if (VMI(1) == 0) S_ClearSounds(1, 0);
      else if (VMI(1) == 1) S_ClearSounds(1, 1);
      return 0;
    case CGS_S_ADD_LOOPING_SOUND:
      S_AddLoopingSound(VMV(1), VMV(2), VMI(3), VMI(4), VMI(5), VMI(6));
      return 0;
    case CGS_S_ADD_REAL_LOOPING_SOUND:
      S_AddRealLoopingSound(VMV(1), VMV(2), VMI(3), VMI(4), VMI(5));
      return 0;
    case CGS_S_STOP_STREAMING_SOUND: S_StopStreamingSound(VMI(1)); return 0;
    case CGS_S_UPDATE_ENTITY_POSITION: S_UpdateEntityPosition(VMI(1), VMV(2)); return 0;
    case CGS_S_VOICE_AMPLITUDE: return S_GetVoiceAmplitude(VMI(1));
    case CGS_S_RESPATIALIZE:
      S_Respatialize(VMI(1), VMV(2), (const vector3_t *)VMA(3));
      return 0;
    case CGS_S_REGISTER_SOUND: return S_RegisterSound(VMS(1), VMI(2));
    case CGS_S_START_BACKGROUND_TRACK: S_StartBackgroundTrack(VMS(1), VMS(2), VMI(3)); return 0;
    case CGS_S_FADE_STREAMING_SOUND: S_FadeStreamingSound(VMF(1), VMI(2), VMI(3)); return 0;
    case CGS_S_FADE_ALL_SOUNDS: S_FadeAllSounds(VMF(1), VMI(2), VMI(3)); return 0;
    case CGS_S_START_STREAMING_SOUND:
      return (int)S_StartStreamingSound(VMS(1), VMS(2), VMI(3), VMI(4), VMI(5));
    case CGS_S_SOUND_LENGTH: return S_GetSoundLength(VMI(1));
    case CGS_S_CURRENT_SOUND_TIME: return S_GetCurrentSoundTime();
    case CGS_S_STOP_BACKGROUND_TRACK: S_StopBackgroundTrack(); return 0;

    case CGS_R_LOAD_WORLD_MAP: return RE(LoadWorldMap, VMS(1));
    case CGS_R_REGISTER_MODEL: return RE_RESULT(RegisterModel, VMS(1));
    case CGS_R_REGISTER_SKIN: return RE_RESULT(RegisterSkin, VMS(1));
    case CGS_R_REGISTER_SHADER: return RE_RESULT(RegisterShader, VMS(1));
    case CGS_R_REGISTER_SHADER_NOMIP: return RE_RESULT(RegisterShaderNoMip, VMS(1));
    case CGS_R_SKIN_MODEL: return RE_RESULT(GetSkinModel, VMI(1), VMS(2), (char *)VMA(3));
    case CGS_R_SHADER_FROM_MODEL: return RE_RESULT(GetShaderFromModel, VMI(1), VMI(2));
    case CGS_R_REGISTER_FONT: return RE(RegisterFont, VMS(1), VMI(2), (fontInfo_t *)VMA(3));
    case CGS_R_CLEAR_SCENE: return RE(ClearScene);
    case CGS_R_ADD_REF_ENTITY: return RE(AddRefEntityToScene, (const refEntity_t *)VMA(1));
    case CGS_R_ENTITY_TOKEN: return RE_RESULT(GetEntityToken, (char *)VMA(1), SIZE(2));
    case CGS_R_ADD_POLY: return RE(AddPolyToScene, VMI(1), VMI(2), (const polyVert_t *)VMA(3));
    case CGS_R_ADD_POLYS:
      return RE(AddPolysToScene, VMI(1), VMI(2), (const polyVert_t *)VMA(3), VMI(4));
    case CGS_R_ADD_POLY_BUFFER: return RE(AddPolyBufferToScene, (polyBuffer_t *)VMA(1));
    case CGS_R_ADD_LIGHT:
      // Floats and integers are mixed in one call: words 2 to 6 are bit patterns and words 7 and 8
      // plain integers. Swapping VMF and VMI here would compile without an error and pass wrong
      // values.
      return RE(AddLightToScene, VMV(1), VMF(2), VMF(3), VMF(4), VMF(5), VMF(6), VMI(7), VMI(8));
    case CGS_R_ADD_CORONA:
      return RE(AddCoronaToScene, VMV(1), VMF(2), VMF(3), VMF(4), VMF(5), VMI(6), VMI(7));
    case CGS_R_SET_FOG: return RE(SetFog, VMI(1), VMI(2), VMI(3), VMF(4), VMF(5), VMF(6), VMF(7));
    case CGS_R_SET_GLOBAL_FOG:
      return RE(SetGlobalFog, VMI(1), VMI(2), VMF(3), VMF(4), VMF(5), VMF(6));
    case CGS_R_RENDER_SCENE: return RE(RenderScene, (const refView_t *)VMA(1));
    case CGS_R_SAVE_VIEW_PARMS: return RE(SaveViewParms);
    case CGS_R_RESTORE_VIEW_PARMS: return RE(RestoreViewParms);
    case CGS_R_SET_COLOR: return RE(SetColor, VMV(1));
    case CGS_R_STRETCH_PIC:
      return RE(StretchPic, VMF(1), VMF(2), VMF(3), VMF(4), VMF(5), VMF(6), VMF(7), VMF(8), VMI(9));
    case CGS_R_ROTATED_PIC:
      return RE(RotatedPic, VMF(1), VMF(2), VMF(3), VMF(4), VMF(5), VMF(6), VMF(7), VMF(8), VMI(9),
                VMF(10));
    case CGS_R_STRETCH_PIC_GRADIENT:
      return RE(StretchPicGradient, VMF(1), VMF(2), VMF(3), VMF(4), VMF(5), VMF(6), VMF(7), VMF(8),
                VMI(9), VMV(10), VMI(11));
    case CGS_R_ADD_2D_POLYS: return RE(Add2DPolys, (const polyVert_t *)VMA(1), VMI(2), VMI(3));
    case CGS_R_MODEL_BOUNDS: return RE(ModelBounds, VMI(1), (float *)VMA(2), (float *)VMA(3));
    case CGS_R_LERP_TAG:
      return RE_RESULT(LerpTag, (orientation_t *)VMA(1), (const refEntity_t *)VMA(2), VMS(3), VMI(4));
    case CGS_R_REMAP_SHADER: return RE(RemapShader, VMS(1), VMS(2), VMS(3));
    case CGS_R_IN_PVS: return RE_RESULT(InPVS, VMV(1), VMV(2));
    case CGS_R_LOAD_DYNAMIC_SHADER: return RE_RESULT(LoadDynamicShader, VMS(1), VMS(2));
    case CGS_R_RENDER_TO_TEXTURE: return RE(RenderToTexture, VMI(1), VMI(2), VMI(3), VMI(4), VMI(5));
    case CGS_R_TEXTURE_ID: return RE_RESULT(GetTextureId, VMS(1));
    case CGS_R_FINISH: return RE(Finish);

    // The whole structure is copied with the engine's own size, as is the game state below. The
    // module's buffer must be at least that large and its layout must match, so a change to either
    // type has to be made on both sides.
    case CGS_GET_GLCONFIG: memcpy(VMA(1), &cls.glconfig, sizeof(cls.glconfig)); return 0;
    case CGS_GET_GAMESTATE: memcpy(VMA(1), &cl.gameState, sizeof(cl.gameState)); return 0;
    // Returns the newest snapshot's number and server time together through two pointers. That
    // number is the highest CL_GetSnapshot accepts.
    case CGS_CURRENT_SNAPSHOT_NUMBER:
      *(int *)VMA(1) = cl.snap.messageNum;
      *(int *)VMA(2) = cl.snap.serverTime;
      return 0;
    case CGS_GET_SNAPSHOT: return CL_GetSnapshot(VMI(1), (snapshot_t *)VMA(2));
    case CGS_GET_SERVER_COMMAND: return CL_GetServerCommand(VMI(1));
    case CGS_CURRENT_CMD_NUMBER: return cl.cmdNumber;
    case CGS_GET_USERCMD: return CL_GetUserCmd(VMI(1), (usercmd_t *)VMA(2));
    // Keeps the module's values in cl. Word 3 is the single float among the four, so it alone goes
    // through VMF.
    case CGS_SET_USERCMD_VALUE:
      cl.cgameUserCmdValue = VMI(1);
      cl.cgameUserCmdValue2 = VMI(2);
      cl.cgameSensitivity = VMF(3);
      cl.cgameUserCmdValue3 = VMI(4);
      return 0;
    case CGS_SET_VISIBILITY_ORIGIN:
      cl.visibilityOrigin[0] = VMF(1);
      cl.visibilityOrigin[1] = VMF(2);
      cl.visibilityOrigin[2] = VMF(3);
      return 0;

    case CGS_HUNK_FREE_SPACE: return Hunk_FreeSpace();
    case CGS_KEY_IS_DOWN: return Key_IsDown(VMI(1));
    case CGS_KEY_GET_CATCHER: return Key_GetCatcher();
    case CGS_KEY_SET_CATCHER: Key_SetCatcher(VMI(1)); return 0;
    case CGS_KEY_FOR_BINDING: return Key_GetKeyForBinding(VMS(1));
    case CGS_KEY_GET_OVERSTRIKE: return Key_GetOverstrikeMode();
    case CGS_KEY_SET_OVERSTRIKE: Key_SetOverstrikeMode(VMI(1)); return 0;
    case CGS_KEY_GET_BINDING: Key_GetBindingBuf(VMI(1), (char *)VMA(2), SIZE(3)); return 0;
    case CGS_KEY_SET_BINDING: Key_SetBinding(VMI(1), VMS(2)); return 0;
    case CGS_KEY_NAME: Key_KeynumToStringBuf(VMI(1), (char *)VMA(2), SIZE(3)); return 0;
    case CGS_KEY_KEYS_FOR_BINDING:
      Key_GetKeysForBinding(VMS(1), (int *)VMA(2), (int *)VMA(3));
      return 0;

    // The parser calls pass the whole args array, since CL_CGameBotCall splits off the call number
    // itself. They differ just in the slot.
    case CGS_PC_ADD_GLOBAL_DEFINE: return CL_CGameBotCall(BOTLIB_SLOT_PC_ADD_GLOBAL_DEFINE, args);
    case CGS_PC_LOAD_SOURCE: return CL_CGameBotCall(BOTLIB_SLOT_PC_LOAD_SOURCE, args);
    case CGS_PC_FREE_SOURCE: return CL_CGameBotCall(BOTLIB_SLOT_PC_FREE_SOURCE, args);
    case CGS_PC_READ_TOKEN: return CL_CGameBotCall(BOTLIB_SLOT_PC_READ_TOKEN, args);
    case CGS_PC_SOURCE_FILE_AND_LINE:
      return CL_CGameBotCall(BOTLIB_SLOT_PC_SOURCE_FILE_AND_LINE, args);
    case CGS_PC_UNREAD_TOKEN: return CL_CGameBotCall(BOTLIB_SLOT_PC_UNREAD_TOKEN, args);

    case CGS_REAL_TIME: return Com_LocalTime((timeFields_t *)VMA(1));
    case CGS_SNAP_VECTOR: Sys_SnapVector((float *)VMA(1)); return 0;
    case CGS_REMOVE_COMMAND: Cmd_RemoveCommand(VMS(1)); return 0;
    case CGS_GET_HUNK_INFO: Com_GetHunkInfo((int *)VMA(1), (int *)VMA(2)); return 0;

    // Returns the film's handle, or -1 if it could not be opened; the other cinematic calls take
    // that handle as word 1.
    case CGS_CIN_PLAY: return trFMV::play(VMS(1), VMI(2), VMI(3), VMI(4), VMI(5), VMI(6));
    case CGS_CIN_STOP: return trFMV::stop(VMI(1));
    case CGS_CIN_RUN: return CIN_RunCinematic(VMI(1));
    case CGS_CIN_DRAW: CIN_DrawCinematic(VMI(1)); return 0;
    case CGS_CIN_SET_EXTENTS: CIN_SetExtents(VMI(1), VMI(2), VMI(3), VMI(4), VMI(5)); return 0;

    case CGS_CAM_LOAD: return Cam_LoadCamera(VMI(1), VMS(2));
    case CGS_CAM_START:
      // Camera 0 alone switches the client's camera mode. Other numbers are started without
      // changing it.
      if (VMI(1) == 0) cl.cameraMode = 1;
      Cam_StartCamera(VMI(1), VMI(2));
      return 0;
    case CGS_CAM_STOP:
      // Stopping just ends the camera mode, and just for camera 0; the camera code itself is not
      // called.
      if (VMI(1) == 0) cl.cameraMode = 0;
      return 0;
    case CGS_CAM_INFO:
      return Cam_GetCameraInfo(VMI(1), VMI(2), (float *)VMA(3), (float *)VMA(4), (float *)VMA(5));

    case CGS_PRINT_INT: Com_Print("%s%i\n", VMS(1), VMI(2)); return 0;
    case CGS_PRINT_FLOAT: Com_Print("%s%f\n", VMS(1), VMF(2)); return 0;
    case CGS_INGAME_POPUP:
      // The menu opens just in a live game with the UI module loaded. During demo playback, or
      // before the client is active, the request is dropped and the module still gets 0.
      if (cls.state == CLS_ACTIVE && !clc.demoplaying && CL_UILoaded()) CL_UISetActiveMenu(VMI(1));
      return 0;
    case CGS_TRANSLATE_STRING: CL_TranslateString(VMS(1), (char *)VMA(2)); return 0;
    case CGS_SEND_BINARY_MESSAGE: CL_SendBinaryMessage(VMA(1), args[2]); return 0;
    case CGS_BINARY_MESSAGE_STATUS: return CL_BinaryMessageStatus();
    // These numbers are accepted and do nothing; without their cases they would reach the default
    // and raise an error.
    case CGS_NOP_163:
    case CGS_NOP_173:
      return 0;

    default: Com_RaiseError(ERRK_DROP, "Bad cgame system trap: %i", number);
  }
}
