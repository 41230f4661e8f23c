// Valid server messages the client fuzz targets start from: a small game
// state (server and system info, one baseline) and a full snapshot of it.
#pragma once

#include "client/client.h"
#include "core/msg.h"

inline void WriteGamestate(msg_t *m) {
  MSG_WriteLong(m, 0);  // reliable acknowledge
  MSG_WriteByte(m, svc_gamestate);
  MSG_WriteLong(m, 0);  // server command sequence
  MSG_WriteByte(m, svc_configstring);
  MSG_WriteShort(m, CFG_SERVERINFO);
  MSG_WriteBigString(m, "\\mapname\\rooms\\sv_maxclients\\8\\g_gametype\\0");
  MSG_WriteByte(m, svc_configstring);
  MSG_WriteShort(m, CFG_SYSTEMINFO);
  MSG_WriteBigString(m, "\\sv_serverid\\777\\sv_cheats\\0");
  entityState_t from = {}, to = {};
  from.number = to.number = 9;
  to.eType = 2;
  to.pos.trBase[0] = 64;
  MSG_WriteByte(m, svc_baseline);
  MSG_WriteBits(m, 9, GENTITYNUM_BITS);
  MSG_WriteDeltaEntity(m, &from, &to, 1);
  MSG_WriteByte(m, svc_EOF);
  MSG_WriteLong(m, 0);  // client number
  MSG_WriteLong(m, 0);  // checksum feed
  MSG_WriteByte(m, svc_EOF);
}

// A full snapshot with the baseline entity, message number 1.
inline void WriteSnapshot(msg_t *m) {
  MSG_WriteLong(m, 0);
  MSG_WriteByte(m, svc_snapshot);
  MSG_WriteLong(m, 1000);
  MSG_WriteByte(m, 0);
  MSG_WriteByte(m, 0);
  MSG_WriteByte(m, 1);
  MSG_WriteByte(m, 0xff);
  playerState_t ps = {};
  MSG_WriteDeltaPlayerstate(m, nullptr, &ps);
  entityState_t e = {};
  e.number = 9;
  e.eType = 2;
  MSG_WriteDeltaEntity(m, &e, &e, 1);
  MSG_WriteBits(m, ENTNUM_NONE, GENTITYNUM_BITS);
  MSG_WriteByte(m, svc_EOF);
}

