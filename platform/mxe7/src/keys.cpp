// Keys of the current area: the current record's key in the controlling
// order as text and its length, the text that sorts in reverse order, and the
// keys of custom orders whose key texts the program supplies.
#include <algorithm>
#include <string>
#include <vector>

#include "callbacks.h"
#include "current_area.h"
#include "driver_loader.h"
#include "engine.h"
#include "errors.h"
#include "os/code_page.h"

using namespace mxe7;

namespace {

constexpr int32_t kErrInvalidKeyData = 2950;

// True when the order named `tagName` (the controlling one when null or
// empty) takes its keys only from the program.
bool isCustomOrder(const DRIVERFUNCTABLE& d, WORKAREA* a, const char* tagName) {
  const int32_t count = d.dbfTagCount(a);
  if (count <= 0) return false;
  std::vector<ZR_TAGINFO> cells(size_t(count) + 1);
  ZR_TAGSINFO info{int32_t(cells.size()), cells.data()};
  if (!d.dbfTagInfo(a, reinterpret_cast<uint8_t*>(&info))) return false;
  const bool byName = tagName != nullptr && *tagName != 0;
  for (const ZR_TAGINFO& tag : cells) {
    if (tag.name == nullptr) continue;
    if (byName ? os::equalsIgnoringCase(tag.name, tagName) : tag.active != 0) return tag.ryo != 0;
  }
  return false;
}

}  // namespace

MXE7_EXPORT const char* zr_KeyData(void) {
  return onCurrent<const char*>("zr_KeyData", "", [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> const char* {
    char buffer[512] = {};
    const uint16_t length = d.dbfOrderInfo(a, 14, buffer);
    return engine().keepText(std::string(buffer, std::min<size_t>(length, sizeof buffer)));
  });
}

MXE7_EXPORT int16_t zr_KeyLength(void) {
  return onCurrent<int16_t>("zr_KeyLength", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    return int16_t(d.dbfOrderInfo(a, 19, nullptr));
  });
}

MXE7_EXPORT const char* zr_Descend(const char* key) {
  return entry<const char*>("zr_Descend", "", [&]() -> const char* {
    return coreFunctionTable()->descendText(nullptr, key);
  });
}

MXE7_EXPORT int16_t zr_RYOKeyAdd(const char* tagName, const char* key) {
  return onCurrent<int16_t>("zr_RYOKeyAdd", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    if (key == nullptr || !isCustomOrder(d, a, tagName)) {
      reportError(kErrInvalidKeyData);
      return 0;
    }
    a->customKeyText = key;
    const uint16_t result = d.customKey(a, tagName, 1);
    a->customKeyText = nullptr;
    return truth(result != 0);
  });
}

MXE7_EXPORT int16_t zr_RYOKeyDrop(const char* tagName) {
  return onCurrent<int16_t>("zr_RYOKeyDrop", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    a->customKeyText = nullptr;
    return truth(d.customKey(a, tagName, 0) != 0);
  });
}
