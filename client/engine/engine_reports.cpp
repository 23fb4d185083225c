#include "engine/engine_reports.h"

#include "engine/mxe_engine.h"

namespace vantor {
namespace {

// A step that fails reports once or a few times; a flood of reports (a
// walk over many damaged records) keeps its first ones.
constexpr size_t kKeptReports = 16;
// "Waiting for lock": reported before every new attempt at a busy lock. It
// is no failure, and an answer other than 0 ends the wait (the step then
// fails with 1700).
constexpr int32_t kLockWait = 8200;

struct Listener {
  uint32_t installedInLoad = 0;  // EngineBinding.Loads() when installed; 0: not installed
  ZR_ERRORINFO record{};         // what the engine fills for the listener
  ZR_ERRORFUNC next = nullptr;   // whom every report goes on to
  ZR_ERRORINFO* nextRecord = nullptr;  // that function's own record; null: the listener's
  std::vector<EngineReport> reports;
  uint64_t count = 0;      // every report but the lock-wait notices, kept or not
  EngineReport latest;
};

Listener& listener() {
  static Listener state;
  return state;
}

int32_t passOn(Listener& l, ZR_ERRORINFO* info) {
  if (l.next == nullptr) return 0;
  if (l.nextRecord == nullptr || l.nextRecord == info) return l.next(info);
  *l.nextRecord = *info;
  return l.next(l.nextRecord);
}

// Without a function of the program's to decide, the engine would try a
// busy lock again without end at error level 0. Each try waits for the lock
// as long as the lock time-out allows, and the notice comes after a try
// that failed: the wait has lasted the time-out, and ends here, so that the
// step fails.
int32_t answerLockWait(Listener& l, ZR_ERRORINFO* info) { return l.next != nullptr ? passOn(l, info) : 1; }

int32_t onEngineReport(ZR_ERRORINFO* info) {
  Listener& l = listener();
  if (info == nullptr) return 0;
  if (info->code == kLockWait) return answerLockWait(l, info);
  ++l.count;
  l.latest = {info->code, info->text != nullptr ? info->text : ""};
  if (l.reports.size() < kKeptReports) l.reports.push_back({info->code, info->text != nullptr ? info->text : ""});
  return passOn(l, info);
}

}  // namespace

bool ListenToEngineReports() {
  if (!EngineBinding.IsLoaded()) return false;
  Listener& l = listener();
  if (l.installedInLoad == EngineBinding.Loads()) return true;
  l.next = zr::zr_SetErrorFunc(onEngineReport, &l.record);
  l.nextRecord = nullptr;
  // An engine loaded anew may still hold the listener of this module.
  if (l.next == onEngineReport) l.next = nullptr;
  l.installedInLoad = EngineBinding.Loads();
  return true;
}

void ForgetEngineReports() { listener().reports.clear(); }

const std::vector<EngineReport>& EngineReportsSinceForget() { return listener().reports; }

uint64_t EngineReportsSoFar() { return listener().count; }

const EngineReport& LatestEngineReport() { return listener().latest; }

std::string EngineReportText() {
  const std::vector<EngineReport>& reports = listener().reports;
  return reports.empty() ? std::string() : reports.front().text;
}

bool SetProgramErrorFunc(ZR_ERRORFUNC function, ZR_ERRORINFO* info) {
  if (!ListenToEngineReports()) return false;
  Listener& l = listener();
  l.next = function;
  l.nextRecord = function != nullptr ? info : nullptr;
  return true;
}

}  // namespace vantor
