// Exports that describe the fields of the current work area's table: served
// from the structure kept at the open, except the name by number, which the
// engine is asked for.
#include "exports/export_call.h"

using namespace flatapi;

// These exports pass an error text to exportCall, unlike those for table settings; on failure the
// answer is the fallback 0, which is also a possible count.
int32_t kr_FieldCount(void) {
  return exportCall("kr_FieldCount", "Error in FieldCount", int32_t{0},
                    [](FlatLibrary& state) { return state.Current().FieldCount(); });
}

int32_t kr_FieldNum(const char* field) {
  return exportCall("kr_FieldNum", "Error in FieldNum", int32_t{0},
                    [&](FlatLibrary& state) { return state.Current().FieldNum(field); });
}

int32_t kr_FieldWidth(const char* field) {
  return exportCall("kr_FieldWidth", "Error in FieldWidth", int32_t{0},
                    [&](FlatLibrary& state) { return state.Current().FieldWidth(field); });
}

int32_t kr_FieldDecimals(const char* field) {
  return exportCall("kr_FieldDecimals", "Error in FieldDecimals", int32_t{0},
                    [&](FlatLibrary& state) { return state.Current().FieldDecimals(field); });
}

int32_t kr_FieldOffset(const char* field) {
  return exportCall("kr_FieldOffset", "Error in FieldOffSet", int32_t{0},
                    [&](FlatLibrary& state) { return state.Current().FieldOffset(field); });
}

const char* kr_FieldType(const char* field) {
  return exportCall("kr_FieldType", "Error in FieldType", static_cast<const char*>(nullptr),
                    [&](FlatLibrary& state) -> const char* {
                      // FieldType alone checks the number: after Close the current object is a
                      // fresh unopened one, and this fails with kNoOpenWorkArea rather than asking
                      // it.
                      if (state.CurrentNumber() <= 0) {
                        state.Fail(kNoOpenWorkArea);
                        return nullptr;
                      }
                      return state.Current().FieldType(field);
                    });
}

const char* kr_FieldName(int32_t number) {
  // The name comes from the engine through selectedCall, not from the structure kept at the open;
  // the number is narrowed, so 65537 asks for field 1.
  return selectedCall("kr_FieldName", "Error in FieldName",
                      [&](TableAccess& t) { return t.FieldName(static_cast<int16_t>(number)); });
}
