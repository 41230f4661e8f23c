// Client messages each frame: who is due one, what goes in it, rate control
// of the next send, and the optional bandwidth statistics.
#include "server/sv_net_local.h"

#include "core/common.h"
#include "core/cvar.h"

#include <algorithm>

// Each call of SV_SendClientMessages walks the client slots and skips free ones, bots and those
// whose nextSnapshotTime lies ahead. A client that is due gets the next fragment of an unfinished
// message or a new message, which SV_SendClientMessage writes and SV_SendMessageToClient hands to
// the netchan. Both ways set nextSnapshotTime from SV_RateDelayMsec, and that field alone carries
// the rate control from one frame to the next.
enum { MAX_RATE_PACKET = 1500, UDP_HEADER_BYTES = 48, BPS_WINDOW = 20 };

// Milliseconds a message takes at the client's rate in bytes per second. At rate 5000, 452 bytes
// give (452 + 48) * 1000 / 5000 = 100; sizes above 1500 all count as 1500, so the longest delay
// there is 309.
int SV_RateDelayMsec(client_t *client, int messageSize) {
  if (sv_maxRate->integer && sv_maxRate->integer < 1000) Cvar_ForceSet("sv_maxRate", "1000");

  const int cap = client->downloadName[0] ? sv_dl_maxRate->integer : sv_maxRate->integer;
  // A slot whose user info was never applied has no rate yet: the default.
  int rate = client->rate > 0 ? client->rate : 5000;
  // A cap only lowers the rate, and zero means no cap. The rate stays above zero either way, which
  // the division needs.
  if (cap > 0 && cap < rate) rate = cap;

  return (std::min(messageSize, (int)MAX_RATE_PACKET) + UDP_HEADER_BYTES) * 1000 / rate;
}

void SV_SendMessageToClient(msg_t *msg, client_t *client) {
  // The slot SV_BuildClientSnapshot filled, found by the same outgoingSequence, so it is looked up
  // before the transmit.
  clientSnapshot_t *frame = &client->frames[client->netchan.outgoingSequence & PACKET_MASK];
  frame->messageSize = msg->cursize;
  frame->messageSent = svs.time;
  frame->messageAcked = -1;

  SV_Netchan_Transmit(client, msg);

  const netadr_t adr = client->netchan.remoteAddress;
  if (NET_IsLocalAddress(adr) || (sv_lanForceRate->integer && Sys_IsLANAddress(adr))) {
    // A time already past makes the client due again in the next frame.
    client->nextSnapshotTime = svs.time - 1;
    return;
  }

  int delay = SV_RateDelayMsec(client, msg->cursize);
  // A download goes at the pace of the rate alone. Otherwise snapshotMsec is the floor: at 50, a
  // delay of 30 becomes 50, while 80 stays and sets rateDelayed, which SV_WriteSnapshot passes on
  // to the client.
  if (client->downloadName[0] || delay >= client->snapshotMsec) {
    client->rateDelayed = 1;
  } else {
    delay = client->snapshotMsec;
    client->rateDelayed = 0;
  }
  client->nextSnapshotTime = svs.time + delay;

  if (client->state != CS_ACTIVE && !client->downloadName[0]) {
    client->nextSnapshotTime = std::max(client->nextSnapshotTime, svs.time + 1000);
  }
}

// Reliable commands, the snapshot when snapshot is set, download blocks.
static void SV_SendClientMessage(client_t *client, bool snapshot) {
  static byte msgBuffer[MAX_MSGLEN];
  msg_t msg;
  MSG_Init(&msg, msgBuffer, sizeof(msgBuffer));
  msg.allowoverflow = 1;

  MSG_WriteLong(&msg, client->lastClientCommand);
  SV_WriteServerCommands(client, &msg);
  if (snapshot) SV_WriteSnapshot(client, &msg);
  SV_WriteDownloadBlocks(client, &msg);

  if (msg.overflowed) {
    Com_Print("WARNING: msg overflowed for %s\n", client->name);
    MSG_Clear(&msg);
    SV_DropClient(client, "Msg overflowed");
    return;
  }

  SV_SendMessageToClient(&msg, client);
  sv.bpsTotalBytes += msg.cursize;
  sv.ubpsTotalBytes += msg.cursize;
}

