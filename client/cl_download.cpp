// Fetching what a server references and the client lacks (or an update's
// files): in-band block by block, or over HTTP where the server redirects;
// then the file system restarts and the server sends a fresh game state.
#include "client/client.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/msg.h"
#include "core/strings.h"

#include <cstring>

enum {
  DLFLAG_DISCONNECT = 0x1,  // the server drops the client while it downloads
  DLFLAG_BROWSER = 0x2,     // the server wants the file opened in a web browser
  MAX_DOWNLOAD_CHUNK = 32768,
};

static const char cl_updateFolder[] = "updates";
static bool cl_abortingPrinted;

static void CL_ClearDownloadState(void) {
  cls.wwwDlDisconnected = 0;
  cls.downloadRestart = 0;
  cls.downloadName[0] = 0;
  cls.downloadTempName[0] = 0;
  cls.originalDownloadName[0] = 0;
}

// A download lands only as a plain ".pk3" file of a game folder (or, for an
// update, of the update folder): the names come from the server.
static bool CL_IsDownloadTarget(const char *name) {
  if (std::strlen(name) >= MAX_QPATH) return false;  // kept in 64 characters on a redirect
  const char *slash = std::strchr(name, '/');
  if (!slash || slash == name || (int)(slash - name) >= MAX_QPATH) return false;
  char folder[MAX_QPATH];
  std::memcpy(folder, name, (size_t)(slash - name));
  folder[slash - name] = 0;
  const char *file = slash + 1;
  const int len = (int)std::strlen(file);
  if (!FS_IsPlainFolderName(file) || file[0] == '.' || len <= 4 ||
      Xs_stricmp(file + len - 4, ".pk3")) {
    return false;
  }
  if (!Xs_stricmp(folder, BASEGAME)) return true;
  const char *game = Cvar_StringValue("fs_game");
  if (game[0] && !Xs_stricmp(folder, game)) return true;
  const char *basegame = Cvar_StringValue("fs_basegame");
  if (basegame[0] && !Xs_stricmp(folder, basegame)) return true;
  return cls.autoupdateConnection && !Xs_stricmp(folder, cl_updateFolder);
}

void CL_DownloadsComplete(void) {
  if (cls.autoupdateConnection) {
    cls.autoupdateConnection = 0;
    if (!cls.wwwDlDisconnected) CL_Disconnect(1);
    CL_ClearDownloadState();
    return;
  }
  if (cls.downloadRestart) {
    cls.downloadRestart = 0;
    FS_Restart(clc.checksumFeed);
    if (!cls.wwwDlDisconnected) CL_AddReliableCommand("donedl");
    CL_ClearDownloadState();
    return;
  }
  cls.state = CLS_LOADING;
  Com_EventLoop();  // loopback packets may change the state
  if (cls.state != CLS_LOADING) return;
  Cvar_ForceSet("r_uiFullScreen", "0");
  CL_FlushMemory();
  cls.cgameStarted = 1;
  CL_InitCGame();
  CL_SendPureChecksums();
  CL_WriteCmdPacket();
  CL_WriteCmdPacket();
  CL_WriteCmdPacket();
}

// Copies the text from s up to the next '@' (or the end) into out; returns
// where it stopped.
static const char *CL_ListField(const char *s, char *out, int size) {
  int n = 0;
  while (*s && *s != '@') {
    if (n < size - 1) out[n++] = *s;
    s++;
  }
  out[n] = 0;
  return s;
}

void CL_NextDownload(void) {
  for (;;) {
    char *list = clc.downloadList;
    if (list[0] == '@') list++;
    if (!list[0] || !std::strchr(list, '@')) {
      CL_DownloadsComplete();
      return;
    }
    char remote[MAX_OSPATH], local[MAX_OSPATH];
    const char *s = CL_ListField(list, remote, sizeof(remote));
    s = CL_ListField(s + 1, local, sizeof(local));
    // The rest of the list, from its next pair on.
    std::memmove(clc.downloadList, s, std::strlen(s) + 1);

    Com_DevPrint("***** CL_BeginDownload *****\nLocalname: %s\nRemotename: %s\n"
                 "****************************\n",
                 local, remote);
    if (!CL_IsDownloadTarget(local)) {
      Com_Print("refusing to download \"%s\": not a .pk3 of a game folder\n", local);
      continue;
    }
    Xs_strncpyz(cls.downloadName, local, sizeof(cls.downloadName));
    Com_sprintf(cls.downloadTempName, sizeof(cls.downloadTempName), "%s.tmp", local);
    Cvar_ForceSet("cl_downloadName", remote);
    Cvar_ForceSet("cl_downloadSize", "0");
    Cvar_ForceSet("cl_downloadCount", "0");
    Cvar_ForceSet("cl_downloadTime", va("%i", cls.realtime));
    clc.downloadBlock = 0;
    clc.downloadCount = 0;
    clc.downloadSize = -1;  // unknown until the first block
    CL_AddReliableCommand(va("download %s", remote));
    cls.downloadRestart = 1;
    return;
  }
}

