// Downloads of loaded archives: in-band blocks with a window of
// MAX_DOWNLOAD_WINDOW paced by the client's rate, or a redirect to an HTTP
// address whose outcome the client reports through "wwwdl".
#include "core/cmd.h"
#include "core/common.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/strings.h"
#include "server/server.h"

#include <cstdlib>

namespace {

// Resends start once a fully sent window has waited this long.
constexpr int DOWNLOAD_RESEND_MSEC = 1000;

enum {
  DLFLAG_DISCONNECTED = 1,  // the client may go on after the server drops it
  DLFLAG_FALLBACK = 2,      // the fallback address
};

void CloseDownloadFile(client_t *cl) {
  if (cl->download) FS_FCloseFile(cl->download);
  cl->download = 0;
}

void WriteRedirect(msg_t *msg, const char *url, int size, int flags) {
  MSG_WriteByte(msg, svc_download);
  MSG_WriteShort(msg, -1);
  MSG_WriteString(msg, url);
  MSG_WriteLong(msg, size);
  MSG_WriteLong(msg, flags);
}

// The not-available form; the caller writes the reason string after it.
void SV_DownloadUnavailable(client_t *cl, msg_t *msg) {
  MSG_WriteByte(msg, svc_download);
  MSG_WriteShort(msg, 0);
  MSG_WriteLong(msg, -1);
  cl->downloadName[0] = 0;
}

int SV_DownloadFallbackURL(client_t *cl, msg_t *msg) {
  if (!sv_wwwFallbackURL->string[0]) return 0;
  Com_Print("clientDownload: sending client '%s' to fallback URL '%s'\n", cl->name,
            sv_wwwFallbackURL->string);
  WriteRedirect(msg, sv_wwwFallbackURL->string, 0, DLFLAG_FALLBACK);
  return 1;
}

// Tries the HTTP redirect of a new request; 1 when the message holds the
// redirect (or the fallback redirect) and nothing else is to be sent.
int SV_TryRedirect(client_t *cl, msg_t *msg) {
  if (!cl->wantsWwwDownload) {
    if (SV_DownloadFallbackURL(cl, msg)) return 1;
    Com_Print("Client '%s' is not configured for www download\n", cl->name);
    return 0;
  }
  if (cl->wwwFallback) {
    cl->wwwFallback = 0;
    if (SV_DownloadFallbackURL(cl, msg)) return 1;
    Com_Print("Client '%s': falling back to regular downloading for failed file %s\n",
              cl->name, cl->downloadName);
    return 0;
  }

  int size = FS_SV_FOpenFileRead(cl->downloadName, &cl->download);
  CloseDownloadFile(cl);
  if (size <= 0) {
    Com_Print("ERROR: Client '%s': couldn't extract file size for %s\n", cl->name,
              cl->downloadName);
    return 0;
  }
  Com_sprintf(cl->downloadURL, sizeof(cl->downloadURL), "%s/%s", sv_wwwBaseURL->string,
              cl->downloadName);
  if (cl->downloadNotify & DLNOTIFY_REDIRECT) {
    cl->downloadNotify &= ~DLNOTIFY_REDIRECT;
    Com_Print("Redirecting client '%s' to %s\n", cl->name, cl->downloadURL);
  }
  cl->wwwRedirecting = 1;
  WriteRedirect(msg, cl->downloadURL, size,
                sv_wwwDlDisconnected->integer ? DLFLAG_DISCONNECTED : 0);
  return 1;
}

// Handles a request with no file open yet. Returns 1 when an in-band
// download has just started, 0 when this message is done with the request.
int SV_BeginDownload(client_t *cl, msg_t *msg) {
  int num = SV_ClientNum(cl);
  if (cl->downloadNotify & DLNOTIFY_BEGIN) {
    cl->downloadNotify &= ~DLNOTIFY_BEGIN;
    Com_Print("clientDownload: %d : beginning \"%s\"\n", num, cl->downloadName);
  }

  // The stock test takes the name without its ".pk3".
  char pakName[MAX_QPATH];
  Com_StripExtensionBounded(cl->downloadName, pakName, sizeof(pakName));
  int stock = FS_IsStockPak(pakName, BASEGAME);

  if (stock) {
    Com_Print("clientDownload: %d : \"%s\" cannot download zk pk3 files\n", num,
              cl->downloadName);
    char name[MAX_QPATH];
    Xs_strncpyz(name, cl->downloadName, sizeof(name));
    SV_DownloadUnavailable(cl, msg);
    MSG_WriteString(msg, va("Cannot autodownload official pk3 file \"%s\"", name));
    return 0;
  }

  if (!sv_allowDownload->integer) {
    Com_Print("clientDownload: %d : \"%s\" download disabled", num, cl->downloadName);
    char name[MAX_QPATH];
    Xs_strncpyz(name, cl->downloadName, sizeof(name));
    SV_DownloadUnavailable(cl, msg);
    if (sv_pure->integer) {
      MSG_WriteString(msg, va("Could not download \"%s\" because autodownloading is disabled "
                              "on the server.\n\nYou will need to get this file elsewhere "
                              "before you can connect to this pure server.\n",
                              name));
    } else {
      MSG_WriteString(msg, va("Could not download \"%s\" because autodownloading is disabled "
                              "on the server.\n\nSet autodownload to No in your settings and "
                              "you might be able to connect even if you don't have the file.\n",
                              name));
    }
    return 0;
  }

  if (sv_wwwDownload->integer && SV_TryRedirect(cl, msg)) return 0;

  cl->wwwRedirecting = 0;
  int size = FS_SV_FOpenFileRead(cl->downloadName, &cl->download);
  if (size <= 0) {
    // An empty file is as good as a missing one; its handle is closed.
    CloseDownloadFile(cl);
    Com_Print("clientDownload: %d : \"%s\" file not found on server\n", num, cl->downloadName);
    char name[MAX_QPATH];
    Xs_strncpyz(name, cl->downloadName, sizeof(name));
    SV_DownloadUnavailable(cl, msg);
    MSG_WriteString(msg, va("File \"%s\" not found on server for autodownloading.\n", name));
    return 0;
  }
  cl->downloadSize = size;
  cl->downloadCount = 0;
  cl->downloadClientBlock = cl->downloadCurrentBlock = cl->downloadXmitBlock = 0;
  cl->downloadEOF = 0;
  return 1;
}

// Reads blocks until the window is full or the file is read. 0 when the file
// could not be read as far as its size: the download then ends with the
// not-available form, so the client never takes a short file as complete.
int SV_ReadDownloadBlocks(client_t *cl, msg_t *msg) {
  while (cl->downloadCurrentBlock - cl->downloadClientBlock < MAX_DOWNLOAD_WINDOW &&
         cl->downloadCount != cl->downloadSize) {
    int slot = cl->downloadCurrentBlock % MAX_DOWNLOAD_WINDOW;
    if (!cl->downloadBlocks[slot])
      cl->downloadBlocks[slot] = (byte *)Z_TagMalloc(MAX_DOWNLOAD_BLKSIZE, MEMTAG_GENERAL);
    int want = cl->downloadSize - cl->downloadCount;
    if (want > MAX_DOWNLOAD_BLKSIZE) want = MAX_DOWNLOAD_BLKSIZE;
    int got = FS_Read(cl->downloadBlocks[slot], want, cl->download);
    if (got != want) {
      Com_Print("clientDownload: %d : error reading \"%s\"\n", SV_ClientNum(cl),
                cl->downloadName);
      char name[MAX_QPATH];
      Xs_strncpyz(name, cl->downloadName, sizeof(name));
      SV_EndDownload(cl);
      SV_DownloadUnavailable(cl, msg);
      MSG_WriteString(msg, va("File \"%s\" could not be read on the server.\n", name));
      return 0;
    }
    cl->downloadBlockSize[slot] = got;
    cl->downloadCurrentBlock++;
    cl->downloadCount += got;
  }
  return 1;
}

}  // namespace

