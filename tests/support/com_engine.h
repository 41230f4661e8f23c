// The engine started in the test process: Com_Initialize once per process on
// a temporary install, a fake clock and a queue of injected events.
#pragma once

#include "core/common.h"
#include "temp_install.h"

#include <functional>
#include <string>

namespace comtest {

// The install the engine runs on (made at first use, removed at exit).
TempInstall &Install();

// Starts the engine once; extra is appended to the command line that sets
// fs_basepath and fs_homepath. Later calls do nothing.
void StartEngine(const std::string &extra = "");

// The fake clock behind Sys_Milliseconds. Every empty event the engine reads
// advances it by the step (so pacing loops end).
int Now();
void SetNow(int ms);
void Advance(int ms);
void SetStep(int ms);
// Moves the clock a second on, so that drop errors raised for separate inputs
// (of a fuzz run) never form a burst; starts again long before it would wrap.
void NextInput();

// Events the engine's event source hands out before the next empty event.
void QueueEvent(const engineEvent_t &ev);
void ClearEvents(void);  // drops the queued events and their payloads
// A console-line event with its text (and NUL) in a zone payload.
engineEvent_t ConsoleEvent(const std::string &text);
// A payload of the given bytes copied into a zone block.
void *ZonePayload(const void *data, int length);

// Runs fn with Com_Print redirected and returns everything it printed.
std::string CapturePrints(const std::function<void()> &fn);

}  // namespace comtest