// The translation of "Need paks: %s\n" with the list in place of its "%s"; a
// translation is text from a file, never a format.
static void CL_PrintNeedPaks(const char *list) {
  char text[MAX_STRING_CHARS];
  Xs_strncpyz(text, CL_TranslateStringBuf("Need paks: %s\n"), sizeof(text));
  char *at = std::strstr(text, "%s");
  if (!at) {
    Com_Print("Need paks: %s\n", list);
    return;
  }
  *at = 0;
  Com_Print("%s%s%s", text, list, at + 2);
}

void CL_InitDownloads(void) {
  clc.wwwDownloading = 0;
  clc.wwwDownloadAborting = 0;
  cl_abortingPrinted = false;
  CL_ClearDownloadState();

  if (cls.autoupdateConnection && NET_CompareAdr(clc.serverAddress, cls.autoupdateServer)) {
    const char *files = Cvar_StringValue("cl_updatefiles");
    if (std::strlen(files) < 5) {
      CL_DownloadsComplete();
      return;
    }
    Xs_strncpyz(cls.pendingUpdateFiles, files, sizeof(cls.pendingUpdateFiles));
    Com_sprintf(clc.downloadList, sizeof(clc.downloadList), "@%s/%s@%s/%s", cl_updateFolder,
                cls.pendingUpdateFiles, cl_updateFolder, cls.pendingUpdateFiles);
  } else {
    char missing[MAX_INFO_STRING];
    if (!FS_ComparePaks(missing, sizeof(missing), 0)) missing[0] = 0;
    Cvar_ForceSet("com_missingFiles", missing);
    clc.redirectedList[0] = 0;
    if (!Cvar_IntegerValue("cl_allowDownload") ||
        !FS_ComparePaks(clc.downloadList, sizeof(clc.downloadList), 1) || !clc.downloadList[0]) {
      CL_DownloadsComplete();
      return;
    }
    CL_PrintNeedPaks(clc.downloadList);
  }
  cls.state = CLS_CONNECTED;
  CL_NextDownload();
}

void CL_StopDownloads(void) {
  if (clc.download) {
    FS_FCloseFile(clc.download);
    clc.download = 0;
  }
  cls.downloadName[0] = 0;
  cls.downloadTempName[0] = 0;
  Cvar_ForceSet("cl_downloadName", "");
  cls.autoupdateConnection = 0;
  cls.pendingUpdateFiles[0] = 0;
}

// 1 when the "@"-separated list holds the archive; names compare with or
// without their ".pk3" (the file system reports them without it).
static int CL_ListHoldsArchive(const char *list, const char *name) {
  char want[MAX_OSPATH];
  Com_StripExtensionBounded(name, want, sizeof(want));
  while (*list == '@') {
    char entry[MAX_OSPATH];
    list = CL_ListField(list + 1, entry, sizeof(entry));
    char base[MAX_OSPATH];
    Com_StripExtensionBounded(entry, base, sizeof(base));
    if (!Xs_stricmp(base, want)) return 1;
  }
  return 0;
}

static void CL_AbortWWWDownload(void) {
  CL_AddReliableCommand("wwwdl fail");
  clc.wwwDownloadAborting = 1;
}

