// The client dataset's XML data packet: DATAPACKET with METADATA/FIELDS and
// PARAMS, ROWDATA with one ROW per record, each value an attribute named
// after its field. Reading applies a change log (rows with RowState and the
// CHANGE_LOG triples) so the caller gets the records as they stand now;
// writing gives the merged records without a log.
//
// The bytes are untrusted: no document type definition and so no entity of
// any kind is accepted, values are checked against their field types, and
// every refusal is an EDataPacket with the reason.
#pragma once

#include <string>
#include <string_view>

#include "exchange/data_packet.h"

namespace surva {

// Reads UTF-8, or cp1252 where the declaration names another encoding or
// where the bytes without a declaration are not UTF-8 (older files).
DataPacket readDataPacket(std::string_view bytes);

// UTF-8 with its declaration.
std::string writeDataPacket(const DataPacket& packet);

}  // namespace surva
