// Module host: slots, entry calls, system calls, nesting, restart, vminfo,
// with the stand-in server game and the probe libraries.
#include "core/cvar.h"
#include "core/strings.h"
#include "core/vm.h"
#include "interfaces/game_api.h"
#include "support/temp_install.h"
#include "support/vm_support.h"
#include "sample/vmprobe/probe.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

static_assert(sizeof(vmCvar_t) == sizeof(moduleCvar_t), "module cvar record");
static_assert(offsetof(vmCvar_t, modificationCount) == offsetof(moduleCvar_t, modificationCount),
              "module cvar record");
static_assert(offsetof(vmCvar_t, value) == offsetof(moduleCvar_t, value), "module cvar record");
static_assert(offsetof(vmCvar_t, integer) == offsetof(moduleCvar_t, integer),
              "module cvar record");
static_assert(offsetof(vmCvar_t, string) == offsetof(moduleCvar_t, string),
              "module cvar record");

namespace {

struct Syscall {
  int handler;  // 1 = HandlerA, 2 = HandlerB
  std::array<intptr_t, VM_SYSCALL_WORDS> words;
};

std::vector<Syscall> g_calls;
vm_t *g_nested;        // what HandlerA calls into on SYS_NESTED
vm_t *g_target;        // what SYS_FREE and SYS_RESTART act on
intptr_t g_answer;     // what the handlers answer otherwise

enum {
  SYS_NESTED = 10,  // HandlerA: PROBE_CALL into g_nested with system call word 1
  SYS_THROW = 11,   // a drop error out of the handler
  SYS_FREE = 12,    // VM_Free(g_target)
  SYS_RESTART = 13, // VM_Restart(g_target)
  SYS_FREE_THROW = 14,  // VM_Free(g_target), then a drop error
};

intptr_t Handle(int handler, intptr_t *args) {
  Syscall call{handler, {}};
  for (int i = 0; i < VM_SYSCALL_WORDS; i++) call.words[(size_t)i] = args[i];
  g_calls.push_back(call);
  if (args[0] == SYS_FREE_THROW) VM_Free(g_target);
  if (args[0] == SYS_THROW || args[0] == SYS_FREE_THROW) Com_RaiseError(ERRK_DROP, "thrown from a system call");
  if (handler == 1 && args[0] == SYS_NESTED) return VM_CallWord(g_nested, PROBE_CALL, args[1]);
  if (args[0] == SYS_FREE) VM_Free(g_target);
  if (args[0] == SYS_RESTART) g_target = VM_Restart(g_target);
  return g_answer;
}
intptr_t HandlerA(intptr_t *args) { return Handle(1, args); }
intptr_t HandlerB(intptr_t *args) { return Handle(2, args); }

// The server game's dispatcher as far as the stand-in needs it now.
std::vector<std::string> g_prints;
intptr_t GameHandler(intptr_t *args) {
  Handle(3, args);
  if (args[0] == G_PRINT) {
    g_prints.emplace_back(static_cast<const char *>(VM_ArgToPointer(args[1])));
  }
  if (args[0] == G_GET_USERINFO) {
    Xs_strncpyz(static_cast<char *>(VM_ArgToPointer(args[2])), "\\name\\tester", (int)args[3]);
  }
  return 0;
}

// Which handlers saw which call numbers, in order.
std::vector<std::pair<int, intptr_t>> CallLog() {
  std::vector<std::pair<int, intptr_t>> out;
  for (const Syscall &c : g_calls) out.emplace_back(c.handler, c.words[0]);
  return out;
}

intptr_t SyscallNow(intptr_t number) {
  return VM_DllSyscall(number, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

std::string Cut(const std::string &s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

class VmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vmtest::Boot(); }
  void SetUp() override {
    VM_Clear();
    VM_Debug(0);
    Cvar_ForceSet("fs_basepath", VUMA_MODULE_DIR);
    Cvar_ForceSet("fs_cdpath", "");
    Cvar_ForceSet("fs_game", "vmtest");  // the probes; xvgame is found in qzmain
    g_calls.clear();
    g_nested = nullptr;
    g_target = nullptr;
    g_answer = 0;
  }
  void TearDown() override { VM_Clear(); }
};

TEST_F(VmTest, StandInServerGameLoadsByFileNameAndAnswersEntryCommands) {
  vm_t *vm = VM_Create("xvgame", GameHandler);
  ASSERT_NE(vm, nullptr);
  EXPECT_STREQ(vm->name, "xvgame");
  EXPECT_EQ(vm->path, Cut(std::string(VUMA_MODULE_DIR) + "/qzmain/xvgame_mp_x64.dll", 63));
  EXPECT_NE(vm->dllHandle, nullptr);
  EXPECT_NE(vm->entryPoint, nullptr);

  // The module's prints come back through the entry dllEntry received.
  g_prints.clear();
  EXPECT_EQ(VM_Call(vm, GAME_INIT, 1000, 1234, 0), 0);
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls[0].words[0], G_PRINT);
  ASSERT_FALSE(g_prints.empty());
  EXPECT_EQ(g_prints[0], "xvgame: level starts\n");

  // A refusal comes back as a module pointer, whole.
  auto refusal = reinterpret_cast<const char *>(VM_CallWord(vm, GAME_CLIENT_CONNECT, 64, 1, 0));
  ASSERT_NE(refusal, nullptr);
  EXPECT_STREQ(refusal, "Invalid client number");
  g_calls.clear();
  EXPECT_EQ(VM_CallWord(vm, GAME_CLIENT_CONNECT, 3, 1, 0), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].words[0], G_GET_USERINFO);
  EXPECT_EQ(g_calls[0].words[1], 3);

