// The user interface's system calls: word 0 is the call number, words 1 to
// 15 its arguments; floats arrive as their 32-bit patterns.
#include "client/client.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "core/vm.h"
#include "interfaces/snd_api.h"
#include "interfaces/ui_api.h"
#include "platform/sys.h"
#include "server/server_public.h"

#include <cstring>

// Serves the calls that the user-interface module makes into the engine. CL_UISystemCalls switches
// on the call number, decodes the argument words with these macros and passes them to the
// subsystem concerned. Results go back as one word or through buffers the module supplied; calls
// without a result return 0. Cases that need more than a plain forward have a small helper above
// the switch.
#define VMA(n) VM_ArgToPointer(args[n])
#define VMS(n) ((const char *)VM_ArgToPointer(args[n]))
#define VMV(n) ((const float *)VM_ArgToPointer(args[n]))
#define VMI(n) ((int)args[n])
// Reinterprets the bits instead of converting the number: 1.0 arrives as 0x3F800000, which VMI
// would read as 1065353216. Each case must therefore pick the macro by the type the module passed.
#define VMF(n) VM_WordToFloat(args[n])
// This and LENGTH use the local variable number, so they compile only where one is in scope, as in
// CL_UISystemCalls.
#define SIZE(n) CL_ModuleBufferSize(args[n], "ui", number)
#define LENGTH(n) CL_ModuleLength(args[n], "ui", number)

// The comma turns a renderer call into the value 0, which also lets functions returning void stand
// in an expression. With an empty slot the call is skipped, its arguments are not evaluated and
// the module gets 0.
#define RE(slot, ...) (re.slot ? (intptr_t)(re.slot(__VA_ARGS__), 0) : 0)
// For renderer functions whose result the module needs; an empty slot looks to it like a result of
// 0.
#define RE_RESULT(slot, ...) (re.slot ? (intptr_t)re.slot(__VA_ARGS__) : 0)

// Fills the module's structure in place, so both sides must be built with the same layout. Strings
// too long for their fields are cut.
static void CL_GetClientState(uiClientState_t *state) {
  state->connectPacketCount = clc.connectPacketCount;
  state->connState = cls.state;
  // The client number comes from the current snapshot, not from the connection data beside it.
  state->clientNum = cl.snap.ps.clientNum;
  Xs_strncpyz(state->servername, cls.servername, sizeof(state->servername));
  Xs_strncpyz(state->updateInfoString, CL_UpdateInfoString(), sizeof(state->updateInfoString));
  Xs_strncpyz(state->messageString, clc.serverMessage, sizeof(state->messageString));
}

// Returns 1 only for a string that is set. A size of 0 writes nothing, so it can be used to test
// whether the string exists. A bad index leaves the buffer untouched, while an unset string
// empties it.
static int CL_GetConfigString(int index, char *buffer, int size) {
  if (index < 0 || index >= MAX_CONFIGSTRINGS) return 0;
  const int offset = cl.gameState.stringOffsets[index];
  // Offset 0 stands for an unset string, so it must not be read as a position in stringData.
  if (!offset) {
    if (size) buffer[0] = 0;
    return 0;
  }
  if (size) Xs_strncpyz(buffer, cl.gameState.stringData + offset, size);
  return 1;
}

// The system's text is a separate allocation that has to be given back after the copy. When there
// is none, the module receives an empty string.
static void CL_GetClipboard(char *buffer, int size) {
  char *text = Sys_GetClipboardData();
  Xs_strncpyz(buffer, text ? text : "", size);
  if (text) Sys_FreeClipboardData(text);
}

static void CL_GetBinding(int key, char *buffer, int size) {
  Key_GetBindingBuf(key, buffer, size);
}

// Hands on the module's call number and a pointer to its first argument, so the parser calls
// receive the words undecoded and this layer needs no knowledge of their types.
static intptr_t CL_UIBotCall(int slot, intptr_t *args) {
  return SV_BotLibCall(slot, (int)args[0], &args[1]);
}

