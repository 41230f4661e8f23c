// Demos: recording the server messages a client receives (after a game
// state built from the client's own records) and playing them back through
// the message parser.
#include "client/client.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"
#include "platform/sys.h"

#include <cstring>

// The name of the demo (or WAV capture) being started.
static char cl_demoName[MAX_QPATH];

// A record is two 32-bit integers, sequence and length, followed by that many bytes.
// CL_ReadDemoMessage reads them back in the same order, so the two must change together.
static void CL_WriteDemoRecord(int sequence, const void *data, int length) {
  int32_t head[2] = {sequence, length};
  FS_Write(head, sizeof(head), clc.demofile);
  if (length > 0) FS_Write(data, length, clc.demofile);
}

// The leading headerBytes are left out: a 120-byte message with a 4-byte header is stored as 116
// bytes. The sequence number goes into the record head instead.
void CL_WriteDemoMessage(msg_t *msg, int headerBytes) {
  const int length = msg->cursize - headerBytes;
  CL_WriteDemoRecord(clc.serverMessageSequence, msg->data + headerBytes, length);
}

void CL_Record_f(void) {
  if (Cmd_ArgCount() > 2) {
    Com_Print("record <demoname>\n");
    return;
  }
  if (clc.demorecording) {
    Com_Print("Already recording.\n");
    return;
  }
  if (cls.state != CLS_ACTIVE) {
    Com_Print("You must be in a level to record.\n");
    return;
  }
  char path[MAX_OSPATH];
  if (Cmd_ArgCount() == 2) {
    Xs_strncpyz(cl_demoName, Cmd_Arg(1), sizeof(cl_demoName));
    Com_sprintf(path, sizeof(path), "demos/%s.dm_%d", cl_demoName, PROTOCOL_VERSION);
  } else {
    // Without a name, the first number whose file is absent or empty is taken, starting at
    // demo0000.
    for (int i = 0; i <= 9999; i++) {
      Com_sprintf(cl_demoName, sizeof(cl_demoName), "demo%04i", i);
      Com_sprintf(path, sizeof(path), "demos/%s.dm_%d", cl_demoName, PROTOCOL_VERSION);
      if (FS_ReadFile(path, nullptr) <= 0) break;
    }
  }
  CL_BeginDemoRecording(path);
}

// The first record: a game state made from the client's current one.
static void CL_WriteDemoGamestate(void) {
  // The fields follow the order of a server message, because playback hands this record to the
  // same parser as the recorded ones.
  static byte data[MAX_MSGLEN];
  msg_t buf;
  MSG_Init(&buf, data, sizeof(data));
  MSG_Bitstream(&buf);
  MSG_WriteLong(&buf, clc.reliableSequence);
  MSG_WriteByte(&buf, svc_gamestate);
  MSG_WriteLong(&buf, clc.serverCommandSequence);
  for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
    // Offset 0 means the string is not set, so only strings in use are written, each with its
    // index.
    if (!cl.gameState.stringOffsets[i]) continue;
    MSG_WriteByte(&buf, svc_configstring);
    MSG_WriteShort(&buf, i);
    MSG_WriteBigString(&buf, cl.gameState.stringData + cl.gameState.stringOffsets[i]);
  }
  // Baselines are written as differences from an all-zero entity, so reading them needs no earlier
  // state.
  entityState_t nullstate;
  std::memset(&nullstate, 0, sizeof(nullstate));
  for (const entityState_t &ent : cl.entityBaselines) {
    if (!ent.number) continue;
    MSG_WriteByte(&buf, svc_baseline);
    MSG_WriteDeltaEntity(&buf, &nullstate, &ent, 1);
  }
  MSG_WriteByte(&buf, svc_EOF);
  MSG_WriteLong(&buf, clc.clientNum);
  MSG_WriteLong(&buf, clc.checksumFeed);
  MSG_WriteByte(&buf, svc_EOF);
  // The number is one below the latest server message, which places this record ahead of the
  // messages recorded after it.
  CL_WriteDemoRecord(clc.serverMessageSequence - 1, buf.data, buf.cursize);
}

// The file is opened before any state changes, so a failed open leaves the client not recording.
// CL_WriteDemoGamestate comes last because it writes through clc.demofile.
void CL_BeginDemoRecording(const char *path) {
  Com_Print("recording to %s.\n", path);
  clc.demofile = FS_FOpenFileWrite(path);
  if (!clc.demofile) {
    Com_Print("ERROR: couldn't open.\n");
    return;
  }
  clc.demorecording = 1;
  Cvar_ForceSet("cl_demorecording", "1");
  // CL_Record_f has already filled in the name; a caller that passes only a path gets the file
  // name without its extension.
  if (!cl_demoName[0]) Com_StripExtensionBounded(Com_FileNameOfPath(path), cl_demoName, MAX_QPATH);
  Xs_strncpyz(clc.demoName, cl_demoName, sizeof(clc.demoName));
  Cvar_ForceSet("cl_demofilename", clc.demoName);
  Cvar_ForceSet("cl_demooffset", "0");
  clc.demowaiting = 1;
  CL_WriteDemoGamestate();
}

void CL_StopRecord_f(void) {
  if (!clc.demorecording) {
    Com_Print("Not recording a demo.\n");
    return;
  }
  // The closing record has sequence -1 and length -1; the length is what makes CL_ReadDemoMessage
  // end playback.
  const int32_t end[2] = {-1, -1};
  FS_Write(end, sizeof(end), clc.demofile);
  FS_FCloseFile(clc.demofile);
  clc.demofile = 0;
  clc.demorecording = 0;
  // Emptying the name lets the next recording started from a path alone take its name from that
  // path.
  cl_demoName[0] = 0;
  Cvar_ForceSet("cl_demorecording", "0");
  Cvar_ForceSet("cl_demofilename", "");
  Cvar_ForceSet("cl_demooffset", "0");
  Com_Print("Stopped demo.\n");
}

