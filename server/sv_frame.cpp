// The server frame: fixed game steps, pause, restarts, info config strings,
// pings, time-outs and zombies, the send loop and the server load; and the
// dispatch of received packets to the connectionless handler or a client.
#include "server/sv_net_local.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"
#include "core/vm.h"

#include <cstring>

// Turns elapsed host time into whole game steps and routes arriving packets to the client slots.
// SV_Frame banks milliseconds in sv.timeResidual and moves svs.time by one step length per game
// run; config strings and pings are refreshed before the steps, while time-outs and sends follow
// them. SV_PacketEvent stamps lastPacketTime with svs.time, the value SV_CheckTimeouts later
// measures against. The kill, pause and restart checks return early, so a frame that takes one of
// them never reaches the send loop.
enum { PS_PING_OFFSET = 1128 };  // a player-state word the delta coding never sends

// Averages the round trip over the acknowledged snapshots in the ring: sends at 1000 and 1010
// acknowledged at 1050 and 1070 give (50 + 60) / 2 = 55. 999 stands for no measurement and is also
// the ceiling. Bots leave the loop early, so their 0 isn't copied into the player state here.
void SV_UpdatePings(void) {
  for (int i = 0; i < SV_ClientSlotCount(); i++) {
    client_t *cl = &svs.clients[i];
    if (cl->state != CS_ACTIVE || !cl->gentity) {
      cl->ping = 999;
      continue;
    }
    if (cl->gentity->r.serverFlags & SVF_BOT) {
      cl->ping = 0;
      continue;
    }
    int total = 0, count = 0;
    for (int j = 0; j < PACKET_BACKUP; j++) {
      if (cl->frames[j].messageAcked <= 0) continue;
      total += cl->frames[j].messageAcked - cl->frames[j].messageSent;
      count++;
    }
    cl->ping = count ? total / count : 999;
    if (cl->ping >= 1000) cl->ping = 999;

    // Until the game has reported its arrays, SV_GameClientNum would raise an error.
    if (!sv.gameClients) continue;
    playerState_t *ps = SV_GameClientNum(i);
    std::memcpy(reinterpret_cast<byte *>(ps) + PS_PING_OFFSET, &cl->ping, sizeof(cl->ping));
  }
}

// A client is dropped only on the sixth check in a row beyond the limit, because a check within it
// resets timeoutCount. With svs.time at 300000 and sv_timeout at 240, the limit is a last packet
// before 60000.
static void SV_CheckTimeouts(void) {
  const int droppoint = svs.time - 1000 * sv_timeout->integer;
  const int zombiepoint = svs.time - 1000 * sv_zombietime->integer;

  for (int i = 0; i < SV_ClientSlotCount(); i++) {
    client_t *cl = &svs.clients[i];
    // A stamp ahead of the server clock would postpone the time-out, so it is pulled back to now.
    if (cl->lastPacketTime > svs.time) cl->lastPacketTime = svs.time;

    if (cl->state == CS_ZOMBIE && cl->lastPacketTime < zombiepoint) {
      Com_DevPrint("Going from CS_ZOMBIE to CS_FREE for client %d\n", i);
      cl->state = CS_FREE;
      SV_Netchan_FreeQueue(cl);
      continue;
    }
    if (cl->state >= CS_CONNECTED && cl->lastPacketTime < droppoint) {
      if (++cl->timeoutCount > 5) {
        // A zombie like any dropped client; its disconnect goes out this frame.
        SV_DropClient(cl, "timed out");
        cl->nextSnapshotTime = -1;
      }
    } else {
      cl->timeoutCount = 0;
    }
  }
}

