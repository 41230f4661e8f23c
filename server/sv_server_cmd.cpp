// The reliable server-command ring of each client: queueing, broadcast and
// writing the unacknowledged commands into a message.
#include "server/sv_net_local.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"

#include <cstdarg>
#include <cstring>

// A broadcast print as the console shows it: newlines written as "\n" and
// the markers "[lon]" and "[lof]" left out.
static const char *SV_ExpandNewlines(const char *in) {
  static char out[MAX_STRING_CHARS];
  int n = 0;
  while (*in && n < MAX_STRING_CHARS - 3) {
    if (!strncmp(in, "[lon]", 5) || !strncmp(in, "[lof]", 5)) {
      in += 5;
      continue;
    }
    if (*in == '\n') {
      out[n++] = '\\';
      out[n++] = 'n';
    } else {
      out[n++] = *in;
    }
    in++;
  }
  out[n] = 0;
  return out;
}

void SV_QueueServerCommand(client_t *cl, const char *cmd) {
  // The drop below queues notices to the same client; they cannot fit either.
  static client_t *overflowing = nullptr;
  if (cl->reliableSequence - cl->reliableAcknowledge >= MAX_RELIABLE_COMMANDS) {
    if (cl == overflowing) return;
    struct Reset {
      ~Reset() { overflowing = nullptr; }
    } reset;
    overflowing = cl;
    Com_Print("===== pending server commands =====\n");
    for (int i = cl->reliableAcknowledge + 1; i <= cl->reliableSequence; i++) {
      Com_Print("cmd %5d: %s\n", i, cl->reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
    }
    Com_Print("cmd %5d: %s\n", cl->reliableSequence + 1, cmd);
    SV_DropClient(cl, "Server command overflow");
    return;
  }
  cl->reliableSequence++;
  Xs_strncpyz(cl->reliableCommands[cl->reliableSequence & (MAX_RELIABLE_COMMANDS - 1)], cmd,
              MAX_STRING_CHARS);
}

void SV_SendServerCommand(client_t *cl, const char *fmt, ...) {
  static char message[MAX_MSGLEN];
  va_list ap;
  va_start(ap, fmt);
  Xs_vsnprintf(message, sizeof(message), fmt, ap);
  va_end(ap);

  if (strlen(message) > 1022) return;

  if (cl) {
    SV_QueueServerCommand(cl, message);
    return;
  }

  if (com_dedicated && com_dedicated->integer && !strncmp(message, "print", 5)) {
    Com_Print("broadcast: %s\n", SV_ExpandNewlines(message));
  }

  if (!svs.clients) return;
  // The queue may drop a client, whose notices format into this buffer again.
  char text[MAX_STRING_CHARS];
  Xs_strncpyz(text, message, sizeof(text));
  for (int i = 0; i < SV_ClientSlotCount(); i++) {
    client_t *client = &svs.clients[i];
    if (client->state < CS_PRIMED) continue;
    if (SV_ClientServerFlags(client) & SVF_BOT) continue;
    SV_QueueServerCommand(client, text);
  }
}

void SV_WriteServerCommands(client_t *cl, msg_t *msg) {
  for (int i = cl->reliableAcknowledge + 1; i <= cl->reliableSequence; i++) {
    MSG_WriteByte(msg, svc_serverCommand);
    MSG_WriteLong(msg, i);
    MSG_WriteString(msg, cl->reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
  }
  cl->reliableSent = cl->reliableSequence;
}
