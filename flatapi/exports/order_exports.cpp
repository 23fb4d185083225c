// Exports over the orders of the current work area: indexes and tags, the
// controlling order, keys, scopes and relations.
#include "base/truth.h"
#include "exports/export_call.h"

using namespace flatapi;

int32_t kr_SetOrder(int32_t order) {
  // order is narrowed to 16 bits before SetOrder, so 65536 becomes 0. This and the next exports
  // reach the area through Current() rather than selectedCall.
  return exportCall("kr_SetOrder", nullptr, int32_t{0},
                    [&](FlatLibrary& state) { return state.Current().SetOrder(static_cast<int16_t>(order)); });
}

int32_t kr_OrdSetFocus(const char* tagName) {
  // tagName is handed to OrdSetFocus as the caller gave it, with no textArgument step.
  return exportCall("kr_OrdSetFocus", nullptr, int32_t{0},
                    [&](FlatLibrary& state) { return state.Current().OrdSetFocus(tagName); });
}

int32_t kr_IndexOpen(const char* fileName) {
  return exportCall("kr_IndexOpen", nullptr, int32_t{0},
                    [&](FlatLibrary& state) { return state.Current().IndexOpen(fileName); });
}

int32_t kr_IndexTag(const char* fileName, const char* tagName, const char* keyExpression, int32_t options,
                    int32_t descending, const char* condition) {
  return exportCall("kr_IndexTag", nullptr, int32_t{0}, [&](FlatLibrary& state) {
    // descending becomes a bool by != 0 here, so -1 and 2 both count as descending. kr_Index below
    // uses truthArgument instead.
    return state.Current().IndexTag(fileName, tagName, keyExpression, static_cast<int16_t>(options),
                                    descending != 0, condition);
  });
}

int16_t kr_Index(const char* fileName, const char* keyExpression, int32_t options, int32_t descending,
                 const char* condition) {
  return selectedCall("kr_Index", "Error in kr_Index", [&](TableAccess& t) {
    // selectedCall's result is returned as int16_t without truthResult, so the caller sees Index's
    // own value.
    return t.Index(fileName, keyExpression, static_cast<int16_t>(options), truthArgument(descending), condition);
  });
}

void kr_IndexClose(void) {
  // Closes through Current(), while kr_CloseIndexes below goes through selectedCall with no
  // failure text.
  exportCall("kr_IndexClose", "Error in kr_IndexClose", [](FlatLibrary& state) { state.Current().IndexClose(); });
}

int32_t kr_IndexOrd(void) {
  return exportCall("kr_IndexOrd", nullptr, int32_t{0}, [](FlatLibrary& state) { return state.Current().IndexOrd(); });
}

void kr_CloseIndexes(void) {
  selectedCall("kr_CloseIndexes", nullptr, [](TableAccess& t) { t.CloseIndexes(); });
}

void kr_Reindex(void) {
  selectedCall("kr_Reindex", nullptr, [](TableAccess& t) { t.Reindex(); });
}

const char* kr_IndexName(int32_t order) {
  // These name exports return the pointer TableAccess gives, without copying it through
  // Texts().keep.
  return selectedCall("kr_IndexName", nullptr,
                      [&](TableAccess& t) { return t.IndexName(static_cast<int16_t>(order)); });
}

const char* kr_TagName(int32_t order) {
  return selectedCall("kr_TagName", nullptr, [&](TableAccess& t) { return t.TagName(static_cast<int16_t>(order)); });
}

int32_t kr_TagArea(const char* tagName) {
  // The braces make a narrowing conversion ill-formed, so this compiles only if TagArea's result
  // fits int32_t without narrowing.
  return selectedCall("kr_TagArea", nullptr, [&](TableAccess& t) { return int32_t{t.TagArea(tagName)}; });
}

int32_t kr_TagDelete(const char* tagName) {
  return selectedCall("kr_TagDelete", nullptr, [&](TableAccess& t) { return int32_t{t.TagDelete(tagName)}; });
}

int16_t kr_IndexType(void) {
  // IndexType's value goes back as int16_t, with no conversion.
  return selectedCall("kr_IndexType", nullptr, [](TableAccess& t) { return t.IndexType(); });
}

