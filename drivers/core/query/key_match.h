// Whether an order's keys can stand for one operand of a query condition:
// the operand's code (a field, UPPER(LAST), DTOS(BORN) ...) is compared with
// the order's key code, so that an order on LAST + UPPER(FIRST) serves LAST
// through its leading bytes, and an order whose FOR condition is the operand
// serves it through the records it holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "area/table_area.h"

namespace mxe::driver {

// A run of whole instructions of a code block's postfix program.
struct CodeSpan {
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  size_t size() const { return size_t(end - begin); }
};

// The postfix program of a compiled block, without its end word.
CodeSpan programOf(const uint8_t* code);

struct KeyMatch {
  bool matched = false;
  bool byFor = false;  // the order's records are those for which the operand is true
  size_t width = 0;    // key bytes the operand's value takes, from the key's start
};

// How the optimiser may use orders, from the task's settings.
struct MatchRules {
  bool loose = false;     // a key that merely begins with the operand's field serves
  bool anyOrder = false;  // unique, custom and FOR orders serve by their key
};

// Whether `order` serves an operand of type `type` ('C', 'N', 'd', 'L')
// whose code is `operand`. Strict (anyOrder false): unique and custom orders
// only with the loose rule; a FOR order by its FOR condition. Any order: by
// the key code alone. A key that begins with the operand serves text
// comparisons through the operand's leading bytes when nothing but a text
// concatenation follows it and the operand's width is known.
KeyMatch matchOrder(const TableArea& table, const DbfOrder& order, CodeSpan operand, char type, bool anyOrder,
                    const MatchRules& rules);

// The bytes an operand's text value always takes (a character field, UPPER
// of one, DTOS, STR with a constant width, LEFT, SUBSTR and PAD with
// constant counts, and concatenations of these); 0 when it can vary.
size_t fixedWidth(const TableArea& table, CodeSpan operand);

}  // namespace mxe::driver
