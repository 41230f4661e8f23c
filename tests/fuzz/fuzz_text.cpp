// libFuzzer target: hostile text through the script parser, the info-string
// functions on buffers of their exact documented size, the command
// tokenizer (nothing is executed) and the colour and wildcard helpers.
// Every string lives in an exact-size heap block, so AddressSanitizer
// catches a read or write past it.
#include "core/cmd.h"
#include "core/common.h"
#include "core/strings.h"
#include "support/com_engine.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

std::unique_ptr<char[]> Copy(const std::string &s) {
  std::unique_ptr<char[]> p(new char[s.size() + 1]);
  memcpy(p.get(), s.c_str(), s.size() + 1);
  return p;
}

void Parse(const char *text, int flags) {
  const char *cursor = text;
  for (int i = 0; cursor && i < 20000; i++) {
    if ((flags & 1) && (i % 11) == 5) Com_SkipBracedBlock(&cursor);
    else if ((flags & 2) && (i % 7) == 3) Com_SkipRestOfLine(&cursor);
    else Com_GetToken(&cursor, (i + flags) & 4);
  }
}

// Info functions on a buffer of exactly limit bytes holding the text.
void InfoOps(const std::string &text, const std::string &key, const std::string &value, int limit,
             bool big) {
  Info_ValueForKey(text.c_str(), key.c_str());
  const char *cursor = text.c_str();
  const int sizes[] = {1, 2, 16, MAX_INFO_KEY, BIG_INFO_KEY};
  for (int i = 0; cursor && *cursor && i < 4096; i++) {
    int ks = sizes[i % 5], vs = sizes[(i + 2) % 5];
    std::unique_ptr<char[]> kb(new char[ks]), vb(new char[vs]);
    const char *before = cursor;
    Info_NextPair(&cursor, kb.get(), ks, vb.get(), vs);
    if (cursor == before) break;
    Info_ValueForKey(text.c_str(), kb.get());
  }

  if (text.size() >= (size_t)limit) return;
  std::unique_ptr<char[]> info(new char[limit]);
  memset(info.get(), 0, (size_t)limit);
  memcpy(info.get(), text.c_str(), text.size() + 1);
  if (big) {
    Info_SetValueForKey_Big(info.get(), key.c_str(), value.c_str());
    Info_ValueForKey(info.get(), key.c_str());
    Info_SetValueForKey_Big(info.get(), value.c_str(), key.c_str());
    Info_RemoveKey_Big(info.get(), key.c_str());
  } else {
    Info_SetValueForKey(info.get(), key.c_str(), value.c_str());
    Info_ValueForKey(info.get(), key.c_str());
    Info_SetValueForKey(info.get(), value.c_str(), key.c_str());
    Info_RemoveKey(info.get(), key.c_str());
  }
  Info_Print(info.get());
}

volatile size_t sink;  // keeps the reads of the results

void Tokenize(const char *text, int flags) {
  Cmd_Tokenize(text);
  int argc = Cmd_ArgCount();
  for (int i = -1; i <= argc; i++) sink = sink + strlen(Cmd_Arg(i));
  char small[8];
  Cmd_ArgToBuffer(flags % (argc + 1), small, 1 + flags % (int)sizeof(small));
  Cmd_ArgsJoinedToBuffer(small, sizeof(small));
  sink = sink + strlen(Cmd_ArgsJoined());
  sink = sink + strlen(Cmd_ArgsJoinedFrom(flags % (argc + 2)));
  sink = sink + strlen(Cmd_RawText());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  comtest::StartEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  // no burst of drop errors across inputs; the fake clock starts over
  // before it can overflow (one error after that counts once towards a burst)
  comtest::NextInput();
  const int flags = data[0];
  std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  text.resize(strlen(text.c_str()));  // up to the first NUL
  // the key and value come from the text's first two fields after a NUL
  std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
  size_t nul = rest.find('\0');
  std::string key, value;
  if (nul != std::string::npos) {
    rest = rest.substr(nul + 1);
    size_t sep = rest.find('\0');
    key = rest.substr(0, sep);
    value = sep == std::string::npos ? "" : rest.substr(sep + 1);
    value.resize(strlen(value.c_str()));
  } else {
    key = text.substr(0, text.size() / 4);
    value = text.substr(text.size() / 4, text.size() / 4);
  }
  std::unique_ptr<char[]> t = Copy(text);

  try {
    comtest::CapturePrints([&] {
      switch (flags % 4) {
        case 0:
          Parse(t.get(), flags >> 2);
          break;
        case 1:
          InfoOps(text, key, value, (flags & 4) ? BIG_INFO_STRING : MAX_INFO_STRING, flags & 4);
          break;
        case 2:
          Tokenize(t.get(), flags >> 2);
          break;
        default: {
          Xs_VisibleLength(t.get());
          std::unique_ptr<char[]> c = Copy(text);
          Xs_StripColors(c.get());
          Com_WildcardMatch(key.c_str(), value.c_str(), flags & 4);
          Com_WildcardMatchPath(key.c_str(), value.c_str(), flags & 8);
          Com_StringHash(t.get(), 1024);
          break;
        }
      }
    });
  } catch (const comError_t &) {
    // drop errors (oversize info strings) are a valid outcome
  }
  return 0;
}
