#include "table/area_restore.h"

#include <exception>

namespace vantor {

TVantorTable::AreaRestore::AreaRestore(TVantorTable& table) : table_(table), uncaught_(std::uncaught_exceptions()) {
  const vcl::TRecordBuffer shown = table_.ActiveBuffer();
  showing_ = shown != nullptr && table_.Active() && !table_.FSpeedMode;
  if (showing_) {
    shownRecord_ = table_.recordNumberOf(shown);
    shownFlag_ = table_.GetBookmarkFlag(shown);
  }
  engineRecord_ = table_.RecNo();
}

TVantorTable::AreaRestore::~AreaRestore() {
  const bool raising = std::uncaught_exceptions() > uncaught_;
  if (!raising && !query_ && !filter_ && !order_ && !scope_ && !exact_ && !softSeek_) return;
  try {
    table_.eng_Select(table_.iWA);
  } catch (...) {
  }
  PutBack(true);
  if (raising) RestoreRecords();
}

void TVantorTable::AreaRestore::KeepOrder(int16_t order) {
  if (!order_) order_ = OrderNoted{order, table_.FIndexName};
}

void TVantorTable::AreaRestore::KeepExact() {
  if (!exact_) exact_ = table_.eng_SysProp(ZR_SYSPROP_GET_EXACT, nullptr) != 0 ? 1 : 0;
}

void TVantorTable::AreaRestore::KeepSoftSeek(bool on) {
  if (!softSeek_) softSeek_ = on;
}

void TVantorTable::AreaRestore::KeepQuery(const std::string& query) {
  if (!query_) query_ = query;
}

void TVantorTable::AreaRestore::KeepFilter(const std::string& filter) {
  if (!filter_) filter_ = filter;
}

void TVantorTable::AreaRestore::KeepScope(std::string low, std::string high) {
  if (!scope_)
    scope_ = ScopeNoted{std::move(low), std::move(high), table_.FScopeBegin, table_.FScopeEnd, table_.FScoped};
}

void TVantorTable::AreaRestore::Forget() noexcept {
  query_.reset();
  filter_.reset();
  order_.reset();
  scope_.reset();
  exact_.reset();
  softSeek_.reset();
}

void TVantorTable::AreaRestore::Restore() { PutBack(false); }

void TVantorTable::AreaRestore::PutBack(bool quietly) {
  TVantorTable& t = table_;
  // Each setting is forgotten once tried: a refusal of one keeps none of
  // the others from going back.
  const auto step = [quietly](auto& setting, auto&& apply) {
    if (!setting) return;
    const auto value = *setting;
    setting.reset();
    try {
      apply(value);
    } catch (...) {
      if (!quietly) throw;
    }
  };
  // The query first: the engine evaluates it in the order that is current.
  // A text the area reads without a query (a filter, the order's FOR
  // condition) is none to put back: the same test as the filter's below.
  step(query_, [&](const std::string& query) {
    t.eng_Query("");
    const char* without = t.eng_DBFilter();
    if (query != (without != nullptr ? without : "")) t.eng_Query(query.c_str());
  });
  step(filter_, [&](const std::string& filter) {
    t.eng_SetFilter("");
    const char* without = t.eng_DBFilter();
    if (filter != (without != nullptr ? without : "")) t.eng_SetFilter(filter.c_str());
    t.FCountNeedsRefresh = true;
  });
  step(order_, [&](const OrderNoted& noted) {
    t.FIndexName = noted.indexName;
    t.eng_SetOrder(noted.order);
    t.FCountNeedsRefresh = true;
  });
  // A scope belongs to the order: it goes back once the order has.
  step(scope_, [&](const ScopeNoted& noted) {
    // The engine's call names its bounds as the table's: the properties
    // go back to what they were after it, whether or not the engine took it.
    const auto properties = [&] {
      t.FScopeBegin = noted.begin;
      t.FScopeEnd = noted.end;
      t.FScoped = noted.scoped;
    };
    t.FCountNeedsRefresh = true;
    try {
      t.eng_SetScope(noted.low.c_str(), noted.high.c_str());
    } catch (...) {
      properties();
      throw;
    }
    properties();
  });
  step(exact_, [&](int32_t exact) {
    t.eng_SysProp(ZR_SYSPROP_SET_EXACT, reinterpret_cast<void*>(intptr_t(exact)));
  });
  step(softSeek_, [&](bool on) { t.eng_SetSoftSeek(on); });
}

void TVantorTable::AreaRestore::RestoreRecords() noexcept {
  TVantorTable& t = table_;
  // The dataset shows the record it showed: a move that failed after it
  // marked its target leaves no record number behind that the buffer's
  // values do not belong to (an edit would lock and change that record).
  if (showing_ && t.ActiveBuffer() != nullptr) t.setRecordInfo(t.ActiveBuffer(), shownRecord_, shownFlag_);
  // The engine may stand anywhere now: the next move starts from the
  // dataset's record again, and a server sends a fresh block.
  t.CursorPosChanged();
  t.FFetchReadCount = -1;
  // In speed mode the engine's record is the program's: it goes back now.
  try {
    if (t.FSpeedMode && engineRecord_ > 0) t.eng_Go(engineRecord_);
  } catch (...) {
    // Unreachable for now (the same lock, a lost server).
  }
  t.FRecNo = engineRecord_;
}

}  // namespace vantor
