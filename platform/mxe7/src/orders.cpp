// Orders of the current area: creating and opening index files, choosing the
// controlling order, seeks and scopes, and what callers ask about orders.
#include <cstring>
#include <string>

#include "current_area.h"
#include "driver_loader.h"
#include "engine.h"
#include "errors.h"

using namespace mxe7;

namespace {

// dbfOrderInfo with the order-number cell of the area's result cell set.
std::string orderText(const DRIVERFUNCTABLE& d, WORKAREA* a, uint16_t code, int16_t order) {
  // The area's result pointer is swapped to a local cell for the driver call, and that cell's
  // 16-bit integer carries the order number. The saved pointer is put back afterwards, so the
  // area's own result cell is not left pointing at this stack frame.
  char buffer[512] = {};
  VALUE cell{};
  VALUE* saved = a->result;
  a->result = &cell;
  cell.data.i16 = order;
  d.dbfOrderInfo(a, code, buffer);
  a->result = saved;
  // The last byte is forced to 0, so the copied text ends inside the 512-byte buffer even if the
  // driver fills all of it.
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

int16_t controllingNumber(const DRIVERFUNCTABLE& d, WORKAREA* a) {
  int16_t number = 0;
  // Code 1 writes the controlling order's number into the int16. The function returns 0 when the
  // driver call fails.
  if (!d.dbfOrderInfo(a, 1, &number)) return 0;
  return number;
}

int16_t createOrder(const char* name, const char* bagName, const char* tagName, const char* key, int16_t options,
                    int16_t descending, const char* condition) {
  // The condition and the descending flag travel in a DBORDERCONDINFO on this stack, which the
  // create request points to for the duration of the call.
  return onCurrent<int16_t>(name, 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    DBORDERCONDINFO cond{condition, descending != 0};
    DBORDERCREATEINFO info{};
    info.condition = &cond;
    info.bagName = bagName;
    info.tagName = tagName;
    // Only the low two bits of options reach the driver. For example, options 7 are passed as 3.
    info.flags = uint16_t(options & 3);
    info.expression.type = MXE_VT_STRING;
    info.expression.data.ptr = const_cast<char*>(key ? key : "");
    if (!d.dbfOrderCreate(a, &info)) return 0;
    // On success, the new order's number is taken from the request's result cell.
    return info.result.data.i16;
  });
}

}  // namespace

MXE7_EXPORT int16_t zr_Index(const char* fileName, const char* keyExpression, int16_t options, int16_t descending,
                             const char* condition) {
  // The file name goes through as the bag name, and no tag name is given.
  return createOrder("zr_Index", fileName, nullptr, keyExpression, options, descending, condition);
}

MXE7_EXPORT int16_t zr_IndexTag(const char* fileName, const char* tagName, const char* keyExpression,
                                int16_t options, int16_t descending, const char* condition) {
  // An empty file name becomes null here, whereas zr_Index passes it through as it is.
  return createOrder("zr_IndexTag", fileName && *fileName ? fileName : nullptr, tagName, keyExpression, options,
                     descending, condition);
}

MXE7_EXPORT int16_t zr_IndexOpen(const char* fileName) {
  return onCurrent<int16_t>("zr_IndexOpen", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    DBORDERINFO info{};
    info.value.type = MXE_VT_STRING;
    info.value.data.ptr = const_cast<char*>(fileName ? fileName : "");
    if (!d.dbfOrderListAdd(a, &info)) return 0;
    // If the driver reports no positive order number for the opened file, the controlling order's
    // number is returned instead.
    return info.result.data.i16 > 0 ? info.result.data.i16 : controllingNumber(d, a);
  });
}

MXE7_EXPORT int16_t zr_IndexClose(void) {
  return onCurrent<int16_t>("zr_IndexClose", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    // Functions in this file return -1 for true and 0 for false.
    return d.dbfOrderListDelete(a, nullptr) ? -1 : 0;
  });
}

MXE7_EXPORT int16_t zr_CloseIndexes(void) {
  return onCurrent<int16_t>("zr_CloseIndexes", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    return d.dbfOrderListClear(a) ? -1 : 0;
  });
}

MXE7_EXPORT int16_t zr_Reindex(void) {
  return onCurrent<int16_t>("zr_Reindex", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    return d.dbfOrderListRebuild(a) ? -1 : 0;
  });
}

