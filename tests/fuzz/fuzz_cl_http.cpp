// libFuzzer target: hostile HTTP replies to the client's download. A stand-in
// server on 127.0.0.1 answers every connection with the input's bytes after
// the first two (status line, headers and body as they stand) and closes;
// the first two bytes are the size the game server announced (0: unknown).
// The request runs to its end through the client's download loop; a
// download reported complete must have left exactly the announced bytes.
// Inputs whose redirects could leave 127.0.0.1 are passed over. An empty
// corpus folder is first seeded with plain, chunked, redirected and failed
// replies.
#include "client/client.h"
#include "support/com_engine.h"
#include "tests/fuzz/fuzz_seeds.h"

#include "core/common.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

void WriteSeeds(const std::string &dir) {
  const std::string body = "PK\3\4 a small archive";
  const std::string size = std::string(1, (char)body.size()) + '\0';
  const std::string seeds[] = {
      size + "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
      std::string(2, '\0') + "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nPK\3\4 \r\n3\r\nabc\r\n0\r\n\r\n",
      size + "HTTP/1.0 302 Found\r\nLocation: /other.pk3\r\nContent-Length: 0\r\n\r\n",
      size + "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found",
      size + "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort",
      size + "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nConnection: close\r\n\r\n" + body + body,
  };
  int n = 0;
  for (const std::string &s : seeds) std::ofstream(dir + "/seed" + std::to_string(n++), std::ios::binary) << s;
}

// The stand-in server: one thread, one reply for every connection.
std::mutex replyLock;
std::string reply;
int listener = -1;
int port = 0;

void Serve() {
  for (;;) {
    const int c = accept(listener, nullptr, nullptr);
    if (c < 0) continue;
    // the request up to its blank line (curl sends it at once)
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p = {c, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      const ssize_t n = recv(c, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      request.append(buffer, (size_t)n);
    }
    std::string out;
    {
      std::lock_guard<std::mutex> hold(replyLock);
      out = reply;
    }
    for (size_t at = 0; at < out.size();) {
      const ssize_t n = send(c, out.data() + at, out.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += (size_t)n;
    }
    shutdown(c, SHUT_RDWR);
    close(c);
  }
}

void StartServer() {
  listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, (sockaddr *)&a, sizeof(a)) || listen(listener, 16)) {
    perror("fuzz_cl_http: stand-in server");
    std::exit(1);
  }
  socklen_t len = sizeof(a);
  getsockname(listener, (sockaddr *)&a, &len);
  port = ntohs(a.sin_port);
  std::thread(Serve).detach();
}

// True when every "location" in the reply names a path on this server: a
// redirect elsewhere would leave 127.0.0.1.
bool RedirectsStayHere(const std::string &text) {
  std::string lower(text);
  for (char &c : lower) c = (char)std::tolower((unsigned char)c);
  for (size_t at = lower.find("location"); at != std::string::npos; at = lower.find("location", at + 1)) {
    size_t v = at + 8;
    if (v >= lower.size() || lower[v] != ':') return false;
    v++;
    while (v < lower.size() && (lower[v] == ' ' || lower[v] == '\t')) v++;
    if (v + 1 >= lower.size() || lower[v] != '/' || !std::isalnum((unsigned char)lower[v + 1])) return false;
  }
  return true;
}

std::string local;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  for (const char *v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  comtest::StartEngine("+set developer 1");
  StartServer();
  local = comtest::Install().Home() + "/qzmain/download.tmp";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
  if (!RedirectsStayHere(text)) return 0;
  comtest::NextInput();
  const int64_t announced = data[0] | data[1] << 8;
  {
    std::lock_guard<std::mutex> hold(replyLock);
    reply = text;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/files/a.pk3";
  dlStatus_t status = DL_FAILED;
  comtest::CapturePrints([&] {
    if (!DL_BeginDownload(local.c_str(), url.c_str(), announced)) return;
    while ((status = DL_DownloadLoop()) == DL_CONTINUE) std::this_thread::yield();
  });
  std::error_code ec;
  const bool exists = std::filesystem::exists(local, ec);
  if (status == DL_DONE) {
    const uintmax_t got = exists ? std::filesystem::file_size(local, ec) : 0;
    if (!exists || (announced && got != (uintmax_t)announced)) {
      fprintf(stderr, "download reported complete with %ju bytes of %jd announced\n", got, (intmax_t)announced);
      abort();
    }
  } else if (exists) {
    fprintf(stderr, "a failed download left its file behind\n");
    abort();
  }
  std::filesystem::remove(local, ec);
  return 0;
}
