// The engine's error reports as the components read them. The engine keeps
// one error function for the whole process; the components put a listener
// in front of it that keeps the reports of the latest steps, so that a
// step whose result says it failed can say why, whatever the error level.
// The listener passes every report on: to the program's own function when
// one was set through SetProgramErrorFunc (with the program's record, and
// its answer to a lock wait returned), else to the function installed
// before it. With neither, the listener itself ends a wait for another
// process's lock after the engine's first try, which waited the lock
// time-out, so that the step fails (1700) instead of waiting without end;
// the notices of the wait (8200) are no failure and are not kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zr_api.h"

namespace vantor {

struct EngineReport {
  int32_t code = 0;
  std::string text;  // the message as the engine words it, with what was wrong
};

// Installs the listener in the loaded engine, once per load; false when the
// engine is not loaded.
bool ListenToEngineReports();

// Forgets the reports kept so far: what comes after this call belongs to
// the steps that follow it.
void ForgetEngineReports();

// The reports since the last ForgetEngineReports, oldest first; only the
// first few are kept (a failed step reports once or a few times, the cause
// first).
const std::vector<EngineReport>& EngineReportsSinceForget();

// How many reports the engine made so far (kept or forgotten), and the
// latest of them: a step can tell whether it reported anything without
// forgetting what the steps before it reported.
uint64_t EngineReportsSoFar();
const EngineReport& LatestEngineReport();

// The first of those reports' text: what went wrong first; empty when
// nothing was reported.
std::string EngineReportText();

// The program's error function and its record (null function: none) in
// place of the function the listener passed reports on to. Installs the
// listener first; false when the engine is not loaded.
bool SetProgramErrorFunc(ZR_ERRORFUNC function, ZR_ERRORINFO* info);

}  // namespace vantor