MXE7_EXPORT int16_t zr_SetOrder(int16_t order) {
  return onCurrent<int16_t>("zr_SetOrder", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    DBORDERINFO info{};
    // Only the 16-bit order number is set. The value's type stays 0 from the zero initialisation.
    info.value.data.i16 = order;
    if (!d.dbfOrderListFocus(a, &info)) return 0;
    // The result is the order the driver actually made controlling, read back from the driver, not
    // the number that was asked for.
    return controllingNumber(d, a);
  });
}

MXE7_EXPORT int16_t zr_IndexOrd(void) {
  return onCurrent<int16_t>("zr_IndexOrd", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) { return controllingNumber(d, a); });
}

MXE7_EXPORT const char* zr_IndexName(int16_t order) {
  return onCurrent<const char*>("zr_IndexName", "", [&](const DRIVERFUNCTABLE& d, WORKAREA* a) {
    // Info code 3 is asked for the given order number. zr_TagName below uses code 8 in the same
    // way.
    return engine().keepText(orderText(d, a, 3, order));
  });
}

MXE7_EXPORT const char* zr_TagName(int16_t order) {
  return onCurrent<const char*>("zr_TagName", "", [&](const DRIVERFUNCTABLE& d, WORKAREA* a) {
    return engine().keepText(orderText(d, a, 8, order));
  });
}

MXE7_EXPORT const char* zr_IndexKey(void) {
  return onCurrent<const char*>("zr_IndexKey", "", [](const DRIVERFUNCTABLE& d, WORKAREA* a) {
    // Order 0 is passed. The key and condition texts use codes 2 and 11.
    return engine().keepText(orderText(d, a, 2, 0));
  });
}

MXE7_EXPORT const char* zr_IndexCondition(void) {
  return onCurrent<const char*>("zr_IndexCondition", "", [](const DRIVERFUNCTABLE& d, WORKAREA* a) {
    return engine().keepText(orderText(d, a, 11, 0));
  });
}

MXE7_EXPORT int16_t zr_IndexType(void) {
  return onCurrent<int16_t>("zr_IndexType", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    int16_t kind = 0;
    // The result stays 0 when the driver writes nothing.
    d.dbfOrderInfo(a, 5, &kind);
    return kind;
  });
}

MXE7_EXPORT int16_t zr_TagCount(void) {
  return onCurrent<int16_t>("zr_TagCount", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    return int16_t(d.dbfTagCount(a));
  });
}

MXE7_EXPORT int16_t zr_TagInfo(ZR_TAGSINFO* info) {
  return onCurrent<int16_t>("zr_TagInfo", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    // A null request or a null tag array returns 0 without calling the driver.
    if (info == nullptr || info->tags == nullptr) return 0;
    return d.dbfTagInfo(a, reinterpret_cast<uint8_t*>(info)) ? -1 : 0;
  });
}

MXE7_EXPORT int16_t zr_TagArea(const char* tagName) {
  return onCurrent<int16_t>("zr_TagArea", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    VALUE cell{};
    // This uses the same result-cell swap as orderText, except that the answer is read from the
    // cell, not from a buffer. An empty tag name is passed as null.
    VALUE* saved = a->result;
    a->result = &cell;
    d.dbfOrderInfo(a, 9, tagName && *tagName ? const_cast<char*>(tagName) : nullptr);
    a->result = saved;
    return cell.data.i16;
  });
}

MXE7_EXPORT int16_t zr_TagDelete(const char* tagName) {
  return onCurrent<int16_t>("zr_TagDelete", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    return d.deleteOrderByName(a, tagName) ? -1 : 0;
  });
}

MXE7_EXPORT int16_t zr_Seek(const char* key) {
  return onCurrent<int16_t>("zr_Seek", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    VALUE value{};
    value.type = MXE_VT_STRING;
    value.data.ptr = const_cast<char*>(key ? key : "");
    // The seek uses the task's soft-seek setting. The result is the found flag, so -1 means a key
    // matched, and 0 covers both a failed seek and no match.
    if (!d.dbfSeek(a, engine().task.softSeek, &value)) return 0;
    int found = 0;
    d.dbfFound(a, &found);
    return found ? -1 : 0;
  });
}