void SV_EndDownload(client_t *cl) {
  CloseDownloadFile(cl);
  cl->downloadName[0] = 0;
  for (int i = 0; i < MAX_DOWNLOAD_WINDOW; i++) {
    if (cl->downloadBlocks[i]) Z_Free(cl->downloadBlocks[i]);
    cl->downloadBlocks[i] = nullptr;
  }
}

void SV_Download_f(client_t *cl) {
  SV_EndDownload(cl);
  const char *name = Cmd_Arg(1);
  if (name[0]) cl->downloadNotify |= DLNOTIFY_REDIRECT | DLNOTIFY_BEGIN;
  Xs_strncpyz(cl->downloadName, name, sizeof(cl->downloadName));
}

void SV_NextDl_f(client_t *cl) {
  int block = atoi(Cmd_Arg(1));
  // Only a block that was read can be acknowledged; anything else would move
  // the window past what the slots hold.
  if (block != cl->downloadClientBlock || block >= cl->downloadCurrentBlock) {
    SV_DropClient(cl, "broken download");
    return;
  }
  int num = SV_ClientNum(cl);
  Com_DevPrint("clientDownload: %d : client acknowledge of block %d\n", num, block);
  if (cl->downloadBlockSize[block % MAX_DOWNLOAD_WINDOW] == 0) {
    Com_Print("clientDownload: %d : file \"%s\" completed\n", num, cl->downloadName);
    SV_EndDownload(cl);
    return;
  }
  cl->downloadSendTime = svs.time;
  cl->downloadClientBlock++;
}

void SV_StopDl_f(client_t *cl) {
  if (cl->downloadName[0])
    Com_DevPrint("clientDownload: %d : file \"%s\" aborted\n", SV_ClientNum(cl),
                 cl->downloadName);
  SV_EndDownload(cl);
}

void SV_DoneDl_f(client_t *cl) {
  Com_DevPrint("clientDownload: %s Done\n", cl->name);
  SV_SendRequestedGameState(cl);
}

