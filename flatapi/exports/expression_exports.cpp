// Exports over expressions: evaluation, filters, optimised queries and the
// caller's own record bitmaps (RYO filters), locate.
#include "base/truth.h"
#include "exports/export_call.h"

using namespace flatapi;

// Evaluated without the select step; on failure unselectedCall yields Result{}, and that neutral
// value also goes through truthResult.
int32_t kr_EvalLogical(const char* expression) {
  return truthResult(unselectedCall("kr_EvalLogical", [&](TableAccess& t) { return t.EvalLogical(expression); }));
}

// A failed evaluation yields 0.0, so a real zero is told apart from a failure only by the last
// error.
double kr_EvalNumeric(const char* expression) {
  return unselectedCall("kr_EvalNumeric", [&](TableAccess& t) { return t.EvalNumeric(expression); });
}

// Unlike the other evaluations, a failure report starts with this export's own text, and the
// result is then nullptr.
const char* kr_EvalString(const char* expression) {
  return exportCall("kr_EvalString", " Error in EvalString", static_cast<const char*>(nullptr),
                    [&](FlatLibrary& state) { return state.Current().Access().EvalString(expression); });
}

// Braced initialisation widens EvalTest's result to int32_t; this compiles only if that result
// converts without narrowing.
int32_t kr_EvalTest(const char* expression) {
  return unselectedCall("kr_EvalTest", [&](TableAccess& t) { return int32_t{t.EvalTest(expression)}; });
}

// Goes through the select step, unlike the evaluations above; when the step yields 0 the filter is
// not set.
void kr_SetFilter(const char* expression) {
  selectedCall("kr_SetFilter", nullptr, [&](TableAccess& t) { t.SetFilter(expression); });
}

const char* kr_DBFilter(void) {
  return selectedCall("kr_DBFilter", nullptr, [](TableAccess& t) { return t.DBFilter(); });
}

int32_t kr_Locate(const char* expression, int32_t direction, int32_t continueSearch) {
  return exportCall("kr_Locate", nullptr, int32_t{0}, [&](FlatLibrary& state) {
    TMXEInterface& area = state.Current();
    // The engine takes the flag as a truth value, a server as given.
    const int16_t continuing =
        area.AccessMethod() == kLocalAccess ? truthArgument(continueSearch) : static_cast<int16_t>(continueSearch);
    // The search is run through the select step; direction is narrowed to 16 bits, and
    // `continuing` is already in the form this access method takes.
    return area.Selected(
        [&](TableAccess& t) { return t.Locate(expression, static_cast<int16_t>(direction), continuing); });
  });
}

// Query is asked of the work area itself, not through Selected; a throw is reported after the text
// "Error in kr_Query", and the export returns 0.
int32_t kr_Query(const char* expression) {
  return exportCall("kr_Query", "Error in kr_Query", int32_t{0},
                    [&](FlatLibrary& state) { return state.Current().Query(expression); });
}

int32_t kr_QueryRecCount(void) {
  return selectedCall("kr_QueryRecCount", nullptr, [](TableAccess& t) { return t.QueryRecCount(); });
}

// `exact` reaches the table as given; it is not passed through truthArgument.
int32_t kr_QuerySetExact(int32_t exact) {
  return selectedCall("kr_QuerySetExact", nullptr, [&](TableAccess& t) { return t.QuerySetExact(exact); });
}

int32_t kr_QueryTest(const char* expression) {
  return selectedCall("kr_QueryTest", nullptr, [&](TableAccess& t) { return int32_t{t.QueryTest(expression)}; });
}

// The record number is passed on unchecked, and the result goes through truthResult like the other
// bit reads.
int32_t kr_GetQueryBit(int32_t recNo) {
  return truthResult(selectedCall("kr_GetQueryBit", nullptr, [&](TableAccess& t) { return t.GetQueryBit(recNo); }));
}

// `value` goes through truthArgument here, whereas RYOFilterSetBit's flag below is only narrowed.
void kr_SetQueryBit(int32_t recNo, int32_t value) {
  selectedCall("kr_SetQueryBit", nullptr, [&](TableAccess& t) { t.SetQueryBit(recNo, truthArgument(value)); });
}

// Both the filter number and the operation are narrowed to int16_t before the call.
int32_t kr_RYOFilterActivate(int32_t filter, int32_t operation) {
  return truthResult(selectedCall("kr_RYOFilterActivate", nullptr, [&](TableAccess& t) {
    return t.RYOFilterActivate(static_cast<int16_t>(filter), static_cast<int16_t>(operation));
  }));
}

int16_t kr_RYOFilterCopy(void) {
  return selectedCall("kr_RYOFilterCopy", nullptr, [](TableAccess& t) { return t.RYOFilterCopy(); });
}

// Returns the filter number the table gives; a zero select step or a failure yields 0.
int16_t kr_RYOFilterCreate(void) {
  return selectedCall("kr_RYOFilterCreate", nullptr, [](TableAccess& t) { return t.RYOFilterCreate(); });
}

int32_t kr_RYOFilterDestroy(int32_t filter) {
  return truthResult(selectedCall("kr_RYOFilterDestroy", nullptr,
                                  [&](TableAccess& t) { return t.RYOFilterDestroy(static_cast<int16_t>(filter)); }));
}

int32_t kr_RYOFilterGetBit(int32_t filter, int32_t recNo) {
  return truthResult(selectedCall("kr_RYOFilterGetBit", nullptr, [&](TableAccess& t) {
    return t.RYOFilterGetBit(static_cast<int16_t>(filter), recNo);
  }));
}

// The file name goes to the table as passed; its result is mapped by truthResult.
int32_t kr_RYOFilterRestore(const char* fileName) {
  return truthResult(
      selectedCall("kr_RYOFilterRestore", nullptr, [&](TableAccess& t) { return t.RYOFilterRestore(fileName); }));
}

int32_t kr_RYOFilterSave(int32_t filter, const char* fileName) {
  return truthResult(selectedCall("kr_RYOFilterSave", nullptr, [&](TableAccess& t) {
    return t.RYOFilterSave(static_cast<int16_t>(filter), fileName);
  }));
}

// `on` is only narrowed to int16_t, not passed through truthArgument, so 65536, for example,
// arrives as 0.
int32_t kr_RYOFilterSetBit(int32_t filter, int32_t recNo, int32_t on) {
  return truthResult(selectedCall("kr_RYOFilterSetBit", nullptr, [&](TableAccess& t) {
    return t.RYOFilterSetBit(static_cast<int16_t>(filter), recNo, static_cast<int16_t>(on));
  }));
}
