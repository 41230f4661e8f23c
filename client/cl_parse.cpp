// Server messages: the operation loop, the game state with its config
// strings and baselines, reliable server commands and "cs" changes.
#include "client/client.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"

#include <cstring>

// Reads a server message as a run of operation bytes, each followed by its data, until svc_EOF. A
// game state fills cl.gameState, where all config strings lie packed in one character array and
// are found through an offset per index; CL_ConfigstringModified later swaps single strings by
// packing the array anew. Reliable server commands go into a ring under their sequence number,
// counted on from the number the game state gave. Malformed input ends in a drop error.
static const char *const svc_names[] = {"svc_bad",      "svc_nop",           "svc_gamestate",
                                        "svc_configstring", "svc_baseline", "svc_serverCommand",
                                        "svc_download", "svc_snapshot",      "svc_EOF"};

static void CL_ShowNet(msg_t *msg, const char *s) {
  if (cl_shownet->integer >= 2) Com_Print("%3i:%s\n", msg->readcount - 1, s);
}

const char *CL_ConfigString(int index) {
  if (index < 0 || index >= MAX_CONFIGSTRINGS) return "";
  // Points into the store itself. CL_ConfigstringModified packs the strings anew, so a pointer
  // kept across a change can land on other text.
  return cl.gameState.stringData + cl.gameState.stringOffsets[index];
}

// Appends a config string to the store; a drop error when it does not fit.
static void CL_StoreConfigString(gameState_t *gs, int index, const char *s) {
  const int len = (int)std::strlen(s);
  if (gs->dataCount + len + 1 > MAX_GAMESTATE_CHARS) {
    Com_RaiseError(ERRK_DROP, "MAX_GAMESTATE_CHARS exceeded");
  }
  // The terminator is stored too: with dataCount 1, "abc" gets offset 1, takes 4 bytes and leaves
  // dataCount at 5.
  gs->stringOffsets[index] = gs->dataCount;
  std::memcpy(gs->stringData + gs->dataCount, s, (size_t)len + 1);
  gs->dataCount += len + 1;
}

void CL_ParseGamestate(msg_t *msg) {
  Con_Close();
  clc.connectPacketCount = 0;
  CL_ClearState();

  clc.serverCommandSequence = MSG_ReadLong(msg);
  // Stored strings start at 1, which leaves offset 0 free to stand for an index without a string.
  cl.gameState.dataCount = 1;

  for (;;) {
    const int cmd = MSG_ReadByte(msg);
    // Ends only the list of config strings and baselines. The client number and checksum feed
    // still follow, and the message itself has its own svc_EOF, read by CL_ParseServerMessage.
    if (cmd == svc_EOF) break;
    if (cmd == svc_configstring) {
      const int i = MSG_ReadShort(msg);
      if (i < 0 || i >= MAX_CONFIGSTRINGS) {
        Com_RaiseError(ERRK_DROP, "configstring > MAX_CONFIGSTRINGS");
      }
      CL_StoreConfigString(&cl.gameState, i, MSG_ReadBigString(msg));
    } else if (cmd == svc_baseline) {
      const int newnum = MSG_ReadBits(msg, GENTITYNUM_BITS);
      if (newnum < 0 || newnum >= MAX_GENTITIES) {
        Com_RaiseError(ERRK_DROP, "Baseline number out of range: %i", newnum);
      }
      entityState_t nullstate;
      std::memset(&nullstate, 0, sizeof(nullstate));
      MSG_ReadDeltaEntity(msg, &nullstate, &cl.entityBaselines[newnum], newnum);
    } else {
      Com_RaiseError(ERRK_DROP, "CL_ParseGamestate: bad command byte");
    }
  }

  clc.clientNum = MSG_ReadLong(msg);
  clc.checksumFeed = MSG_ReadLong(msg);

  // Has to wait until the loop has stored the config strings, since the system info is one of
  // them.
  CL_SystemInfoChanged();

  if (cl_connectedToPureServer && !FS_VerifyOfficialPaks()) {
    Com_RaiseError(ERRK_DROP,
                   "Couldn't load an official pak file; verify your installation and make sure "
                   "it has been updated to the latest version.");
  }
  FS_ConditionalRestart(clc.checksumFeed);
  CL_InitDownloads();
  Cvar_ForceSet("cl_paused", "0");
}