void SV_WriteDownloadBlocks(client_t *cl, msg_t *msg) {
  if (!cl->downloadName[0] || cl->wwwAcked) return;

  if (!FS_VerifyPak(cl->downloadName)) {
    SV_DropClient(cl, "illegal download request");
    return;
  }

  int started = 0;
  if (!cl->download) {
    if (!SV_BeginDownload(cl, msg)) return;
    started = 1;
  }

  if (!SV_ReadDownloadBlocks(cl, msg)) return;

  if (cl->downloadCount == cl->downloadSize && !cl->downloadEOF &&
      cl->downloadCurrentBlock - cl->downloadClientBlock < MAX_DOWNLOAD_WINDOW) {
    cl->downloadBlockSize[cl->downloadCurrentBlock % MAX_DOWNLOAD_WINDOW] = 0;
    cl->downloadCurrentBlock++;
    cl->downloadEOF = 1;
  }

  int rate = cl->rate;
  if (sv_dl_maxRate->integer < rate) {
    rate = sv_dl_maxRate->integer;
    if (started) Com_Print("'%s' downloading at sv_dl_maxrate (%d)\n", cl->name, rate);
  } else if (started) {
    Com_Print("'%s' downloading at rate %d\n", cl->name, rate);
  }

  int blocks = 1;
  if (rate > 0) {
    blocks = (rate * cl->snapshotMsec / 1000 + MAX_DOWNLOAD_BLKSIZE) / MAX_DOWNLOAD_BLKSIZE;
    if (blocks & 0x800) blocks = 1;
  }

  int num = SV_ClientNum(cl);
  for (; blocks > 0; blocks--) {
    if (cl->downloadClientBlock == cl->downloadCurrentBlock) break;  // all acknowledged
    if (cl->downloadXmitBlock == cl->downloadCurrentBlock) {
      // Everything read was sent: resend from the oldest unacknowledged block
      // once the client has been quiet long enough.
      if (svs.time - cl->downloadSendTime <= DOWNLOAD_RESEND_MSEC) break;
      cl->downloadXmitBlock = cl->downloadClientBlock;
    }
    int slot = cl->downloadXmitBlock % MAX_DOWNLOAD_WINDOW;
    int length = cl->downloadBlockSize[slot];
    MSG_WriteByte(msg, svc_download);
    MSG_WriteShort(msg, cl->downloadXmitBlock);
    if (cl->downloadXmitBlock == 0) MSG_WriteLong(msg, cl->downloadSize);
    MSG_WriteShort(msg, length);
    if (length) MSG_WriteData(msg, cl->downloadBlocks[slot], length);
    Com_DevPrint("clientDownload: %d : writing block %d\n", num, cl->downloadXmitBlock);
    cl->downloadXmitBlock++;
    cl->downloadSendTime = svs.time;
  }
}

void SV_WWWDownload(client_t *cl) {
  const char *sub = Cmd_Arg(1);
  if (cl->wwwRedirecting) {
    if (!Xs_stricmp(sub, "ack")) {
      if (cl->wwwAcked) SV_ClientWarning(cl, "WARNING: dupe wwwdl ack from client '%s'\n", cl->name);
      cl->wwwAcked = 1;
      return;
    }
    if (!Xs_stricmp(sub, "bbl8r")) {
      SV_DropClient(cl, "acking disconnected download mode");
      return;
    }
    if (cl->wwwAcked) {
      if (!Xs_stricmp(sub, "done")) {
        CloseDownloadFile(cl);
        cl->downloadName[0] = 0;
        cl->wwwAcked = 0;
        return;
      }
      int failed = !Xs_stricmp(sub, "fail");
      if (!Xs_stricmp(sub, "chkfail")) {
        Com_Print("WARNING: client '%s' reports that the redirect download for '%s' had wrong "
                  "checksum.\n",
                  cl->name, cl->downloadName);
        Com_Print("         you should check your download redirect configuration.\n");
        failed = 1;
      }
      if (failed) {
        CloseDownloadFile(cl);
        cl->downloadName[0] = 0;
        cl->wwwAcked = 0;
        cl->wwwFallback = 1;
        SV_SendRequestedGameState(cl);
        return;
      }
      char text[MAX_STRING_CHARS];
      Xs_strncpyz(text, sub, sizeof(text));
      Com_Print("SV_WWWDownload: unknown wwwdl subcommand '%s' for client '%s'\n", text,
                cl->name);
      SV_DropClient(cl, va("SV_WWWDownload: unknown wwwdl subcommand '%s'", text));
      return;
    }
  }
  char text[MAX_STRING_CHARS];
  Xs_strncpyz(text, sub, sizeof(text));
  Com_Print("SV_WWWDownload: unexpected wwwdl '%s' for client '%s'\n", text, cl->name);
  SV_DropClient(cl, va("SV_WWWDownload: unexpected wwwdl %s", text));
}
