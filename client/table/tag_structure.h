// The description of a table's orders that TagInfo hands out: one entry per
// tag (current order, order number, compound file, unique, descending, kept
// by hand, name, key and condition). The table owns the structure and fills
// it anew at each call; the texts are copies, valid while the structure is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

struct RTagInfo {
  bool bActive = false;
  int32_t iIndexOrder = 0;
  bool bHasParentIndex = false;
  bool bUnique = false;
  bool bDesc = false;
  bool bRYO = false;
  std::string cpTagName;
  std::string cpKeyExpr;
  std::string cpForExpr;
};

struct TTagStructure {
  int32_t _TagCount = 0;
  std::vector<RTagInfo> entries;
};

}  // namespace vantor
