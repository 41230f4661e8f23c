// A module that echoes its entry words and makes the system calls it is told
// to; built with PROBE_NO_VMMAIN or PROBE_NO_DLLENTRY it lacks that export.
#include "interfaces/module_abi.h"
#include "sample/vmprobe/probe.h"

static dllSyscall_t engine;

#ifndef PROBE_NO_DLLENTRY
MODULE_EXPORT void dllEntry(dllSyscall_t entry) { engine = entry; }
#endif

#ifndef PROBE_NO_VMMAIN
static int countCalls;

MODULE_EXPORT intptr_t vmMain(intptr_t command, intptr_t a0, intptr_t a1, intptr_t a2,
                              intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7,
                              intptr_t a8, intptr_t a9, intptr_t a10, intptr_t a11,
                              intptr_t a12, intptr_t a13, intptr_t a14, intptr_t a15) {
  switch (command) {
    case PROBE_ECHO:
      engine(PROBE_SYS_WORDS, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14);
      engine(PROBE_SYS_LAST_WORD, a15);
      return a15;
    case PROBE_CALL:
      return engine(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15);
    case PROBE_CALL_SHORT:
      return engine(a0, a1);
    case PROBE_CALL_TWICE:
      engine(a0, a2);
      return engine(a1, a3);
    case PROBE_COUNT:
      return ++countCalls;
    case PROBE_REPEAT:
      for (intptr_t i = 0; i < a0; i++) engine(a1, i);
      return a0;
    default:
      return -1;
  }
}
#endif
