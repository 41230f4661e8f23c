// The client message: the user-command ring, the send decision, the packet
// layout and the reliable-command ring.
#include "client/client.h"
#include "client/cl_input.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"
#include "server/server_public.h"

#include <cstring>

// Each client frame builds one user command into a ring, then decides whether a packet is due and
// writes it. A packet carries the numbers of what was last received from the server, the reliable
// commands not yet acknowledged, and the user commands made since an earlier packet. What a packet
// held is noted in cl.outPackets under its sequence number; the next command count, the send rate
// and the ping in CL_ParseSnapshot are worked out from those notes.
static int cl_oldFrameTime;

void CL_AddReliableCommand(const char *text) {
  // A full ring refuses: the oldest unacknowledged command is never overwritten.
  if (clc.reliableSequence - clc.reliableAcknowledge >= MAX_RELIABLE_COMMANDS) {
    Com_RaiseError(ERRK_DROP, "Client command overflow");
  }
  // The number goes up before the store, so command n lies in slot n & (MAX_RELIABLE_COMMANDS -
  // 1), where CL_WriteCmdPacket looks for it.
  clc.reliableSequence++;
  Xs_strncpyz(clc.reliableCommands[clc.reliableSequence & (MAX_RELIABLE_COMMANDS - 1)], text,
              MAX_STRING_CHARS);
}

static void CL_CreateNewCommands(void) {
  if (cls.state < CLS_PRIMED) return;
  cl_frameMsec = com_frameTime - cl_oldFrameTime;
  // A stall or a clock that stepped back counts as 200 ms.
  if (cl_frameMsec > 200 || cl_frameMsec < 0) cl_frameMsec = 200;
  cl_oldFrameTime = com_frameTime;

  cl.cmdNumber++;
  cl.cmds[cl.cmdNumber & CMD_MASK] = CL_BuildUserCmd();
}

static bool CL_ReadyToSendPacket(void) {
  if (clc.demoplaying || cls.state == CLS_CINEMATIC) return false;

  const bool downloading = cls.downloadTempName[0] != 0;
  if (downloading && cls.realtime - clc.lastPacketSentTime < 50) return false;
  // One packet a second until the game state is loaded.
  if (!downloading && cls.state < CLS_PRIMED && cls.realtime - clc.lastPacketSentTime < 1000) {
    return false;
  }

  if (clc.netchan.remoteAddress.type == NA_LOOPBACK) return true;
  if (Sys_IsLANAddress(clc.netchan.remoteAddress)) return true;

  if (cl_maxpackets->integer < 15) {
    Cvar_ForceSet("cl_maxpackets", "15");
  } else if (cl_maxpackets->integer > 100) {
    Cvar_ForceSet("cl_maxpackets", "100");
  }
  const int oldPacketNum = (clc.netchan.outgoingSequence - 1) & PACKET_MASK;
  const int delta = cls.realtime - cl.outPackets[oldPacketNum].p_realtime;
  // A rate of 30 gives 1000 / 30 = 33 ms between packets; the limits 15 and 100 give 66 and 10 ms.
  return delta >= 1000 / cl_maxpackets->integer;
}

void CL_SendUserCmds(void) {
  if (cls.state < CLS_CONNECTED) return;
  if (com_sv_running && com_sv_running->integer && com_sv_paused && com_sv_paused->integer &&
      com_cl_paused && com_cl_paused->integer) {
    return;
  }
  CL_CreateNewCommands();
  if (!CL_ReadyToSendPacket()) {
    if (cl_showSend->integer) Com_Print(". ");
    return;
  }
  CL_WriteCmdPacket();
}

void CL_WriteCmdPacket(void) {
  if (clc.demoplaying || cls.state == CLS_CINEMATIC) return;

  static byte data[MAX_MSGLEN];
  msg_t buf;
  MSG_Init(&buf, data, sizeof(data));
  MSG_Bitstream(&buf);

  MSG_WriteLong(&buf, cl.serverId);
  MSG_WriteLong(&buf, clc.serverMessageSequence);
  MSG_WriteLong(&buf, clc.serverCommandSequence);

  for (int i = clc.reliableAcknowledge + 1; i <= clc.reliableSequence; i++) {
    MSG_WriteByte(&buf, clc_clientCommand);
    MSG_WriteLong(&buf, i);
    MSG_WriteString(&buf, clc.reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
  }

  if (cl_packetdup->integer < 0) {
    Cvar_ForceSet("cl_packetdup", "0");
  } else if (cl_packetdup->integer > 5) {
    Cvar_ForceSet("cl_packetdup", "5");
  }
  // Looks cl_packetdup packets further back than the last one, so commands already sent go out
  // again in case a packet was lost. With outgoingSequence 10 and a dup of 1, slot 8 is read; if
  // it noted command 50 and the newest is 53, count is 3.
  const int oldPacketNum = (clc.netchan.outgoingSequence - 1 - cl_packetdup->integer) & PACKET_MASK;
  int count = cl.cmdNumber - cl.outPackets[oldPacketNum].p_cmdNumber;
  if (count > MAX_PACKET_USERCMDS) {
    count = MAX_PACKET_USERCMDS;
    Com_Print("MAX_PACKET_USERCMDS\n");
  }

  int lastServerTime = 0;
  if (count >= 1) {
    if (cl_showSend->integer) Com_Print("(%i)", count);
    const bool noDelta = cl_nodelta->integer || !cl.snap.valid || clc.demowaiting ||
                         clc.serverMessageSequence != cl.snap.messageNum;
    MSG_WriteByte(&buf, noDelta ? clc_moveNoDelta : clc_move);
    MSG_WriteByte(&buf, count);

    const char *lastCommand =
        clc.serverCommands[clc.serverCommandSequence & (MAX_RELIABLE_COMMANDS - 1)];
    const int key = clc.checksumFeed ^ clc.serverMessageSequence ^
                    (int)Com_StringHash(lastCommand, 32);
    usercmd_t nullcmd = {};
    const usercmd_t *oldcmd = &nullcmd;
    for (int i = 0; i < count; i++) {
      // Oldest first: with cmdNumber 53 and count 3, i = 0 picks command 51. The first is written
      // as a delta from a zeroed command, each later one from its predecessor.
      const usercmd_t *cmd = &cl.cmds[(cl.cmdNumber - count + i + 1) & CMD_MASK];
      MSG_WriteDeltaUsercmdKey(&buf, key, oldcmd, cmd);
      oldcmd = cmd;
    }
    lastServerTime = oldcmd->serverTime;
  }

  // Room for the end byte is part of the write margin; a message that lost a
  // write would reach the server corrupt.
  if (buf.overflowed) {
    if (Com_ErrorEntered()) return;  // the disconnect of an error path sends nothing
    Com_RaiseError(ERRK_DROP, "CL_WriteCmdPacket: client message overflowed");
  }

  // Noted before the transmit, while outgoingSequence still names this packet; later readers find
  // it at outgoingSequence - 1.
  outPacket_t *packet = &cl.outPackets[clc.netchan.outgoingSequence & PACKET_MASK];
  packet->p_realtime = cls.realtime;
  packet->p_serverTime = lastServerTime;
  packet->p_cmdNumber = cl.cmdNumber;
  clc.lastPacketSentTime = cls.realtime;

  if (cl_showSend->integer) Com_Print("%i ", buf.cursize);

  CL_Netchan_Transmit(&clc.netchan, &buf);
  while (clc.netchan.unsentFragments) {
    if (cl_showSend->integer) Com_Print("WARNING: unsent fragments (not supposed to happen!)\n");
    CL_Netchan_TransmitNextFragment(&clc.netchan);
  }
}