intptr_t CL_UISystemCalls(intptr_t *args) {
  const int number = (int)args[0];
  switch (number) {
    // There is no break here: the case relies on Com_RaiseError not returning, or control would
    // run on into the print. The text goes through "%s" so that a '%' in it is not taken as a
    // conversion.
    case UIS_ERROR: Com_RaiseError(ERRK_DROP, "%s", VMS(1));
    case UIS_PRINT: Com_Print("%s", VMS(1)); return 0;
    case UIS_MILLISECONDS: return Sys_Milliseconds();
    case UIS_CVAR_SET: Cvar_ForceSet(VMS(1), VMS(2)); return 0;
    // The float is returned as its bit pattern; a plain return would convert it to an integer and
    // lose the fraction.
    case UIS_CVAR_VALUE: return VM_FloatToWord(Cvar_FloatValue(VMS(1)));
    case UIS_CVAR_STRING: Cvar_StringValueToBuffer(VMS(1), (char *)VMA(2), SIZE(3)); return 0;
    case UIS_CVAR_LATCHED_STRING:
      Cvar_LatchedStringToBuffer(VMS(1), (char *)VMA(2), SIZE(3));
      return 0;
    case UIS_CVAR_SET_VALUE: Cvar_ForceSetNumber(VMS(1), VMF(2)); return 0;
    case UIS_CVAR_RESET: Cvar_Reset(VMS(1)); return 0;
    // The engine's cvar pointer is not returned. The module reads the value by name or through a
    // variable set up with UIS_CVAR_REGISTER.
    case UIS_CVAR_CREATE: Cvar_Get(VMS(1), VMS(2), VMI(3)); return 0;
    case UIS_CVAR_INFO_STRING: Cvar_InfoStringToBuffer(VMI(1), (char *)VMA(2), SIZE(3)); return 0;
    case UIS_ARGC: return Cmd_ArgCount();
    case UIS_ARGV: Cmd_ArgToBuffer(VMI(1), (char *)VMA(2), SIZE(3)); return 0;
    // The module's integer is cast straight to exec_when, so both sides must number the values
    // alike.
    case UIS_EXEC_TEXT: Cbuf_ExecuteText((exec_when)VMI(1), VMS(2)); return 0;
    // The name is registered without a function, so the engine gets no handler for it here.
    case UIS_ADD_COMMAND: Cmd_AddCommand(VMS(1), nullptr); return 0;
    // Two results: the return value of the open call, and the handle written through word 2.
    case UIS_FS_OPEN: return FSH_FOpenFile(VMS(1), (fileHandle_t *)VMA(2), VMI(3));
    case UIS_FS_READ: FS_Read(VMA(1), LENGTH(2), VMI(3)); return 0;
    case UIS_FS_WRITE: FS_Write(VMA(1), LENGTH(2), VMI(3)); return 0;
    case UIS_FS_CLOSE: FS_FCloseFile(VMI(1)); return 0;
    case UIS_FS_FILE_LIST: return FS_GetFileList(VMS(1), VMS(2), (char *)VMA(3), SIZE(4));
    case UIS_FS_DELETE: return FS_Delete(VMS(1));

    case UIS_R_REGISTER_MODEL: return RE_RESULT(RegisterModel, VMS(1));
    case UIS_R_REGISTER_SKIN: return RE_RESULT(RegisterSkin, VMS(1));
    case UIS_R_REGISTER_SHADER_NOMIP: return RE_RESULT(RegisterShaderNoMip, VMS(1));
    case UIS_R_CLEAR_SCENE: return RE(ClearScene);
    case UIS_R_ADD_REF_ENTITY: return RE(AddRefEntityToScene, (const refEntity_t *)VMA(1));
    case UIS_R_ADD_POLY: return RE(AddPolyToScene, VMI(1), VMI(2), (const polyVert_t *)VMA(3));
    case UIS_R_ADD_POLYS:
      return RE(AddPolysToScene, VMI(1), VMI(2), (const polyVert_t *)VMA(3), VMI(4));
    case UIS_R_ADD_LIGHT:
      // Word 1 is a pointer to a vector, words 2 to 6 are floats and the last two integers. The
      // order must match the module's side word for word, since the compiler cannot check it.
      return RE(AddLightToScene, VMV(1), VMF(2), VMF(3), VMF(4), VMF(5), VMF(6), VMI(7), VMI(8));
    case UIS_R_ADD_CORONA:
      return RE(AddCoronaToScene, VMV(1), VMF(2), VMF(3), VMF(4), VMF(5), VMI(6), VMI(7));
    case UIS_R_RENDER_SCENE: return RE(RenderScene, (const refView_t *)VMA(1));
    case UIS_R_SET_COLOR: return RE(SetColor, VMV(1));
    case UIS_R_ADD_2D_POLYS: return RE(Add2DPolys, (const polyVert_t *)VMA(1), VMI(2), VMI(3));
    case UIS_R_STRETCH_PIC:
      // Eight floats come first and one integer last; the rotated form adds a further float after
      // that integer.
      return RE(StretchPic, VMF(1), VMF(2), VMF(3), VMF(4), VMF(5), VMF(6), VMF(7), VMF(8), VMI(9));
    case UIS_R_ROTATED_PIC:
      return RE(RotatedPic, VMF(1), VMF(2), VMF(3), VMF(4), VMF(5), VMF(6), VMF(7), VMF(8), VMI(9),
                VMF(10));
    case UIS_UPDATE_SCREEN: SCR_UpdateScreen(); return 0;
    case UIS_R_LERP_TAG:
      // The orientation is written through word 1, while the return value carries the renderer's
      // own result.
      return RE_RESULT(LerpTag, (orientation_t *)VMA(1), (const refEntity_t *)VMA(2), VMS(3), VMI(4));
    case UIS_R_REGISTER_FONT: return RE(RegisterFont, VMS(1), VMI(2), (fontInfo_t *)VMA(3));
    case UIS_R_MODEL_BOUNDS: return RE(ModelBounds, VMI(1), (float *)VMA(2), (float *)VMA(3));
    case UIS_R_REMAP_SHADER: return RE(RemapShader, VMS(1), VMS(2), VMS(3));

    case UIS_S_REGISTER_SOUND: return S_RegisterSound(VMS(1), VMI(2));
    case UIS_S_START_LOCAL_SOUND: S_StartLocalSound(VMI(1), VMI(2), VMI(3)); return 0;
    case UIS_S_FADE_STREAMING_SOUND: S_FadeStreamingSound(VMF(1), VMI(2), VMI(3)); return 0;
    case UIS_S_FADE_ALL_SOUNDS: S_FadeAllSounds(VMF(1), VMI(2), VMI(3)); return 0;
    case UIS_S_STOP_BACKGROUND_TRACK: S_StopBackgroundTrack(); return 0;
    case UIS_S_START_BACKGROUND_TRACK: S_StartBackgroundTrack(VMS(1), VMS(2), VMI(3)); return 0;

    case UIS_KEY_NAME: Key_KeynumToStringBuf(VMI(1), (char *)VMA(2), SIZE(3)); return 0;
    case UIS_KEY_GET_BINDING: CL_GetBinding(VMI(1), (char *)VMA(2), SIZE(3)); return 0;
    case UIS_KEY_SET_BINDING: Key_SetBinding(VMI(1), VMS(2)); return 0;
    case UIS_KEY_KEYS_FOR_BINDING:
      // A binding can sit on more than one key, so two integers are written through separate
      // pointers.
      Key_GetKeysForBinding(VMS(1), (int *)VMA(2), (int *)VMA(3));
      return 0;
    case UIS_KEY_IS_DOWN: return Key_IsDown(VMI(1));
    case UIS_KEY_GET_OVERSTRIKE: return Key_GetOverstrikeMode();
    case UIS_KEY_SET_OVERSTRIKE: Key_SetOverstrikeMode(VMI(1)); return 0;
    case UIS_KEY_CLEAR_STATES: Key_ClearStates(); return 0;
    case UIS_KEY_GET_CATCHER: return Key_GetCatcher();
    case UIS_KEY_SET_CATCHER: Key_SetCatcher(VMI(1)); return 0;
    case UIS_CLIPBOARD_TEXT: CL_GetClipboard((char *)VMA(1), SIZE(2)); return 0;
    // Copies the whole structure with the engine's size, so the module's buffer must be at least
    // that large and laid out the same.
    case UIS_GET_GLCONFIG: memcpy(VMA(1), &cls.glconfig, sizeof(cls.glconfig)); return 0;
    case UIS_GET_CLIENT_STATE: CL_GetClientState((uiClientState_t *)VMA(1)); return 0;
    case UIS_GET_CONFIGSTRING:
      return CL_GetConfigString(VMI(1), (char *)VMA(2), CL_ModuleLength(args[3], "ui", number));

    case UIS_PING_QUEUE_COUNT: return CL_GetPingQueueCount();
    case UIS_CLEAR_PING: CL_ClearPing(VMI(1)); return 0;
    case UIS_GET_PING: CL_GetPing(VMI(1), (char *)VMA(2), SIZE(3), (int *)VMA(4)); return 0;
    case UIS_GET_PING_INFO: CL_GetPingInfo(VMI(1), (char *)VMA(2), SIZE(3)); return 0;
    case UIS_CVAR_REGISTER:
      // The module puts its variable in word 1, but the engine's function takes it last, after
      // name, default and flags.
      Cvar_RegisterModuleVar(VMS(2), VMS(3), VMI(4), (moduleCvar_t *)VMA(1));
      return 0;
    case UIS_CVAR_UPDATE: Cvar_Update((moduleCvar_t *)VMA(1)); return 0;
    case UIS_HUNK_FREE_SPACE: return Hunk_FreeSpace();

    case UIS_PC_ADD_GLOBAL_DEFINE: return CL_UIBotCall(BOTLIB_SLOT_PC_ADD_GLOBAL_DEFINE, args);
    case UIS_PC_REMOVE_ALL_GLOBAL_DEFINES:
      return CL_UIBotCall(BOTLIB_SLOT_PC_REMOVE_ALL_GLOBAL_DEFINES, args);
    case UIS_PC_LOAD_SOURCE: return CL_UIBotCall(BOTLIB_SLOT_PC_LOAD_SOURCE, args);
    case UIS_PC_FREE_SOURCE: return CL_UIBotCall(BOTLIB_SLOT_PC_FREE_SOURCE, args);
    case UIS_PC_READ_TOKEN: return CL_UIBotCall(BOTLIB_SLOT_PC_READ_TOKEN, args);
    case UIS_PC_SOURCE_FILE_AND_LINE: return CL_UIBotCall(BOTLIB_SLOT_PC_SOURCE_FILE_AND_LINE, args);
    case UIS_PC_UNREAD_TOKEN: return CL_UIBotCall(BOTLIB_SLOT_PC_UNREAD_TOKEN, args);

    case UIS_REAL_TIME: return Com_LocalTime((timeFields_t *)VMA(1));
    case UIS_SERVER_COUNT: return CL_ServerListCount(VMI(1));
    case UIS_SERVER_ADDRESS: CL_ServerListAddress(VMI(1), VMI(2), (char *)VMA(3), SIZE(4)); return 0;
    case UIS_SERVER_INFO: CL_GetServerInfoString(VMI(1), VMI(2), (char *)VMA(3), SIZE(4)); return 0;
    case UIS_SERVER_SET_VISIBLE: CL_ServerListSetVisible(VMI(1), VMI(2), VMI(3)); return 0;
    case UIS_UPDATE_VISIBLE_PINGS: return CL_UpdateVisiblePings(VMI(1));
    case UIS_RESET_PINGS: CL_ServerListResetPings(VMI(1)); return 0;
    case UIS_LOAD_SERVER_CACHE: CL_LoadServerCache(); return 0;
    case UIS_SAVE_SERVER_CACHE: CL_SaveServerCache(); return 0;
    case UIS_ADD_SERVER: return CL_ServerListAdd(VMI(1), VMS(2), VMS(3));
    case UIS_REMOVE_SERVER: CL_ServerListRemove(VMI(1), VMS(2)); return 0;
    // Meant to be polled: it returns 0 while the answer is outstanding and 1 once the text was
    // copied. An empty address frees the slots of all requests.
    case UIS_SERVER_STATUS: return CL_ServerStatus(VMS(1), (char *)VMA(2), SIZE(3));
    case UIS_SERVER_PING: return CL_ServerListPing(VMI(1), VMI(2));
    case UIS_SERVER_VISIBLE: return CL_ServerListVisible(VMI(1), VMI(2));
    case UIS_COMPARE_SERVERS: return CL_CompareServers(VMI(1), VMI(2), VMI(3), VMI(4), VMI(5));
    case UIS_SERVER_IS_FAVORITE: return CL_ServerListIsFavorite(VMI(1), VMI(2));
    // No size is passed; CL_GetInfoTextLine may write up to 141 bytes into the module's buffer.
    case UIS_INFO_TEXT_LINE: return CL_GetInfoTextLine(VMI(1), (char *)VMA(2));

    case UIS_CIN_PLAY:
      Com_DevPrint("UI_CIN_PlayCinematic\n");
      return trFMV::play(VMS(1), VMI(2), VMI(3), VMI(4), VMI(5), VMI(6));
    case UIS_CIN_STOP: return trFMV::stop(VMI(1));
    case UIS_CIN_RUN: return CIN_RunCinematic(VMI(1));
    case UIS_CIN_DRAW: CIN_DrawCinematic(VMI(1)); return 0;
    case UIS_CIN_SET_EXTENTS: CIN_SetExtents(VMI(1), VMI(2), VMI(3), VMI(4), VMI(5)); return 0;

    case UIS_CHECK_AUTOUPDATE: CL_CheckAutoUpdate(); return 0;
    case UIS_GET_AUTOUPDATE: CL_GetAutoUpdate(); return 0;
    // Here too the size is implied: the module's buffer must hold CG_TRANSLATED_CHARS.
    case UIS_TRANSLATE_STRING: CL_TranslateString(VMS(1), (char *)VMA(2)); return 0;
    case UIS_OPEN_URL: CL_OpenURL(VMS(1)); return 0;
    case UIS_GET_HUNK_INFO: Com_GetHunkInfo((int *)VMA(1), (int *)VMA(2)); return 0;
    // These two numbers are accepted and do nothing. Without their cases they would reach the
    // default and raise an error.
    case UIS_NOP_105:
    case UIS_NOP_110:
      return 0;

    // An unknown number raises a drop error instead of returning 0, so a module built for a
    // different call list does not run on with made-up results.
    default: Com_RaiseError(ERRK_DROP, "Bad UI system trap: %i", number);
  }
}
