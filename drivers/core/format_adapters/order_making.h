// The steps of making an order that do not depend on the index format:
// compiling and probing its expressions, and giving a new order its place
// in the area. Also the reports and settings every bag operation shares.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "area/dbf_order.h"
#include "area/table_area.h"
#include "core/index/index_error.h"
#include "mxe_driver.h"
#include "orders/key_collection.h"

namespace mxe::driver {

// Reports an index failure with its detail (without one, its number alone).
void reportIndexError(const index::IndexError& e);

// The pad byte of a key type: 0 for numbers and dates, blank otherwise.
uint8_t keyFillFor(uint16_t keyType);

// The table an order creation works on; null when there is none, no request
// or no key expression (6800 reported), or when the area's password does not
// decode the table (850 reported).
TableArea* creationTableOf(WORKAREA* area, const DBORDERCREATEINFO* info);

// The table of an order-list rebuild; null when there is none, when it is
// shared (750 reported): the rebuild writes every index file anew, or when
// the area's password does not decode the table (850 reported).
TableArea* rebuildTableOf(WORKAREA* area);

// Compiles the key and FOR expressions of an order read from its tag's
// header (its keyText and forText); false after reporting 6800 with the
// order's name.
bool compileOrderExpressions(WORKAREA* area, DbfOrder& order);

// Gives an order read from its tag's header the key type of its probed key
// expression and the key length the header stores. Numbers, dates and
// logical values have keys of one length only (`probedLength`): a header that
// says otherwise would have keys encoded past the order's key buffers, and
// is refused (false after reporting 800 with the bag and the tag).
bool takeStoredKeyShape(DbfOrder& order, const KeyProbe& probe, uint16_t storedLength, uint16_t probedLength);

// The order a creation asks for, compiled and probed before any file is
// touched: its expressions, key type, length and pad byte, key text in
// capitals outside its quoted texts, unique and descending flags and its
// bag's path. Null after reporting 6800 (an expression that does not
// compile), 6500 (a key or FOR text of more than 255 characters, which no
// index file keeps whole) or 5050 (a key of length 0). `keyLengthOf` is the format's rule for the length of a probed key.
std::unique_ptr<DbfOrder> compileNewOrder(WORKAREA* area, TableArea& table, const DBORDERCREATEINFO& info,
                                          const std::string& bagPath, uint16_t (*keyLengthOf)(const KeyProbe&));

// Where a bag name points: the table's folder when it names none. An
// existing file whose name differs only in the letter case of its extension
// is the one meant.
std::string bagPathIn(const TableArea& table, const std::string& name);

// Puts a new order at `slot` (0: at the end; `intoGap`: into the empty slot
// its replaced order left), marks a structural one's production index open
// (placing it sets the table header's flag), makes it the controlling order, answers the
// creation with its slot and goes to the first record. Returns 1; 0 when
// the first record could not be reached (reported), the order placed all the same.
int16_t placeCreatedOrder(WORKAREA* area, TableArea& table, std::unique_ptr<DbfOrder> order, uint16_t slot,
                          bool intoGap, DBORDERCREATEINFO& info);

}  // namespace mxe::driver
