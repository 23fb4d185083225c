// One open order of a work area as the core and the index format share it:
// what the key is (type, length, direction, expressions), where the order
// stands (current record and key), its scope, and the format's own state.
// The format creates and frees orders; the core reads and positions them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mxe_driver.h"

namespace mxe::driver {

inline constexpr uint16_t kKeyNumeric = 8;
inline constexpr uint16_t kKeyDate = 32;
inline constexpr uint16_t kKeyLogical = 128;
inline constexpr uint16_t kKeyCharacter = 1024;

inline constexpr uint16_t kOrderCustomKeyText = 0x200;  // keys supplied by the program
inline constexpr uint16_t kOrderCustom = 0x400;         // keys only on request

// What a format keeps per order beside the shared fields.
class OrderFormatState {
 public:
  virtual ~OrderFormatState() = default;
};

struct DbfOrder {
  DbfOrder() = default;
  DbfOrder(const DbfOrder&) = delete;
  DbfOrder& operator=(const DbfOrder&) = delete;
  ~DbfOrder();  // frees the compiled expressions

  uint16_t flags = 0;
  uint16_t keyType = kKeyCharacter;
  uint16_t keyLength = 0;
  bool unique = false;
  bool descending = false;
  bool structural = false;  // belongs to the table's production index
  std::string name;         // upper case, at most 12 characters
  int32_t currentRecord = 0;  // record of the key the order stands on, 0 none
  std::vector<uint8_t> currentKey;
  uint8_t fillByte = ' ';
  uint8_t* keyCode = nullptr;  // compiled key expression
  uint8_t* forCode = nullptr;  // compiled FOR condition, null when none
  std::string keyText;
  std::string forText;
  std::string bagPath;     // the index file's full path
  int32_t keyNumber = 0;   // cached ordinal of the current key, 0 not counted
  // The index file, as its lock last read it, marks another user's write
  // under way: its record may stand under a key it no longer (or not yet)
  // has (keyStaleUnderOthersWrite).
  bool othersWriting = false;
  int32_t keyBalance = 0;  // keys this area added minus keys it deleted
  uint16_t orderNumber = 0;
  // The scope: the top bound is the first key in the order's direction (on
  // a descending order the bounds are swapped when both exist). Each bound
  // is a possibly partial key that compares over its own length; an empty
  // top bound limits nothing. No top bound: no scope.
  struct ScopeBound {
    std::vector<uint8_t> key;
    std::string text;
  };
  std::optional<ScopeBound> topScope, bottomScope;
  std::unique_ptr<OrderFormatState> state;
  // Index of the field a key expression consists of alone (read straight
  // from the record by builds), -1 none, -2 not looked up yet.
  int directField = -2;
  // The records of a small query in this order's key order, so that moves
  // through the order step from one to the next instead of walking every
  // key between them. Empty: none. Forgotten whenever positions are.
  std::vector<int32_t> keyListCache;

  bool custom() const { return (flags & (kOrderCustom | kOrderCustomKeyText)) != 0; }
  bool hasScope() const { return topScope.has_value(); }
};

// Forgets what the orders cached about where records stand in them (the
// key-list cache of a query); every change of a record, the query, the
// filter or the scope calls it.
void idxResetPositions(WORKAREA* area);

}  // namespace mxe::driver