// 1 while a listen server waits for a second human player.
static int SV_CheckPaused(void) {
  if (!com_cl_paused || !com_cl_paused->integer) return 0;
  int count = 0;
  for (int i = 0; i < SV_ClientSlotCount(); i++) {
    const client_t *cl = &svs.clients[i];
    // Bots don't count, so a lone player can still pause a game filled with them.
    if (cl->state >= CS_CONNECTED && cl->netchan.remoteAddress.type != NA_BOT) count++;
  }
  if (count > 1) {
    if (com_sv_paused->integer) Cvar_ForceSet("sv_paused", "0");
    return 0;
  }
  if (!com_sv_paused->integer) Cvar_ForceSet("sv_paused", "1");
  return 1;
}

// Both kinds of server info share one config string, so a change in either rebuilds it from both;
// the quiet kind goes through the no-update call. Flags are cleared once handled, or the strings
// would be rebuilt every frame.
static void SV_UpdateInfoConfigstrings(void) {
  if (cvar_modifiedFlags & CVF_SERVERINFO) {
    SV_SetConfigstring(CFG_SERVERINFO, Cvar_InfoString(CVF_SERVERINFO | CVF_SERVERINFO_QUIET));
    cvar_modifiedFlags &= ~CVF_SERVERINFO;
  }
  if (cvar_modifiedFlags & CVF_SERVERINFO_QUIET) {
    SV_SetConfigstringNoUpdate(CFG_SERVERINFO, Cvar_InfoString(CVF_SERVERINFO | CVF_SERVERINFO_QUIET));
    cvar_modifiedFlags &= ~CVF_SERVERINFO_QUIET;
  }
  if (cvar_modifiedFlags & CVF_SYSTEMINFO) {
    SV_SetConfigstring(CFG_SYSTEMINFO, Cvar_InfoString_Big(CVF_SYSTEMINFO));
    cvar_modifiedFlags &= ~CVF_SYSTEMINFO;
  }
  if (cvar_modifiedFlags & CVF_MATCHINFO) {
    SV_SetConfigstring(CFG_MATCHINFO, Cvar_InfoString(CVF_MATCHINFO));
    cvar_modifiedFlags &= ~CVF_MATCHINFO;
  }
}

// Averages frame times into a ring of samples and gives the load as a percentage of the step
// length: a 10 ms average with 50 ms steps reads 20. The first figure comes with the sample after
// the ring has filled.
static void SV_UpdateServerLoad(int frameStart, int frameMsec) {
  svs.totalFrameTime += Com_ClockMs() - frameStart;
  if (++svs.numFrames < SERVER_LOAD_FRAMES) return;

  svs.loadSamples[svs.loadSampleCount % SERVER_LOAD_SAMPLES] = svs.totalFrameTime / SERVER_LOAD_FRAMES;
  svs.loadSampleCount++;
  if (svs.loadSampleCount > SERVER_LOAD_SAMPLES) {
    int sum = 0;
    for (int i = 0; i < SERVER_LOAD_SAMPLES; i++) sum += svs.loadSamples[i];
    if (!sum) sum = 1;
    sv_serverLoad = static_cast<int>(static_cast<float>(sum / SERVER_LOAD_SAMPLES) /
                                     static_cast<float>(frameMsec) * 100.0f);
  }
  svs.totalFrameTime = 0;
  svs.numFrames = 0;
}

