// Exports that move the record pointer of the current work area and tell
// where it stands: records, rows (0-based record numbers) and counts.
#include "base/truth.h"
#include "exports/export_call.h"

using namespace flatapi;

namespace {

// `whenNone` (reported) when no work area is current, else body(current object).
template <typename Result, typename Body>
Result onCurrentArea(FlatLibrary& state, Result whenNone, Body&& body) {
  // Numbers of 0 or below mean no area is current. The check comes before Current(), so body only
  // runs when the number is positive.
  if (state.CurrentNumber() <= 0) {
    // The lack of an area is reported with Fail and the fallback is returned without throwing, so
    // exportCall sees an ordinary return.
    state.Fail(kNoOpenWorkArea);
    return whenNone;
  }
  return body(state.Current());
}

}  // namespace

void kr_Go(int32_t recNo) {
  selectedCall("kr_Go", " Error in kr_Go", [&](TableAccess& t) { t.Go(recNo); });
}

void kr_GoTop(void) {
  selectedCall("kr_GoTop", "Error in kr_GoTop", [](TableAccess& t) { t.GoTop(); });
}

void kr_GoBottom(void) {
  selectedCall("kr_GoBottom", "Error in kr_GoBottom", [](TableAccess& t) { t.GoBottom(); });
}

void kr_Skip(int32_t count) {
  exportCall("kr_Skip", "Error in kr_Skip", [&](FlatLibrary& state) {
    // kr_Skip uses onCurrentArea instead of selectedCall, so with no current area it reports
    // kNoOpenWorkArea. The 0 results exist only to give onCurrentArea a Result type and are then
    // dropped.
    onCurrentArea(state, 0, [&](TMXEInterface& area) {
      area.Selected([&](TableAccess& t) { t.Skip(count); });
      return 0;
    });
  });
}

int32_t kr_Bof(void) {
  // truthResult turns the bool from Bof into the int32_t result. With no failure text, a failure
  // carries only what exportCall records.
  return truthResult(selectedCall("kr_Bof", nullptr, [](TableAccess& t) { return t.Bof(); }));
}

int32_t kr_Eof(void) {
  // A failure reads as the end, so that a caller's loop over the records ends.
  return exportCall("kr_Eof", nullptr, -1, [](FlatLibrary& state) {
    // -1 is the fallback both of exportCall and of onCurrentArea, so a caught failure and a
    // missing area give the same value.
    return onCurrentArea(state, -1, [](TMXEInterface& area) {
      return truthResult(area.Selected([](TableAccess& t) { return t.Eof(); }));
    });
  });
}

int32_t kr_Found(void) {
  return truthResult(selectedCall("kr_Found", nullptr, [](TableAccess& t) { return t.Found(); }));
}

int32_t kr_Seek(const char* key) {
  return truthResult(selectedCall("kr_Seek", nullptr, [&](TableAccess& t) { return t.Seek(key); }));
}

int32_t kr_SeekBin(const void* key, int32_t length) {
  return truthResult(selectedCall(
      "kr_SeekBin", nullptr, [&](TableAccess& t) { return t.SeekBin(key, static_cast<int16_t>(length)); }));
}

int32_t kr_RecNo(void) {
  // The record number from TableAccess is returned unchanged. The failure text is given so that a
  // failure is reported with this export's name.
  return selectedCall("kr_RecNo", "Error in kr_RecNo", [](TableAccess& t) { return t.RecNo(); });
}

int32_t kr_Count(void) {
  // Count is read through selectedCall's TableAccess, while kr_RecCount below asks the
  // TMXEInterface object after onCurrentArea's check.
  return selectedCall("kr_Count", nullptr, [](TableAccess& t) { return t.Count(); });
}

int32_t kr_RecCount(void) {
  return exportCall("kr_RecCount", "Error in kr_RecCount", int32_t{0}, [](FlatLibrary& state) {
    return onCurrentArea(state, int32_t{0}, [](TMXEInterface& area) { return area.RecCount(); });
  });
}

int32_t kr_RecordCount(void) {
  // Unlike kr_RecCount, this reads RecordCount straight from Current() without onCurrentArea, so
  // no kNoOpenWorkArea report is made here.
  return exportCall("kr_RecordCount", "Error in kr_RecordCount", int32_t{0},
                    [](FlatLibrary& state) { return state.Current().RecordCount(); });
}

int32_t kr_GetRowNo(void) {
  // The fallback is -1, not 0, because rows count from 0 and 0 is the first row; a failure
  // therefore cannot be mistaken for it.
  return exportCall("kr_GetRowNo", "Error in kr_GetRowNo", int32_t{-1}, [](FlatLibrary& state) {
    return onCurrentArea(state, int32_t{-1}, [](TMXEInterface& area) { return area.GetRowNo(); });
  });
}

int32_t kr_GoToRow(int32_t row) {
  return exportCall("kr_GoToRow", "Error in kr_GoToRow", int32_t{0}, [&](FlatLibrary& state) {
    // GoToRow and GoSkip results pass through unchanged. 0 stands for a failure or for no current
    // area.
    return onCurrentArea(state, int32_t{0}, [&](TMXEInterface& area) { return area.GoToRow(row); });
  });
}

int32_t kr_GoSkip(int32_t row, int32_t count) {
  return exportCall("kr_GoSkip", "Error in kr_GoSkip", int32_t{0}, [&](FlatLibrary& state) {
    return onCurrentArea(state, int32_t{0}, [&](TMXEInterface& area) { return area.GoSkip(row, count); });
  });
}
