// HTTP downloads through libcurl's multi interface, polled once per client
// frame: one request at a time, written to a temporary file that the caller
// renames once the transfer is complete.
#include "client/client.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"

#include <curl/curl.h>

#include <cstdio>

// Fetches one file at a time without blocking the frame. DL_BeginDownload opens the file and hands
// a configured request to libcurl, then repeated DL_DownloadLoop calls move the data, which
// libcurl passes to DL_WriteToFile. A non-null dl_request marks a transfer in progress, and
// DL_EndRequest releases it both when the loop sees the end and when DL_Shutdown cuts it short.
// The libcurl set-up outlives single requests and is undone in DL_Shutdown.
enum { DL_MAX_REDIRECTS = 5 };

static CURLM *dl_multi;
static CURL *dl_request;
static FILE *dl_file;
static char dl_path[MAX_OSPATH];
static int64_t dl_limit;     // bytes the server announced; 0: unknown
static int64_t dl_received;
static bool dl_overflowed;
static bool dl_initialized;

// Returning less than it was given makes libcurl abort the transfer. With a limit of 1000 and 900
// received, a block of 100 is still taken but one of 101 is refused whole.
static size_t DL_WriteToFile(void *data, size_t size, size_t count, void *stream) {
  const size_t bytes = size * count;
  // More than the server announced is not the file it announced.
  if (dl_limit > 0 && dl_received + (int64_t)bytes > dl_limit) {
    dl_overflowed = true;
    return 0;
  }
  dl_received += (int64_t)bytes;
  // fwrite counts items, which equals bytes here because libcurl passes a size of 1.
  return std::fwrite(data, size, count, (FILE *)stream);
}

// A result other than 0 would abort the transfer.
static int DL_ProgressCallback(void *, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  Cvar_ForceSet("cl_downloadCount", va("%d", (int)received));
  return 0;
}

int DL_BeginDownload(const char *localName, const char *remoteName, int64_t expectedSize) {
  // Comes before anything is opened, because the steps below overwrite the file handle, path and
  // counters of a running request.
  if (dl_request) {
    Com_Print("ERROR: DL_BeginDownload called with a download request already active\n");
    return 0;
  }
  if (!localName || !remoteName || !localName[0] || !remoteName[0]) {
    Com_DevPrint("Empty download URL or empty local file name\n");
    return 0;
  }
  FS_CreatePath(localName);
  // Truncates a file already there, so a download starts from its first byte.
  dl_file = std::fopen(localName, "wb+");
  if (!dl_file) {
    Com_Print("ERROR: DL_BeginDownload unable to open '%s' for writing\n", localName);
    return 0;
  }
  // Kept for DL_EndRequest, which needs the path to delete a failed file after this call has
  // returned.
  Xs_strncpyz(dl_path, localName, sizeof(dl_path));
  dl_limit = expectedSize > 0 ? expectedSize : 0;
  dl_received = 0;
  dl_overflowed = false;

  if (!dl_initialized) {
    curl_global_init(CURL_GLOBAL_ALL);
    dl_multi = curl_multi_init();
    dl_initialized = true;
    Com_Print("Client download subsystem initialized\n");
  }
  dl_request = curl_easy_init();
  // libcurl copies string options, so va's temporary text need not outlive the call.
  curl_easy_setopt(dl_request, CURLOPT_USERAGENT, va("%s %s", "ZK_DOWNLOAD/2.0", curl_version()));
  curl_easy_setopt(dl_request, CURLOPT_REFERER,
                   va("QZ://%s", Cvar_StringValue("cl_currentServerIP")));
  curl_easy_setopt(dl_request, CURLOPT_URL, remoteName);
  // The address comes from the server: only the web's own protocols, also
  // where it redirects, and not for ever.
  curl_easy_setopt(dl_request, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(dl_request, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(dl_request, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(dl_request, CURLOPT_MAXREDIRS, (long)DL_MAX_REDIRECTS);
  // Refuses at the start when the reply states too large a size; the write callback catches a
  // reply that states none.
  if (dl_limit) curl_easy_setopt(dl_request, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)dl_limit);
  curl_easy_setopt(dl_request, CURLOPT_WRITEFUNCTION, DL_WriteToFile);
  curl_easy_setopt(dl_request, CURLOPT_WRITEDATA, dl_file);
  curl_easy_setopt(dl_request, CURLOPT_XFERINFOFUNCTION, DL_ProgressCallback);
  // libcurl calls the progress function only when this option is 0.
  curl_easy_setopt(dl_request, CURLOPT_NOPROGRESS, 0L);
  // Makes a reply of 400 or above a failure, so an error page is not saved as the file.
  curl_easy_setopt(dl_request, CURLOPT_FAILONERROR, 1L);
  curl_multi_add_handle(dl_multi, dl_request);
  Cvar_ForceSet("cl_downloadName", remoteName);
  return 1;
}

// Ends the request; a failed one leaves no file behind.
static void DL_EndRequest(bool complete) {
  // The request leaves the multi handle before it is freed, and the file is closed after that,
  // when libcurl can no longer write to it.
  curl_multi_remove_handle(dl_multi, dl_request);
  curl_easy_cleanup(dl_request);
  dl_request = nullptr;
  std::fclose(dl_file);
  dl_file = nullptr;
  if (!complete) FS_RemoveOSPath(dl_path);
  Cvar_ForceSet("ui_dl_running", "0");
}

dlStatus_t DL_DownloadLoop(void) {
  if (!dl_request) {
    Com_DevPrint("DL_DownloadLoop: unexpected call with dl_request == NULL\n");
    return DL_DONE;
  }
  int running = 0;
  if (curl_multi_perform(dl_multi, &running) == CURLM_CALL_MULTI_PERFORM && running) {
    return DL_CONTINUE;
  }
  CURLMsg *msg;
  int left;
  do {
    msg = curl_multi_info_read(dl_multi, &left);
  } while (msg && msg->easy_handle != dl_request);
  if (!msg || msg->msg != CURLMSG_DONE) return DL_CONTINUE;

  // Copied now because the message is no longer valid once DL_EndRequest removes the handle.
  const CURLcode result = msg->data.result;
  // A transfer that ended short of the announced size is not complete.
  const bool complete = result == CURLE_OK && (!dl_limit || dl_received == dl_limit);
  DL_EndRequest(complete);
  if (complete) return DL_DONE;
  const char *why = result != CURLE_OK ? curl_easy_strerror(result)
                    : dl_overflowed    ? "more data than announced"
                                       : "transfer ended early";
  Com_DevPrint("DL_DownloadLoop: request terminated with failure status '%s'\n", why);
  return DL_FAILED;
}

int DL_RequestActive(void) { return dl_request != nullptr; }

void DL_Shutdown(void) {
  if (!dl_initialized) return;
  // A running request must go before the multi handle it belongs to, and both before libcurl's
  // global state.
  if (dl_request) DL_EndRequest(false);
  curl_multi_cleanup(dl_multi);
  dl_multi = nullptr;
  curl_global_cleanup();
  dl_initialized = false;
}
