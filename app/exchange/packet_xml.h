// The client dataset's XML data packet: DATAPACKET with METADATA/FIELDS and
// PARAMS, ROWDATA with one ROW per record, each value an attribute named
// after its field. Reading applies a change log (rows with RowState and the
// CHANGE_LOG triples) so the caller gets the records as they stand now;
// writing gives the merged records without a log.
//
// The bytes are untrusted: no document type definition and so no entity of
// any kind is accepted, values are checked against their field types, and
// every refusal is an EDataPacket with the reason. Reading takes time and
// memory in proportion to the text. A field's name is its values' attribute
// name in every row: a name that could not be written as one, or would not
// read back the same, is refused by both directions, so whatever is written
// reads back as it was.
#pragma once

#include <string>
#include <string_view>

#include "exchange/data_packet.h"

namespace surva {

// Reads UTF-8, or cp1252 where the declaration names another encoding or
// where the bytes without a declaration are not UTF-8 (older files); a
// document declared as UTF-8 must be UTF-8.
DataPacket readDataPacket(std::string_view bytes);

// UTF-8 with its declaration. Throws EDataPacket for a field name that
// cannot be a row's attribute name, and for a value (or field type) holding
// a control character other than tab, line feed and carriage return, which
// no XML file can carry.
std::string writeDataPacket(const DataPacket& packet);

}  // namespace surva