void CL_ConfigstringModified(void) {
  const int index = Cvar_TextToInt(Cmd_Arg(1));
  if (index < 0 || index >= MAX_CONFIGSTRINGS) {
    Com_RaiseError(ERRK_DROP, "configstring > MAX_CONFIGSTRINGS");
  }
  const char *s = Cmd_ArgsJoinedFrom(2);
  if (!std::strcmp(CL_ConfigString(index), s)) return;

  // Rebuild the store with the new text in place of the old one.
  static gameState_t old;
  // The rebuild clears the store it would otherwise read from, so the strings come from this copy.
  // Appending the new text alone would leave the old text taking up room after each change.
  old = cl.gameState;
  std::memset(&cl.gameState, 0, sizeof(cl.gameState));
  cl.gameState.dataCount = 1;
  for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
    const char *dup = i == index ? s : old.stringData + old.stringOffsets[i];
    // An empty string takes no room: its offset stays 0, where the cleared store holds a
    // terminator. Changing a string to empty thus removes it.
    if (!dup[0]) continue;
    CL_StoreConfigString(&cl.gameState, i, dup);
  }
  if (index == CFG_SYSTEMINFO) CL_SystemInfoChanged();
}

static void CL_ParseCommandString(msg_t *msg) {
  const int seq = MSG_ReadLong(msg);
  // Read before the sequence check, so that a repeated command is still stepped over and the next
  // operation byte is found.
  const char *s = MSG_ReadString(msg);
  if (seq <= clc.serverCommandSequence) return;  // already have it
  clc.serverCommandSequence = seq;
  // The mask needs a power of two. A command MAX_RELIABLE_COMMANDS later lands in the same slot
  // and overwrites this one.
  Xs_strncpyz(clc.serverCommands[seq & (MAX_RELIABLE_COMMANDS - 1)], s, MAX_STRING_CHARS);
}

void CL_ParseServerMessage(msg_t *msg) {
  if (cl_shownet->integer == 1) {
    Com_Print("%i ", msg->cursize);
  } else if (cl_shownet->integer >= 2) {
    Com_Print("------------------\n");
  }

  MSG_Bitstream(msg);

  // An acknowledgement more than a ring behind is impossible.
  clc.reliableAcknowledge = MSG_ReadLong(msg);
  if (clc.reliableAcknowledge < clc.reliableSequence - MAX_RELIABLE_COMMANDS) {
    // Everything sent so far then counts as acknowledged.
    clc.reliableAcknowledge = clc.reliableSequence;
  }

  for (;;) {
    if (msg->readcount > msg->cursize) {
      Com_RaiseError(ERRK_DROP, "CL_ParseServerMessage: read past end of server message");
    }
    const int cmd = MSG_ReadByte(msg);
    if (cl_shownet->integer >= 2) {
      // Keeps the index inside svc_names, which needs one name per operation in the order of their
      // values.
      if (cmd >= 0 && cmd <= svc_EOF) {
        CL_ShowNet(msg, svc_names[cmd]);
      } else {
        Com_Print("%3i:BAD CMD %i\n", msg->readcount - 1, cmd);
      }
    }

    if (cmd == svc_EOF) {
      CL_ShowNet(msg, "END OF MESSAGE");
      MSG_BeginReadingUncompressed(msg);
      // Bytes behind svc_EOF are a binary message for the client game: with cursize 120 and
      // readcount 100 it gets 20 bytes. A tail above MAX_BINARY_MESSAGE_CL is passed over.
      const int remaining = msg->cursize - msg->readcount;
      if (remaining > 0 && remaining <= MAX_BINARY_MESSAGE_CL) {
        CL_CGameBinaryMessageReceived(msg->data + msg->readcount, remaining, cl.snap.serverTime);
      }
      return;
    }

    switch (cmd) {
      case svc_nop:
        break;
      case svc_gamestate:
        CL_ParseGamestate(msg);
        break;
      case svc_serverCommand:
        CL_ParseCommandString(msg);
        break;
      case svc_download:
        CL_ParseDownload(msg);
        break;
      case svc_snapshot:
        CL_ParseSnapshot(msg);
        break;
      default:
        // Also catches svc_configstring and svc_baseline, which are valid only inside a game
        // state.
        Com_RaiseError(ERRK_DROP, "CL_ParseServerMessage: Illegible server message %d\n", cmd);
    }
  }
}
