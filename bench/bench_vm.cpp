// System-call round trips: one million VM_DllSyscall calls straight from the
// engine side, one million made by a loaded module from inside an entry call,
// and the dispatcher called directly as the floor.
#include "core/vm.h"
#include "sample/vmprobe/probe.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kRoundTrips = 1000000;

intptr_t BenchHandler(intptr_t *args) { return args[0] + args[1]; }

// A slot outside the host's table: calls through it make it current.
vm_t MakeSlot() {
  vm_t slot{};
  slot.systemCall = BenchHandler;
  return slot;
}

void BM_DllSyscall(benchmark::State &state) {
  vm_t slot = MakeSlot();
  VM_Call(&slot, 0);  // no entry point: only makes the slot current
  intptr_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VM_DllSyscall(1, i++, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DllSyscall)->Iterations(kRoundTrips);

void BM_HandlerDirect(benchmark::State &state) {
  intptr_t args[VM_SYSCALL_WORDS] = {1};
  vmSystemCalls_t volatile handler = BenchHandler;  // an indirect call, as the host makes
  intptr_t i = 0;
  for (auto _ : state) {
    args[1] = i++;
    benchmark::DoNotOptimize(args);
    benchmark::DoNotOptimize(handler(args));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandlerDirect)->Iterations(kRoundTrips);

// The probe library next to the benchmark: <build>/bin/../modules/vmtest/.
std::string ProbePath() {
  char *base = SDL_GetBasePath();
  std::string path = std::string(base ? base : "./") + "../modules/vmtest/vmprobe_mp_x64.dll";
  SDL_free(base);
  return path;
}

void BM_DllSyscallFromModule(benchmark::State &state) {
  void *lib = SDL_LoadObject(ProbePath().c_str());
  if (!lib) {
    state.SkipWithError("vmprobe_mp_x64.dll not built (target vuma_modules)");
    return;
  }
  auto dllEntry = (dllEntry_t)SDL_LoadFunction(lib, VM_DLL_ENTRY_NAME);
  vm_t slot = MakeSlot();
  slot.entryPoint = (vmMain_t)SDL_LoadFunction(lib, VM_MAIN_NAME);
  dllEntry(reinterpret_cast<dllSyscall_t>(&VM_DllSyscall));
  for (auto _ : state) {
    benchmark::DoNotOptimize(VM_Call(&slot, PROBE_REPEAT, kRoundTrips, 1));
  }
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
  SDL_UnloadObject(lib);
}
BENCHMARK(BM_DllSyscallFromModule)->Unit(benchmark::kMillisecond);

}  // namespace
