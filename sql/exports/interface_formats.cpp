/*
 * Reads the parameter stream a caller writes, and gives the sizes and hexadecimal texts that the
 * record buffer uses. ParseParamStream walks fixed 32-byte headers, each followed by its data, and
 * merges entries that share a name. hexField and trimmedName decode a header's parts. HexText
 * writes the hexadecimal counts, and SlotSize gives the bytes each type letter takes, which the
 * exports use both to size a record and to fill it.
 */
#include "interface_formats.h"

#include <cstring>

#include "os/code_page.h"
#include "vcl/bcd.h"

namespace mxesql {
namespace {

// The header's 32 bytes are 8 hex digits of data length, 2 of type, 2 of kind and 20 of
// blank-padded name: "00000004" "03" "01" then "ID" padded gives 4 data bytes of an input
// parameter ID of type 3.
constexpr size_t kHeaderLength = 32;  // length, type, kind, name

// A hex field of the stream; a field that is not valid hex counts as 0.
uint32_t hexField(const char* p, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    const char c = p[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    // One stray byte voids the whole field, so a blank-padded header field reads as 0.
    if (digit < 0) return 0;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

std::string trimmedName(const char* p, size_t width) {
  size_t begin = 0, end = width;
  while (begin < end && static_cast<unsigned char>(p[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(p[end - 1]) <= ' ') --end;
  return std::string(p + begin, end - begin);
}

}  // namespace

std::vector<StreamParam> ParseParamStream(const char* buffer, int32_t length) {
  std::vector<StreamParam> params;
  if (buffer == nullptr || length <= 0) return params;
  const size_t total = static_cast<size_t>(length);
  size_t offset = 0;
  while (offset < total) {
    // An entry cut short takes whatever bytes remain.
    char header[kHeaderLength];
    // The blanks make any header field the input did not reach read as 0, and its name read as
    // empty.
    std::memset(header, ' ', sizeof header);
    const size_t headerBytes = std::min(kHeaderLength, total - offset);
    std::memcpy(header, buffer + offset, headerBytes);
    const uint32_t dataLength = hexField(header, 8);
    const uint8_t type = static_cast<uint8_t>(hexField(header + 8, 2));
    const uint8_t kind = static_cast<uint8_t>(hexField(header + 10, 2));
    const std::string name = trimmedName(header + 12, 20);
    offset += headerBytes;
    const size_t available = total - offset;
    const size_t take = std::min<size_t>(dataLength, available);
    std::string data(buffer + offset, take);
    offset += take;

    StreamParam* param = nullptr;
    for (StreamParam& p : params)
      if (os::equalsIgnoringCase(p.Name, name)) param = &p;
    if (param == nullptr) {
      params.push_back(StreamParam{name, type, kind, true, {}});
      param = &params.back();
    }
    if (param->Kind != 1) continue;  // only input parameters get a value
    param->DataType = type;
    // A zero length marks the parameter null and clears any data an earlier entry of that name
    // gave it.
    if (dataLength == 0) {
      param->IsNull = true;
      param->Data.clear();
    } else {
      param->IsNull = false;
      param->Data = std::move(data);
    }
  }
  return params;
}

std::string HexText(uint32_t value, int width) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(text.size()) < width) text.insert(text.begin(), '0');
  return text;
}

int32_t SlotSize(char letter, int32_t size) {
  switch (letter) {
    case 'C':
    // Text takes one byte more than its size, for the zero byte the record writer puts after it.
    case 'V': return size + 1;
    case 'D':
    case 'I': return 4;
    case 'E':
    case 'F':
    case 'N':
    case 'T':
    case 'U': return 8;
    case 'G': return 39;
    case 'L': return 2;
    case 'Y': return static_cast<int32_t>(vcl::kBcdSize);
    // An unknown letter takes no bytes, which leaves only its flag byte in a record.
    default: return 0;
  }
}

}  // namespace mxesql