  EXPECT_EQ(VM_Call(vm, GAME_SNAPSHOT_CALLBACK, 5, 3), 1);
  EXPECT_EQ(VM_Call(vm, GAME_CONSOLE_COMMAND), 0);
}

TEST_F(VmTest, SixteenWordEntryCallRoundTripsEveryWord) {
  vm_t *vm = VM_Create("vmprobe", HandlerA);
  ASSERT_NE(vm, nullptr);
  std::array<intptr_t, 16> w;
  for (size_t i = 0; i < w.size(); i++) {
    w[i] = (intptr_t)(0x0101010101010101ULL * (i + 1) ^ (i % 2 ? 0x8000000000000000ULL : 0));
  }
  w[15] = (intptr_t)0x7654321080000001LL;  // low half negative as an int

  intptr_t whole = VM_CallWord(vm, PROBE_ECHO, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7],
                               w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15]);
  EXPECT_EQ(whole, w[15]);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].words[0], PROBE_SYS_WORDS);
  for (size_t i = 0; i < 15; i++) EXPECT_EQ(g_calls[0].words[i + 1], w[i]) << "word " << i;
  EXPECT_EQ(g_calls[1].words[0], PROBE_SYS_LAST_WORD);
  EXPECT_EQ(g_calls[1].words[1], w[15]);

  // VM_Call keeps the low 32 bits.
  EXPECT_EQ(VM_Call(vm, PROBE_ECHO, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9],
                    w[10], w[11], w[12], w[13], w[14], w[15]),
            (int)0x80000001u);
}

TEST_F(VmTest, SystemCallFromEntryCallReachesCreatorsDispatcher) {
  vm_t *a = VM_Create("vmprobe", HandlerA);
  vm_t *b = VM_Create("vmprobe2", HandlerB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, b);

  // All 15 words after the number arrive; the whole answer goes back.
  g_answer = (intptr_t)0x7edcba9876543210LL;
  EXPECT_EQ(VM_CallWord(b, PROBE_CALL, 77, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                        (intptr_t)0x1122334455667788LL),
            g_answer);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].handler, 2);
  std::array<intptr_t, 16> expect = {77, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                     (intptr_t)0x1122334455667788LL};
  EXPECT_EQ(g_calls[0].words, expect);

  // A short variadic call from the module arrives with its words in place.
  g_calls.clear();
  g_answer = 5;
  EXPECT_EQ(VM_Call(a, PROBE_CALL_SHORT, 78, 0x123456789LL), 5);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].handler, 1);
  EXPECT_EQ(g_calls[0].words[0], 78);
  EXPECT_EQ(g_calls[0].words[1], 0x123456789LL);
}