void SV_Frame(int msec) {
  if (sv_killserver->integer) {
    SV_Shutdown("Server was killed.\n");
    Cvar_ForceSet("sv_killserver", "0");
    return;
  }
  if (!com_sv_running || !com_sv_running->integer) return;

  if (SV_CheckPaused()) return;

  const bool dedicated = com_dedicated && com_dedicated->integer;
  const int frameStart = dedicated ? Com_ClockMs() : 0;

  if (sv_fps->integer < 1) Cvar_ForceSet("sv_fps", "10");
  const int frameMsec = 1000 / sv_fps->integer;

  sv.timeResidual += msec;
  // A listen server runs its bots on every host frame, at a time that includes the residual; a
  // dedicated one runs them once, just before its steps.
  if (!dedicated) SV_BotFrame(svs.time + sv.timeResidual);
  if (dedicated && sv.timeResidual < frameMsec) return;

  const char *wrap = nullptr;
  // Restarts well before the signed 32-bit clock can overflow. The snapshot test subtracts from
  // the limit rather than adding to the counter, so the test itself can't overflow.
  if (svs.time > 0x70000000) {
    wrap = "Restarting server due to time wrapping";
  } else if (svs.nextSnapshotEntities >= 0x7ffffffe - svs.numSnapshotEntities) {
    wrap = "Restarting server due to numSnapshotEntities wrapping";
  }
  if (wrap) {
    char mapname[MAX_QPATH];
    Xs_strncpyz(mapname, sv_mapname->string, sizeof(mapname));
    SV_Shutdown(wrap);
    Cbuf_AddText(va("map %s\n", mapname));
    return;
  }

  if (sv.restartTime && svs.time >= sv.restartTime) {
    // Cleared before the command is queued, so the restart is asked for only once.
    sv.restartTime = 0;
    Cbuf_AddText("map_restart 0\n");
    return;
  }

  SV_UpdateInfoConfigstrings();

  const int gameStart = (com_speeds && com_speeds->integer) ? Com_ClockMs() : 0;
  SV_UpdatePings();
  if (dedicated) SV_BotFrame(svs.time);

  // At sv_fps 20 a step is 50 ms: a residual of 110 runs two steps and carries 10 over to the next
  // frame.
  while (sv.timeResidual >= frameMsec) {
    sv.timeResidual -= frameMsec;
    svs.time += frameMsec;
    if (gvm) VM_Call(gvm, GAME_RUN_FRAME, svs.time);
  }
  if (com_speeds && com_speeds->integer) com_timeGame = Com_ClockMs() - gameStart;

  SV_CheckTimeouts();
  SV_SendClientMessages();
  SV_MasterHeartbeat("Sorvane-1");

  if (!dedicated) {
    sv_serverLoad = -1;
    return;
  }
  SV_UpdateServerLoad(frameStart, frameMsec);
}

void SV_PacketEvent(netadr_t from, msg_t *msg) {
  if (msg->cursize >= 4 && msg->data[0] == 0xff && msg->data[1] == 0xff && msg->data[2] == 0xff &&
      msg->data[3] == 0xff) {
    SV_OutOfBandPacket(from, msg);
    return;
  }

  MSG_BeginReadingOOB(msg);
  MSG_ReadLong(msg);  // sequence
  // The qport tells apart clients that share an address. It is matched instead of the UDP port
  // because address translation can change that port mid-game.
  const int qport = MSG_ReadShort(msg) & 0xffff;

  for (int i = 0; i < SV_ClientSlotCount(); i++) {
    client_t *cl = &svs.clients[i];
    if (cl->state == CS_FREE) continue;
    if (!NET_CompareBaseAdr(from, cl->netchan.remoteAddress)) continue;
    if ((cl->netchan.qport & 0xffff) != qport) continue;

    // Only a packet the channel accepts may move the client to a new port.
    if (SV_Netchan_Process(cl, msg)) {
      if (cl->netchan.remoteAddress.port != from.port) {
        SV_ClientWarning(cl, "SV_PacketEvent: fixing up a translated port\n");
        cl->netchan.remoteAddress.port = from.port;
      }
      // A zombie's packets still pass through the channel but don't refresh its time stamp, so its
      // slot can expire.
      if (cl->state != CS_ZOMBIE) {
        cl->lastPacketTime = svs.time;
        SV_ParseClientMessage(cl, msg);
      }
    }
    // Also reached when the channel rejects the packet, so a known client isn't answered with a
    // disconnect.
    return;
  }

  if (SV_RequestAllowed(SV_RATE_DISCONNECT, from)) NET_OutOfBandPrint(NS_SERVER, from, "disconnect");
}
