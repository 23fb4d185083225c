// Exports that read and write the fields, records and blobs of the current
// record. The field reads accept "ALIAS->FIELD" and select that alias's work
// area first (it stays current).
#include "base/truth.h"
#include "exports/export_call.h"

using namespace flatapi;

namespace {

// A read of a field whose alias is resolved: `whenNone` when no work area is
// current, else op(TableAccess&, field name) after the select step.
template <typename Result, typename Op>
Result readResolved(FlatLibrary& state, const std::string& name, Result whenNone, Op&& op) {
  // A current number of 0 or less means no open work area: the failure is recorded directly
  // through Fail, with no throw, so the export's own text is not added and `whenNone` is returned.
  if (state.CurrentNumber() <= 0) {
    state.Fail(kNoOpenWorkArea);
    return whenNone;
  }
  // The select step comes first; `name` belongs to the caller and outlives op, so the c_str
  // pointer op receives stays valid for the whole read.
  return state.Current().Selected([&](TableAccess& t) { return op(t, name.c_str()); });
}

template <typename Result, typename Op>
Result readField(FlatLibrary& state, const char* field, Result whenNone, Op&& op) {
  // VerifyAlias runs before the current-number check, so that check sees whichever area is current
  // after VerifyAlias; the resolved name is what op receives.
  return readResolved(state, state.VerifyAlias(field), whenNone, std::forward<Op>(op));
}

template <typename Op>
const char* readText(const char* exportName, const char* ownText, const char* field, Op&& op) {
  // The neutral result is "", and a nullptr from the table is also turned into "", so these text
  // reads never return nullptr to the caller.
  return exportCall(exportName, ownText, "", [&](FlatLibrary& state) -> const char* {
    const char* value = readField<const char*>(state, field, "", op);
    return value != nullptr ? value : "";
  });
}

}  // namespace

// The same guards as readText, but the value is read through the work area's own GetString instead
// of the select step and TableAccess.
const char* kr_GetString(const char* field) {
  return exportCall("kr_GetString", "Error in kr_GetString", "", [&](FlatLibrary& state) -> const char* {
    const std::string name = state.VerifyAlias(field);
    if (state.CurrentNumber() <= 0) {
      state.Fail(kNoOpenWorkArea);
      return "";
    }
    const char* value = state.Current().GetString(name.c_str());
    return value != nullptr ? value : "";
  });
}

const char* kr_GetDateString(const char* field) {
  return readText("kr_GetDateString", "Error in kr_GetDateString", field,
                  [](TableAccess& t, const char* name) { return t.GetDateString(name); });
}

// `name` starts as the raw argument, so the failure text below can still name the field when
// VerifyAlias itself throws; after a successful VerifyAlias it holds the resolved name.
const char* kr_GetTrimString(const char* field) {
  return exportCall("kr_GetTrimString", nullptr, "", [&](FlatLibrary& state) -> const char* {
    std::string name(textArgument(field));
    try {
      name = state.VerifyAlias(field);
      const char* value = readResolved<const char*>(state, name, "",
                                                    [](TableAccess& t, const char* n) { return t.GetTrimString(n); });
      return value != nullptr ? value : "";
    } catch (...) {
      // The result read so far is empty: the read itself is what failed.
      state.Fail("Error in kr_GetTrimString for field: " + name + " Result:  (" + caughtFailureText() + ")");
      return "";
    }
  });
}

// Both no open area and a throwing read give 0.0; only the last error tells them apart.
double kr_GetDouble(const char* field) {
  return exportCall("kr_GetDouble", "Error in kr_GetDouble", 0.0, [&](FlatLibrary& state) {
    return readField(state, field, 0.0, [](TableAccess& t, const char* name) { return t.GetDouble(name); });
  });
}

int16_t kr_GetInteger(const char* field) {
  return exportCall("kr_GetInteger", "Error in kr_GetInteger", int16_t{0}, [&](FlatLibrary& state) {
    return readField(state, field, int16_t{0}, [](TableAccess& t, const char* name) { return t.GetInteger(name); });
  });
}

// Unlike kr_GetDouble, there is no current-number check: after VerifyAlias the read goes straight
// to Selected, and its result is mapped by truthResult.
int32_t kr_GetLogical(const char* field) {
  return exportCall("kr_GetLogical", "Error in kr_GetLogical", int32_t{0}, [&](FlatLibrary& state) {
    const std::string name = state.VerifyAlias(field);
    return truthResult(state.Current().Selected([&](TableAccess& t) { return t.GetLogical(name.c_str()); }));
  });
}

// Same path as kr_GetLogical, but the value is returned as read, and a failure report carries no
// text of this export's own.
int32_t kr_GetLong(const char* field) {
  return exportCall("kr_GetLong", nullptr, int32_t{0}, [&](FlatLibrary& state) {
    const std::string name = state.VerifyAlias(field);
    return state.Current().Selected([&](TableAccess& t) { return t.GetLong(name.c_str()); });
  });
}