MXE7_EXPORT int16_t zr_SeekBin(const void* key, int16_t length) {
  return onCurrent<int16_t>("zr_SeekBin", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    if (key == nullptr || length < 0) return 0;
    // Raw key bytes: a double for numeric and date orders, else the bytes.
    VALUE value{};
    // A length of 8 is first taken as a double. Code 19 (the key length) then decides. For
    // example, with a key length of 8 the bytes are compared as a double, and with a key length of
    // 10 the same 8 bytes go through raw.
    if (length == 8) {
      value.type = MXE_VT_DOUBLE;
      std::memcpy(&value.data.d, key, 8);
      value.length = 8;
      // A character order takes the same 8 bytes as they are.
      int16_t keyLength = int16_t(d.dbfOrderInfo(a, 19, nullptr));
      if (keyLength != 8) {
        // Type 0 marks raw bytes. The pointer overwrites the double in the same union, and the
        // length stays 8.
        value.type = 0;
        value.data.ptr = const_cast<void*>(key);
      }
    } else {
      value.data.ptr = const_cast<void*>(key);
      value.length = uint16_t(length);
    }
    if (!d.dbfSeek(a, engine().task.softSeek, &value)) return 0;
    int found = 0;
    d.dbfFound(a, &found);
    return found ? -1 : 0;
  });
}

MXE7_EXPORT int16_t zr_SetScope(const char* low, const char* high) {
  return onCurrent<int16_t>("zr_SetScope", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    // Null and empty count alike. When both are empty the scope is cleared; when only one side is
    // empty, that side is passed as empty text.
    if ((low == nullptr || !*low) && (high == nullptr || !*high)) return d.dbfClearScope(a) ? -1 : 0;
    DBSCOPE scope{};
    scope.top.type = scope.bottom.type = MXE_VT_STRING;
    scope.top.data.ptr = const_cast<char*>(low ? low : "");
    scope.bottom.data.ptr = const_cast<char*>(high ? high : "");
    if (!d.dbfSetScope(a, &scope)) return 0;
    // After a scope is set, the area moves to the top. The move's result is ignored.
    d.dbfGoTop(a);
    return -1;
  });
}

MXE7_EXPORT const char* zr_GetScope(int16_t which) {
  return onCurrent<const char*>("zr_GetScope", "", [&](const DRIVERFUNCTABLE& d, WORKAREA* a) {
    // A value of 0 asks for the top scope with code 12; any other value asks for the bottom scope
    // with code 13.
    return engine().keepText(orderText(d, a, which == 0 ? 12 : 13, 0));
  });
}

MXE7_EXPORT double zr_OrderPosGet(void) {
  return onCurrent<double>("zr_OrderPosGet", 0.0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) {
    double p = 0;
    d.dbfOrderInfo(a, 6, &p);
    return p;
  });
}

MXE7_EXPORT int16_t zr_OrderPosSet(double position) {
  return onCurrent<int16_t>("zr_OrderPosSet", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    // Code 7 takes the address of the position, while code 6 above reads it back.
    return d.dbfOrderInfo(a, 7, &position) ? -1 : 0;
  });
}

MXE7_EXPORT int32_t zr_OrderRecNo(void) {
  return onCurrent<int32_t>("zr_OrderRecNo", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) {
    int32_t n = 0;
    d.dbfOrderInfo(a, 4, &n);
    return n;
  });
}

MXE7_EXPORT int16_t zr_KeyAdd(const char* tagName) {
  return onCurrent<int16_t>("zr_KeyAdd", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    // A value of 1 adds and 0 drops. Unlike zr_RYOKeyAdd, there is no check on the order's kind
    // and no key text is set on the area.
    return d.customKey(a, tagName, 1) != 0 ? -1 : 0;
  });
}

MXE7_EXPORT int16_t zr_KeyDrop(const char* tagName) {
  return onCurrent<int16_t>("zr_KeyDrop", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    return d.customKey(a, tagName, 0) != 0 ? -1 : 0;
  });
}

MXE7_EXPORT int16_t zr_IndexFlip(void) {
  return onCurrent<int16_t>("zr_IndexFlip", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    // Without a controlling order, nothing is flipped and 0 is returned. Otherwise code 18 runs,
    // and the function returns -1 whatever the driver reports.
    if (controllingNumber(d, a) == 0) return 0;
    d.dbfOrderInfo(a, 18, nullptr);
    return -1;
  });
}

MXE7_EXPORT const char* zr_IndexKeyField(void) {
  return onCurrent<const char*>("zr_IndexKeyField", "", [](const DRIVERFUNCTABLE& d, WORKAREA* a) {
    // Info code 10 is asked for the controlling order, passed as order 0.
    return engine().keepText(orderText(d, a, 10, 0));
  });
}