TEST_F(VmTest, NestedCallIntoSecondModuleRestoresTheFirst) {
  vm_t *a = VM_Create("vmprobe", HandlerA);
  g_nested = VM_Create("vmprobe2", HandlerB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(g_nested, nullptr);

  // A: system call SYS_NESTED -> HandlerA calls B -> B's call 40 reaches
  // HandlerB; back in A, call 50 must reach HandlerA again.
  VM_Call(a, PROBE_CALL_TWICE, SYS_NESTED, 50, 40, 0);
  std::vector<std::pair<int, intptr_t>> expect = {{1, SYS_NESTED}, {2, 40}, {1, 50}};
  EXPECT_EQ(CallLog(), expect);

  // After the outermost call returns, its module stays current, and a later
  // call into another module gives it back.
  g_calls.clear();
  SyscallNow(60);
  VM_Call(g_nested, PROBE_COUNT);
  SyscallNow(61);
  expect = {{1, 60}, {1, 61}};
  EXPECT_EQ(CallLog(), expect);
}

TEST_F(VmTest, ErrorUnwindingOutOfSystemCallRestoresCurrentModule) {
  vm_t *a = VM_Create("vmprobe", HandlerA);
  g_nested = VM_Create("vmprobe2", HandlerB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(g_nested, nullptr);

  EXPECT_THROW(VM_Call(a, PROBE_CALL_TWICE, SYS_NESTED, 50, SYS_THROW, 0), comError_t);
  std::vector<std::pair<int, intptr_t>> expect = {{1, SYS_NESTED}, {2, SYS_THROW}};
  EXPECT_EQ(CallLog(), expect);

  // In the client program the drop error's memory flush frees every module:
  // the later system call reaches none of them.
  g_calls.clear();
  SyscallNow(60);
  EXPECT_TRUE(CallLog().empty());
}

TEST_F(VmTest, FailedLoadReturnsNullAndKeepsTheNamedSlot) {
  for (const char *name : {"vmnomain", "vmnoentry", "vmmissing"}) {
    SCOPED_TRACE(name);
    VM_Clear();
    EXPECT_EQ(VM_Create(name, HandlerA), nullptr);
    // The named slot answers a second create; its calls do nothing.
    vm_t *vm = VM_Create(name, HandlerB);
    ASSERT_NE(vm, nullptr);
    EXPECT_STREQ(vm->name, name);
    EXPECT_EQ(vm->dllHandle, nullptr);
    EXPECT_EQ(vm->entryPoint, nullptr);
    EXPECT_STREQ(vm->path, "");
    EXPECT_EQ(VM_Call(vm, PROBE_COUNT), 0);
    // Restarting a slot that never loaded changes nothing.
    EXPECT_EQ(VM_Restart(vm), vm);
    EXPECT_STREQ(vm->name, name);
  }
}

TEST_F(VmTest, CreateMatchesNamesInAnyCaseAndCutsLongNames) {
  vm_t *vm = VM_Create("vmprobe", HandlerA);
  ASSERT_NE(vm, nullptr);
  EXPECT_EQ(VM_Create("VMProbe", HandlerB), vm);
  VM_Call(vm, PROBE_CALL_SHORT, 70, 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].handler, 1);  // the handler was not replaced

  std::string longName(70, 'q');
  EXPECT_EQ(VM_Create(longName.c_str(), HandlerA), nullptr);
  vm_t *cut = VM_Create(longName.substr(0, 63).c_str(), HandlerA);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(std::string(cut->name), longName.substr(0, 63));

  // The library is looked up by the whole name; the slot keeps the cut one.
  VM_Clear();
  fstest::Tree t;
  const std::string probe = ReadTextFile(std::string(VUMA_MODULE_DIR) + "/vmtest/vmprobe_mp_x64.dll");
  ASSERT_FALSE(probe.empty());
  t.Write("base/qzmain/" + longName + "_mp_x64.dll", probe);
  Cvar_ForceSet("fs_basepath", t.base.c_str());
  Cvar_ForceSet("fs_game", "");
  vm_t *loaded = VM_Create(longName.c_str(), HandlerA);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::string(loaded->name), longName.substr(0, 63));
  EXPECT_EQ(VM_Call(loaded, PROBE_COUNT), 1);
  VM_Clear();
}

TEST_F(VmTest, RestartReloadsInPlace) {
  vm_t *vm = VM_Create("vmprobe", HandlerA);
  ASSERT_NE(vm, nullptr);
  EXPECT_EQ(VM_Call(vm, PROBE_COUNT), 1);
  EXPECT_EQ(VM_Call(vm, PROBE_COUNT), 2);

  EXPECT_EQ(VM_Restart(vm), vm);
  EXPECT_STREQ(vm->name, "vmprobe");
  EXPECT_NE(vm->dllHandle, nullptr);
  EXPECT_EQ(VM_Call(vm, PROBE_COUNT), 1);  // a fresh copy of the library
  g_answer = 9;
  EXPECT_EQ(VM_Call(vm, PROBE_CALL_SHORT, 80, 0), 9);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].handler, 1);
}