int32_t kr_GetDateJulian(const char* field) {
  return exportCall("kr_GetDateJulian", nullptr, int32_t{0}, [&](FlatLibrary& state) {
    return readField(state, field, int32_t{0},
                     [](TableAccess& t, const char* name) { return t.GetDateJulian(name); });
  });
}

// A select step of 0 or less returns nullptr with no report; otherwise the memo is moved into
// Texts() under this export's name, and the pointer keep gives back is returned.
const char* kr_GetMemo(const char* field, int32_t lineWidth) {
  return exportCall("kr_GetMemo", "Error in kr_GetMemo", static_cast<const char*>(nullptr),
                    [&](FlatLibrary& state) -> const char* {
                      const std::string name = state.VerifyAlias(field);
                      if (state.Current().SelectStep() <= 0) return nullptr;
                      std::string memo = state.Current().Access().GetMemo(name.c_str(),
                                                                          static_cast<int16_t>(lineWidth));
                      return state.Texts().keep("kr_GetMemo", std::move(memo));
                    });
}

// The field goes to the table as passed, without VerifyAlias.
const char* kr_GetByte(const char* field) {
  return selectedCall("kr_GetByte", nullptr, [&](TableAccess& t) { return t.GetByte(field); });
}

int32_t kr_Empty(const char* field) {
  return truthResult(selectedCall("kr_Empty", nullptr, [&](TableAccess& t) { return t.Empty(field); }));
}

// Only the field and the pointer are passed on; no capacity comes from the caller, so any sizing
// is left to the work area's GetBlob.
int32_t kr_GetBlob(const char* field, void* buffer) {
  return exportCall("kr_GetBlob", nullptr, int32_t{0},
                    [&](FlatLibrary& state) { return state.Current().GetBlob(field, buffer); });
}

int32_t kr_GetBlobLength(const char* field) {
  return exportCall("kr_GetBlobLength", nullptr, int32_t{0},
                    [&](FlatLibrary& state) { return state.Current().GetBlobLength(field); });
}

// `size` is passed on as given, through the select step.
int32_t kr_PutBlob(const char* field, const void* data, int32_t size) {
  return selectedCall("kr_PutBlob", nullptr, [&](TableAccess& t) { return t.PutBlob(field, data, size); });
}

int32_t kr_BlobToFile(const char* field, const char* fileName) {
  return selectedCall("kr_BlobToFile", nullptr, [&](TableAccess& t) { return t.BlobToFile(field, fileName); });
}

// The buffer is passed to the work area with no size; a throw is reported after this export's own
// text.
void kr_GetRecord(void* buffer) {
  exportCall("kr_GetRecord", "Error in kr_GetRecord", [&](FlatLibrary& state) { state.Current().GetRecord(buffer); });
}

void kr_PutRecord(const void* record) {
  exportCall("kr_PutRecord", nullptr, [&](FlatLibrary& state) { state.Current().PutRecord(record); });
}

// typeCode is narrowed to int16_t before the value reaches Replace.
void kr_Replace(const char* field, int32_t typeCode, const void* value) {
  exportCall("kr_Replace", nullptr,
             [&](FlatLibrary& state) { state.Current().Replace(field, static_cast<int16_t>(typeCode), value); });
}

namespace {

// Every kr_Put* export below goes through here with a fixed type code; a value passed by address
// points at the export's own parameter, which lives until the call returns.
void putValue(const char* exportName, const char* field, int16_t typeCode, const void* value) {
  exportCall(exportName, nullptr, [&](FlatLibrary& state) { state.Current().Replace(field, typeCode, value); });
}

}  // namespace

void kr_PutString(const char* field, const char* value) { putValue("kr_PutString", field, KR_REPLACE_STRING, value); }

void kr_PutDateString(const char* field, const char* date) {
  putValue("kr_PutDateString", field, KR_REPLACE_DATE_STRING, date);
}

void kr_PutMemo(const char* field, const char* text) { putValue("kr_PutMemo", field, KR_REPLACE_MEMO, text); }

void kr_PutInteger(const char* field, int32_t value) { putValue("kr_PutInteger", field, KR_REPLACE_SHORT, &value); }

void kr_PutLong(const char* field, int32_t value) { putValue("kr_PutLong", field, KR_REPLACE_LONG, &value); }

void kr_PutDouble(const char* field, double value) { putValue("kr_PutDouble", field, KR_REPLACE_DOUBLE, &value); }

void kr_PutLogical(const char* field, int32_t value) {
  // The logical is first turned into a 16-bit flag by truthArgument, and the address of that flag
  // is what Replace receives.
  const int16_t flag = truthArgument(value);
  putValue("kr_PutLogical", field, KR_REPLACE_LOGICAL, &flag);
}
