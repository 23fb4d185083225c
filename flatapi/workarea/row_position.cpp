// The row emulation of a work area: rows are 0-based record numbers, with -1
// before the first record and the record count after the last. Local access
// emulates them with the engine's navigation; a server answers them itself.
#include "workarea/work_area.h"

namespace flatapi {

int32_t TMXEInterface::GetRowNo() {
  if (SelectStep() <= 0) return -1;
  if (accessMethod_ != kLocalAccess) return Server().GetRowNo();
  EngineAccess& table = engineAccess();
  if (table.Bof() != 0) return -1;
  if (table.Eof() != 0) return table.RecCount();
  return table.RecNo() - 1;
}

int32_t TMXEInterface::GoToRow(int32_t row) {
  // The row asked for last is answered from memory, without positioning,
  // whatever moved the record pointer in between. Only GoToRow changes what
  // it remembers, and a failure keeps the answer before it.
  if (row > 0 && row == lastRowAsked_) return lastRowResult_;
  lastRowAsked_ = row;
  try {
    int32_t result = kRowNoArea;
    if (SelectStep() > 0) result = accessMethod_ == kLocalAccess ? LocalGoToRow(row) : Server().GoToRow(row);
    lastRowResult_ = result;
    return result;
  } catch (const std::exception& e) {
    context_.errors->report(KR_ERROR_LIBRARY, number_, std::string("Error in GoToRow: ") + e.what());
  } catch (...) {
    context_.errors->report(KR_ERROR_LIBRARY, number_, "Error in GoToRow");
  }
  return 0;
}

int32_t TMXEInterface::LocalGoToRow(int32_t row) {
  EngineAccess& table = engineAccess();
  if (row < 0) {
    table.GoTop();
    table.Skip(-1);
    return kRowOutside;
  }
  if (row < table.RecCount()) {
    table.Go(row + 1);
    return kRowFound;
  }
  table.GoBottom();
  table.Skip(1);
  return kRowOutside;
}

int32_t TMXEInterface::GoSkip(int32_t row, int32_t count) {
  if (SelectStep() <= 0) return 0;
  if (accessMethod_ != kLocalAccess) return Server().GoSkip(row, count);
  GoToRow(row);
  EngineAccess& table = engineAccess();
  if (table.Bof() != 0 && count > 0) {
    table.GoTop();
    --count;
  } else if (table.Eof() != 0 && count < 0) {
    table.GoBottom();
    ++count;
  }
  if (count != 0) table.Skip(count);
  return GetRowNo();
}

}  // namespace flatapi