TEST_F(VmTest, ModuleFreedByItsOwnSystemCallRunsOnUntilItReturns) {
  vm_t *a = VM_Create("vmprobe", HandlerA);
  ASSERT_NE(a, nullptr);
  // The whole path: the slot keeps only its first 63 characters, which a
  // deep build folder exceeds.
  const std::string path = std::string(VUMA_MODULE_DIR) + "/vmtest/vmprobe_mp_x64.dll";
  ASSERT_TRUE(vmtest::LibraryIsLoaded(path));
  g_target = a;
  // The module's code runs on after the call that freed it; its next system
  // call finds no module.
  EXPECT_EQ(VM_Call(a, PROBE_CALL_TWICE, SYS_FREE, 50, 0, 0), 0);
  std::vector<std::pair<int, intptr_t>> expect = {{1, SYS_FREE}};
  EXPECT_EQ(CallLog(), expect);
  EXPECT_STREQ(a->name, "");
  EXPECT_FALSE(vmtest::LibraryIsLoaded(path));  // unloaded once the call ended

  // Restarted from inside: the new slot shares the still-loaded copy, which
  // stays loaded for it after the call.
  a = VM_Create("vmprobe", HandlerA);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(VM_Call(a, PROBE_COUNT), 1);
  g_target = a;
  VM_Call(a, PROBE_CALL_SHORT, SYS_RESTART, 0);
  ASSERT_EQ(g_target, a);
  EXPECT_TRUE(vmtest::LibraryIsLoaded(path));
  EXPECT_EQ(VM_Call(a, PROBE_COUNT), 2);

  // An error unwinding out of the module also unloads what it freed.
  g_target = a;
  EXPECT_THROW(VM_Call(a, PROBE_CALL_SHORT, SYS_FREE_THROW, 0), comError_t);
  EXPECT_FALSE(vmtest::LibraryIsLoaded(path));
}

TEST_F(VmTest, VmInfoListsSlotsUpToTheFirstFreeOne) {
  vm_t *probe = VM_Create("vmprobe", HandlerA);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(VM_Create("vmnomain", HandlerA), nullptr);
  {
    fstest::Capture cap;
    VM_VmInfo_f();
    EXPECT_EQ(cap.End(), "Registered virtual machines:\nvmprobe : native\nvmnomain : ");
  }
  VM_Free(probe);
  {
    fstest::Capture cap;
    Cmd_ExecuteString("vminfo");
    EXPECT_EQ(cap.End(), "Registered virtual machines:\n");
  }
}

TEST_F(VmTest, ArgumentsBecomePointersOnlyWhileAModuleIsCurrent) {
  int target = 0;
  intptr_t word = reinterpret_cast<intptr_t>(&target);
  EXPECT_EQ(VM_ArgToPointer(word), nullptr);
  EXPECT_EQ(VM_ExplicitArgToPointer(nullptr, word), nullptr);

  vm_t *vm = VM_Create("vmprobe", HandlerA);
  ASSERT_NE(vm, nullptr);
  EXPECT_EQ(VM_ExplicitArgToPointer(vm, word), &target);
  VM_Call(vm, PROBE_COUNT);
  EXPECT_EQ(VM_ArgToPointer(word), &target);

  VM_Free(vm);
  EXPECT_EQ(VM_ArgToPointer(word), nullptr);
  fstest::Capture cap;
  EXPECT_EQ(SyscallNow(1), 0);  // no dispatcher to reach
  EXPECT_NE(cap.End().find("WARNING"), std::string::npos);
}

TEST_F(VmTest, TraceLevelPrintsEachCall) {
  vm_t *vm = VM_Create("vmprobe", HandlerA);
  ASSERT_NE(vm, nullptr);
  VM_Debug(1);
  {
    fstest::Capture cap;
    VM_Call(vm, PROBE_COUNT);
    EXPECT_EQ(cap.End(), "VM_Call( 4 )\n");
  }
  VM_Debug(0);
  fstest::Capture cap;
  VM_Call(vm, PROBE_COUNT);
  EXPECT_EQ(cap.End(), "");
}

struct FatalCase {
  const char *what;
  void (*run)();
  const char *message;
};

void PrintTo(const FatalCase &c, std::ostream *os) { *os << c.what; }

class VmFatalTest : public VmTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(VmFatalTest, IsFatal) {
  EXPECT_EXIT(GetParam().run(), ::testing::ExitedWithCode(1), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VmFatalTest,
    ::testing::Values(
        FatalCase{"NullName", [] { VM_Create(nullptr, HandlerA); }, "VM_Create: bad parms"},
        FatalCase{"EmptyName", [] { VM_Create("", HandlerA); }, "VM_Create: bad parms"},
        FatalCase{"NullHandler", [] { VM_Create("vmprobe", nullptr); }, "VM_Create: bad parms"},
        FatalCase{"NoFreeSlot",
                  [] {
                    VM_Create("vmprobe", HandlerA);
                    VM_Create("vmprobe2", HandlerA);
                    VM_Create("vmmissing", HandlerA);
                    VM_Create("vmmissing2", HandlerA);
                  },
                  "VM_Create: no free vm_t"},
        FatalCase{"CallNullSlot", [] { VM_Call(nullptr, 0); }, "VM_Call with NULL vm"}),
    [](const ::testing::TestParamInfo<FatalCase> &info) { return std::string(info.param.what); });

}  // namespace
