// Numbers both ends of a connection agree on: the protocol version, the
// operation bytes of server and client messages, and the snapshot flags.
#pragma once

enum {
  PROTOCOL_VERSION = 84,
  MAX_RELIABLE_COMMANDS = 256,  // reliable-command ring each way, slot = number & 255
  PACKET_BACKUP = 32,           // snapshots / sent packets kept, slot = number & 31
  PACKET_MASK = PACKET_BACKUP - 1,
  MAX_PACKET_USERCMDS = 32,     // user commands in one client packet
  MAX_AREAMASK_BYTES = 32,      // area visibility bits of a snapshot
};

// Snapshot flags.
enum {
  SNAPF_RATE_DELAYED = 0x1,
  SNAPF_NOT_ACTIVE = 0x2,
  SNAPF_MAP_TOGGLE = 0x4,
};

// Server message operations.
enum svc_ops_e {
  svc_bad = 0,
  svc_nop = 1,
  svc_gamestate = 2,
  svc_configstring = 3,
  svc_baseline = 4,
  svc_serverCommand = 5,
  svc_download = 6,
  svc_snapshot = 7,
  svc_EOF = 8,
};

// Client message operations.
enum clc_ops_e {
  clc_move = 2,
  clc_moveNoDelta = 3,
  clc_clientCommand = 4,
  clc_EOF = 5,
};