int32_t kr_IndexFlip(void) {
  // IndexFlip's truth value is turned into the int32_t result by truthResult.
  return truthResult(selectedCall("kr_IndexFlip", nullptr, [](TableAccess& t) { return t.IndexFlip(); }));
}

const char* kr_IndexCondition(void) {
  // Of the key and condition exports, only this one passes a failure text.
  return selectedCall("kr_IndexCondition", "Error in kr_IndexCondition",
                      [](TableAccess& t) { return t.IndexCondition(); });
}

const char* kr_IndexKey(void) {
  return selectedCall("kr_IndexKey", nullptr, [](TableAccess& t) { return t.IndexKey(); });
}

const char* kr_IndexKeyField(void) {
  return selectedCall("kr_IndexKeyField", nullptr, [](TableAccess& t) { return t.IndexKeyField(); });
}

int32_t kr_KeyAdd(const char* tagName) {
  return truthResult(selectedCall("kr_KeyAdd", nullptr, [&](TableAccess& t) { return t.KeyAdd(tagName); }));
}

int32_t kr_KeyDrop(const char* tagName) {
  // KeyDrop, KeyData and Descend go through unselectedCall, which takes no failure text, unlike
  // the selectedCall exports around them.
  return truthResult(unselectedCall("kr_KeyDrop", [&](TableAccess& t) { return t.KeyDrop(tagName); }));
}

const char* kr_KeyData(void) {
  return unselectedCall("kr_KeyData", [](TableAccess& t) { return t.KeyData(); });
}

const char* kr_Descend(const char* key) {
  return unselectedCall("kr_Descend", [&](TableAccess& t) { return t.Descend(key); });
}

int32_t kr_OrderRecNo(void) {
  // The order's record number is returned as TableAccess gives it.
  return selectedCall("kr_OrderRecNo", "Error in kr_OrderRecNo", [](TableAccess& t) { return t.OrderRecNo(); });
}

void kr_OrderPosSet(double position) {
  // position is passed as a double unchanged. kr_OrderPosGet below returns 0.0 as its fallback.
  exportCall("kr_OrderPosSet", nullptr, [&](FlatLibrary& state) { state.Current().OrderPosSet(position); });
}

double kr_OrderPosGet(void) {
  return exportCall("kr_OrderPosGet", nullptr, 0.0, [](FlatLibrary& state) { return state.Current().OrderPosGet(); });
}

int32_t kr_SetScope(const char* low, const char* high) {
  // Both scope bounds are passed as the caller gave them.
  return truthResult(selectedCall("kr_SetScope", nullptr, [&](TableAccess& t) { return t.SetScope(low, high); }));
}

const char* kr_GetScope(int32_t which) {
  // which is narrowed to 16 bits before GetScope, so 65537 arrives as 1.
  return selectedCall("kr_GetScope", nullptr, [&](TableAccess& t) { return t.GetScope(static_cast<int16_t>(which)); });
}

void kr_SetRelation(int32_t childArea, const char* keyExpression) {
  exportCall("kr_SetRelation", nullptr, [&](FlatLibrary& state) {
    // The engine or the server knows the child by its own number.
    state.Current().Selected([&](TableAccess& t) {
      // The caller's area number is narrowed to 16 bits and mapped by RelationChildNumber inside
      // the Selected callback, after Current() has been reached. SetRelation's result is dropped
      // by this void export.
      return t.SetRelation(state.RelationChildNumber(static_cast<int16_t>(childArea)), keyExpression);
    });
  });
}

int32_t kr_RYOKeyAdd(const char* tagName, const char* key) {
  // The tag name and key go to RYOKeyAdd unchanged, and truthResult turns its truth value into the
  // int32_t result.
  return truthResult(selectedCall("kr_RYOKeyAdd", nullptr, [&](TableAccess& t) { return t.RYOKeyAdd(tagName, key); }));
}

int32_t kr_RYOKeyDrop(const char* tagName) {
  return truthResult(selectedCall("kr_RYOKeyDrop", nullptr, [&](TableAccess& t) { return t.RYOKeyDrop(tagName); }));
}
