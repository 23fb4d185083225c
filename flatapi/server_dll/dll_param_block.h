// The bytes a server procedure call travels as. The request block holds the
// database and procedure names (255 characters each, blank-padded) and one
// record per parameter; the reply block holds a result code (4 hexadecimal
// digits), a 255-byte message and one record per parameter.
//
// A parameter record is the same in both directions: its data size n (8
// hexadecimal digits), data type and direction (2 each, the platform's
// numbers), its name (20 characters, blank-padded) and then n value bytes.
// A record without a value has n = 0 and keeps its type, direction and name.
// A reply is read only as far as it goes: a record whose size runs past the
// end of the reply is damage, never a read beyond it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "params/params.h"

namespace flatapi {

class EVantorServerDLL : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The request block for a call of `procName` in `databaseName`.
std::string WriteParamBlock(const std::string& databaseName, const std::string& procName, const TParams& params);

struct DllReply {
  int32_t resultCode = 0;
  std::string message;  // the 255 bytes as they came
};

// Reads a reply into `params` (cleared first). An empty reply is none: it
// leaves `params` empty and yields a result code 0 and no message. Throws
// EVantorServerDLL when the reply is damaged.
DllReply ReadReplyBlock(std::string_view reply, TParams& params);

}  // namespace flatapi