static void CL_ParseRedirect(msg_t *msg) {
  if (clc.wwwDownloading) {
    MSG_ReadString(msg);
    MSG_ReadLong(msg);
    MSG_ReadLong(msg);
    return;
  }
  Xs_strncpyz(cls.originalDownloadName, cls.downloadName, sizeof(cls.originalDownloadName));
  Xs_strncpyz(cls.downloadName, MSG_ReadString(msg), sizeof(cls.downloadName));
  clc.downloadSize = MSG_ReadLong(msg);
  clc.downloadFlags = MSG_ReadLong(msg);

  if (clc.downloadFlags & DLFLAG_BROWSER) {
    // No browser is opened, and a server does not get to end the program:
    // the download is given up and the server moves the client on.
    Com_Print("Server wants %s opened in a web browser: not downloaded\n", cls.downloadName);
    CL_AddReliableCommand("wwwdl bbl8r");
    clc.wwwDownloadAborting = 1;
    return;
  }
  Cvar_ForceSet("cl_downloadSize", va("%i", clc.downloadSize));
  Com_DevPrint("Server redirected download: %s\n", cls.downloadName);
  clc.wwwDownloading = 1;
  CL_AddReliableCommand("wwwdl ack");

  if (CL_ListHoldsArchive(clc.badChecksumList, cls.originalDownloadName)) {
    Com_Print("refusing redirect to %s by server (bad checksum)\n", cls.downloadName);
    CL_AbortWWWDownload();
    return;
  }
  char temp[MAX_OSPATH];
  Xs_strncpyz(temp, cls.downloadTempName, sizeof(temp));
  char *path = FS_BuildOSPath(Cvar_StringValue("fs_homepath"), temp, "");
  path[std::strlen(path) - 1] = 0;  // the empty name's separator
  Xs_strncpyz(cls.downloadTempName, path, sizeof(cls.downloadTempName));
  if (!DL_BeginDownload(cls.downloadTempName, cls.downloadName, clc.downloadSize)) {
    CL_AbortWWWDownload();
    Com_Print("Failed to initialize download for '%s'\n", cls.downloadName);
  }
  if (clc.downloadFlags & DLFLAG_DISCONNECT) {
    CL_AddReliableCommand("wwwdl bbl8r");
    cls.wwwDlDisconnected = 1;
  }
}

// Reads past a download block that nothing asked for (one still in flight
// when a download ended or moved to HTTP), so the rest of the message parses.
static void CL_SkipDownloadBlock(msg_t *msg) {
  const int block = MSG_ReadShort(msg);
  if (block == -1) {
    MSG_ReadString(msg);
    MSG_ReadLong(msg);
    MSG_ReadLong(msg);
    return;
  }
  if (block == 0 && MSG_ReadLong(msg) < 0) {
    MSG_ReadString(msg);
    return;
  }
  const int size = MSG_ReadShort(msg);
  if (size < 0 || size > MAX_DOWNLOAD_CHUNK) {
    Com_RaiseError(ERRK_DROP, "CL_ParseDownload: Invalid size %d for download chunk.", size);
  }
  static byte data[MAX_DOWNLOAD_CHUNK];
  MSG_ReadData(msg, data, size);
}

void CL_ParseDownload(msg_t *msg) {
  if (!cls.downloadTempName[0]) {
    Com_Print("Server sending download, but no download was requested\n");
    CL_AddReliableCommand("stopdl");
    CL_SkipDownloadBlock(msg);
    return;
  }
  const int block = MSG_ReadShort(msg);
  if (block == -1) {
    CL_ParseRedirect(msg);
    return;
  }
  if (block == 0) {
    clc.downloadSize = MSG_ReadLong(msg);
    Cvar_ForceSet("cl_downloadSize", va("%i", clc.downloadSize));
    if (clc.downloadSize < 0) Com_RaiseError(ERRK_DROP, "%s", MSG_ReadString(msg));
  }
  const int size = MSG_ReadShort(msg);
  if (size < 0 || size > MAX_DOWNLOAD_CHUNK) {
    Com_RaiseError(ERRK_DROP, "CL_ParseDownload: Invalid size %d for download chunk.", size);
  }
  static byte data[MAX_DOWNLOAD_CHUNK];
  MSG_ReadData(msg, data, size);

  if (block != clc.downloadBlock) {
    Com_DevPrint("CL_ParseDownload: Expected block %d, got %d\n", clc.downloadBlock, block);
    return;
  }
  // No more than the size the first block announced.
  if (clc.downloadSize >= 0 && clc.downloadCount + size > clc.downloadSize) {
    Com_RaiseError(ERRK_DROP, "CL_ParseDownload: %s is longer than its announced %d bytes",
                   cls.downloadName, clc.downloadSize);
  }
  if (!clc.download) {
    clc.download = FS_SV_FOpenFileWrite(cls.downloadTempName);
    if (!clc.download) {
      Com_Print("Could not create %s\n", cls.downloadTempName);
      CL_AddReliableCommand("stopdl");
      CL_NextDownload();
      return;
    }
  }
  if (size > 0) FS_Write(data, size, clc.download);
  CL_AddReliableCommand(va("nextdl %d", clc.downloadBlock));
  clc.downloadBlock++;
  clc.downloadCount += size;
  Cvar_ForceSet("cl_downloadCount", va("%i", clc.downloadCount));

  if (size) return;
  // The empty block ends the file; only a complete one takes its name.
  FS_FCloseFile(clc.download);
  clc.download = 0;
  if (clc.downloadSize >= 0 && clc.downloadCount != clc.downloadSize) {
    Com_RaiseError(ERRK_DROP, "CL_ParseDownload: %s ended at %d of %d bytes", cls.downloadName,
                   clc.downloadCount, clc.downloadSize);
  }
  FS_SV_Rename(cls.downloadTempName, cls.downloadName);
  cls.downloadTempName[0] = 0;
  cls.downloadName[0] = 0;
  Cvar_ForceSet("cl_downloadName", "");
  CL_WriteCmdPacket();
  CL_WriteCmdPacket();
  CL_NextDownload();
}