void CL_PlayDemo_f(void) {
  if (Cmd_ArgCount() != 2) {
    Com_Print("playdemo <demoname>\n");
    return;
  }
  Cvar_ForceSet("sv_killserver", "1");
  CL_Disconnect(1);

  char arg[MAX_QPATH], path[MAX_OSPATH];
  Xs_strncpyz(arg, Cmd_Arg(1), sizeof(arg));
  path[0] = 0;
  // The previous protocol is tried first, then the current one, and the loop stops at the first
  // file that opens.
  for (int protocol = PROTOCOL_VERSION - 1; protocol <= PROTOCOL_VERSION && !clc.demofile;
       protocol++) {
    const char *extension = va(".dm_%d", protocol);
    const int nameLen = (int)std::strlen(arg), extLen = (int)std::strlen(extension);
    // A name that already ends in the extension being tried is used as it is. If it carries the
    // current protocol's extension, the first pass looks for a doubled extension and the second
    // finds the file. A bare extension does not count as a name.
    if (nameLen > extLen && !Xs_stricmp(arg + nameLen - extLen, extension)) {
      Com_sprintf(path, sizeof(path), "demos/%s", arg);
    } else {
      Com_sprintf(path, sizeof(path), "demos/%s.dm_%d", arg, protocol);
    }
    FS_FOpenFileRead(path, &clc.demofile, 1);
  }
  if (!clc.demofile) Com_RaiseError(ERRK_DROP, "couldn't open %s", path);

  Xs_strncpyz(clc.demoName, arg, sizeof(clc.demoName));
  Con_Close();
  // The state must be set before the loading loop below, which reads records only from
  // CLS_CONNECTED up to, but not including, CLS_PRIMED. A state below CLS_CONNECTED also ends that
  // loop.
  cls.state = CLS_CONNECTED;
  clc.demoplaying = 1;
  if (Cvar_FloatValue("cl_wavefilerecord") != 0) {
    Xs_strncpyz(cl_demoName, arg, sizeof(cl_demoName));
    CL_StartWaveRecordingNamed(cl_demoName);
  }
  Xs_strncpyz(cls.servername, arg, sizeof(cls.servername));

  // The first record's game state loads the map and the client game.
  while (cls.state >= CLS_CONNECTED && cls.state < CLS_PRIMED) CL_ReadDemoMessage();
  clc.firstDemoFrameSkipped = 0;
}

// The record length of a demo file: -1 ends it, and no message is longer
// than the channel's largest.
static int CL_CheckDemoLength(int length) {
  if (length > MAX_MSGLEN) Com_RaiseError(ERRK_DROP, "CL_ReadDemoMessage: demoMsglen > MAX_MSGLEN");
  if (length < -1) Com_RaiseError(ERRK_DROP, "CL_ReadDemoMessage: bad message length %d", length);
  return length;
}

// Each call consumes one record and parses it as if it had come from the network. A missing file,
// the end mark and a short read all lead to CL_NextDemo.
void CL_ReadDemoMessage(void) {
  if (!clc.demofile) {
    CL_NextDemo();
    return;
  }
  int32_t sequence;
  // A file that stops without an end mark finishes here, just as one with the mark does below.
  if (FS_Read(&sequence, 4, clc.demofile) != 4) {
    CL_NextDemo();
    return;
  }
  clc.serverMessageSequence = sequence;

  int32_t length;
  if (FS_Read(&length, 4, clc.demofile) != 4 || CL_CheckDemoLength(length) == -1) {
    CL_NextDemo();
    return;
  }
  static byte data[MAX_MSGLEN];
  msg_t buf;
  MSG_Init(&buf, data, sizeof(data));
  // The length is set by hand because the bytes are read straight into the buffer, not through the
  // message writers.
  buf.cursize = length;
  if (FS_Read(buf.data, length, clc.demofile) != length) {
    Com_Print("Demo file was truncated.\n");
    CL_NextDemo();
    return;
  }
  // A record counts as a packet that has just arrived.
  clc.lastPacketTime = cls.realtime;
  buf.readcount = 0;
  CL_ParseServerMessage(&buf);
}

void CL_NextDemo(void) {
  if (Cvar_IntegerValue("timedemo")) {
    const int t = Sys_Milliseconds() - clc.timeDemoStart;
    // The test avoids dividing by zero. As an example, 1500 frames in 20000 ms print as 20.0
    // seconds and 75.0 fps.
    if (t > 0) {
      Com_Print("%i frames, %3.1f seconds: %3.1f fps\n", clc.timeDemoFrames, t / 1000.0,
                clc.timeDemoFrames * 1000.0 / t);
    }
  }
  if (clc.waverecording) {
    CL_CloseWaveFile();
    clc.waverecording = 0;
  }
  CL_Disconnect(1);

  char next[MAX_STRING_CHARS];
  // The command is copied out because the cvar is cleared before the command runs.
  Xs_strncpyz(next, Cvar_StringValue("nextdemo"), sizeof(next));
  Com_DevPrint("CL_NextDemo: %s\n", next);
  if (!next[0]) return;
  // Clearing comes before running, so the command is used once, and a new nextdemo that it sets
  // itself is kept.
  Cvar_ForceSet("nextdemo", "");
  Cbuf_AddText(next);
  Cbuf_AddText("\n");
  Cbuf_ExecutePending();
}