void SV_SendClientNoSnapshot(client_t *client) { SV_SendClientMessage(client, false); }

void SV_SendClientSnapshot(client_t *client) {
  if (client->state == CS_CONNECTED || client->state == CS_PRIMED) {
    SV_SendClientNoSnapshot(client);
    return;
  }
  SV_BuildClientSnapshot(client);
  // A bot's frame is built for the server's own use but never sent.
  if (SV_ClientServerFlags(client) & SVF_BOT) return;
  SV_SendClientMessage(client, true);
}

static void SV_UpdateBandwidthStatistics(int numclients) {
  float ave = 0, uave = 0;
  for (int i = 0; i < BPS_WINDOW - 1; i++) {
    sv.bpsWindow[i] = sv.bpsWindow[i + 1];
    sv.ubpsWindow[i] = sv.ubpsWindow[i + 1];
    ave += sv.bpsWindow[i];
    uave += sv.ubpsWindow[i];
  }
  sv.bpsWindow[BPS_WINDOW - 1] = sv.bpsTotalBytes;
  sv.ubpsWindow[BPS_WINDOW - 1] = sv.ubpsTotalBytes;
  ave += sv.bpsTotalBytes;
  uave += sv.ubpsTotalBytes;
  sv.bpsMaxBytes = std::max(sv.bpsMaxBytes, sv.bpsTotalBytes);
  sv.ubpsMaxBytes = std::max(sv.ubpsMaxBytes, sv.ubpsTotalBytes);

  // The window slides at every call, but a line is printed only at each twentieth.
  if (++sv.bpsWindowSteps < BPS_WINDOW) return;
  sv.bpsWindowSteps = 0;

  ave /= BPS_WINDOW;
  uave /= BPS_WINDOW;
  // nothing written in the window gives no ratio
  const float ratio = uave > 0 ? (1.0f - ave / uave) * 100.0f : 0.0f;
  sv.ucompAve += ratio;
  sv.ucompNum++;
  Com_DevPrint("bpspc(%2.0f) bps(%2.0f) pk(%i) ubps(%2.0f) upk(%i) cr(%2.2f) acr(%2.2f)\n",
               ave / numclients, ave, sv.bpsMaxBytes, uave, sv.ubpsMaxBytes, ratio,
               sv.ucompAve / sv.ucompNum);
}

void SV_SendClientMessages(void) {
  sv.bpsTotalBytes = 0;
  sv.ubpsTotalBytes = 0;
  SV_SendChangedConfigstrings();

  // an error unwinding out of the loop ends the round too
  struct roundScope_t {
    roundScope_t() { SV_BeginSnapshotRound(); }
    ~roundScope_t() { SV_EndSnapshotRound(); }
  } round;
  int numclients = 0;
  for (int i = 0; i < SV_ClientSlotCount(); i++) {
    client_t *c = &svs.clients[i];
    if (c->state == CS_FREE) continue;
    if (SV_ClientServerFlags(c) & SVF_BOT) continue;
    if (svs.time < c->nextSnapshotTime) continue;

    numclients++;
    if (c->netchan.unsentFragments) {
      // With 4000 bytes in all and 3000 gone, the delay is reckoned on the 1000 left. No new
      // message starts until the fragments are out.
      c->nextSnapshotTime =
          svs.time + SV_RateDelayMsec(c, c->netchan.unsentLength - c->netchan.unsentFragmentStart);
      SV_Netchan_TransmitNextFragment(c);
      continue;
    }
    SV_SendClientSnapshot(c);
  }

  if (sv_showAverageBPS->integer && numclients > 0) SV_UpdateBandwidthStatistics(numclients);
}