static void CL_WWWDownloadDone(void) {
  char *final = FS_BuildOSPath(Cvar_StringValue("fs_homepath"), cls.originalDownloadName, "");
  final[std::strlen(final) - 1] = 0;
  if (!FS_RenameOSPath(cls.downloadTempName, final)) {
    FS_Copyfiles(cls.downloadTempName, final);
    FS_Remove(cls.downloadTempName);
  }
  cls.downloadName[0] = 0;
  cls.downloadTempName[0] = 0;
  Cvar_ForceSet("cl_downloadName", "");
  if (!cls.wwwDlDisconnected) {
    CL_AddReliableCommand("wwwdl done");
    const char *entry = va("@%s", cls.originalDownloadName);
    if (std::strlen(clc.redirectedList) + std::strlen(entry) < sizeof(clc.redirectedList)) {
      Xs_strcat(clc.redirectedList, sizeof(clc.redirectedList), entry);
    } else {
      Com_Print("ERROR: redirectedList overflow (%s)\n", clc.redirectedList);
    }
  } else if (!cls.autoupdateConnection) {
    Cbuf_AddText("reconnect\n");
  }
  clc.wwwDownloading = 0;
  CL_NextDownload();
}

void CL_DownloadStep(void) {
  if (clc.wwwDownloadAborting) {
    if (!cl_abortingPrinted) {
      Com_DevPrint("CL_WWWDownload: WWWDlAborting\n");
      cl_abortingPrinted = true;
    }
    return;
  }
  if (cl_abortingPrinted) {
    Com_DevPrint("CL_WWWDownload: WWWDlAborting done\n");
    cl_abortingPrinted = false;
  }
  switch (DL_DownloadLoop()) {
    case DL_CONTINUE: return;
    case DL_DONE: CL_WWWDownloadDone(); return;
    case DL_FAILED:
      if (cls.wwwDlDisconnected) {
        char name[MAX_OSPATH];
        Xs_strncpyz(name, cls.downloadName, sizeof(name));
        CL_ClearDownloadState();
        Com_RaiseError(ERRK_DROP, "Download failure while getting '%s'\n", name);
      }
      Com_Print("Download failure while getting '%s'\n", cls.downloadName);
      CL_AbortWWWDownload();
      return;
  }
}

int CL_RedirectBadChecksum(const char *name) {
  if (!CL_ListHoldsArchive(clc.redirectedList, name)) return 0;
  Com_Print("WARNING: file %s obtained through download redirect has wrong checksum\n", name);
  Com_Print("         this likely means the server configuration is broken\n");
  if (std::strlen(name) + std::strlen(clc.badChecksumList) >= sizeof(clc.badChecksumList)) {
    Com_Print("ERROR: badChecksumList overflowed (%s)\n", clc.badChecksumList);
    return 0;
  }
  Xs_strcat(clc.badChecksumList, sizeof(clc.badChecksumList), va("@%s", name));
  Com_DevPrint("bad checksums: %s\n", clc.badChecksumList);
  return 1;
}
