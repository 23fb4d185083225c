/*
 * Turns a server procedure call into its request bytes and reads the server's reply bytes back
 * into a parameter list. WriteParamBlock only appends fixed-width fields, one record per parameter
 * after the two names. ReadReplyBlock walks the reply with a field reader and checks each record's
 * claimed size against the bytes still left. Any read failure clears the partly filled list and
 * becomes EVantorServerDLL.
 */
#include "server_dll/dll_param_block.h"

#include "base/text.h"
#include "frames/field_reader.h"
#include "frames/wire_fields.h"

namespace flatapi {
namespace {

constexpr size_t kNameWidth = 255;
constexpr size_t kParamNameWidth = 20;
constexpr size_t kResultCodeDigits = 4;
// 8 size digits, 2 type digits, 2 direction digits and the 20-character name make 32 bytes in
// front of every value.
constexpr size_t kRecordHeaderSize = 8 + 2 + 2 + kParamNameWidth;

// `text` cut to `width` characters and padded with blanks to it.
std::string fixedWidth(std::string_view text, size_t width) {
  // Longer text is cut first, so "ABCDEFG" at width 5 gives "ABCDE", while "AB" gives "AB" and
  // three blanks.
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

}  // namespace

std::string WriteParamBlock(const std::string& databaseName, const std::string& procName, const TParams& params) {
  std::string block = fixedWidth(databaseName, kNameWidth) + fixedWidth(procName, kNameWidth);
  for (int i = 0; i < params.Count(); ++i) {
    const TParam& param = params[i];
    const std::string value = param.NativeData();
    block += vantor::H8(int64_t(value.size()));
    // Only the low 7 bits of the type and the direction are written, and the reader masks the same
    // way.
    block += vantor::IntToHexField(uint8_t(param.DataType) & 0x7F, 2);
    block += vantor::IntToHexField(uint8_t(param.ParamType) & 0x7F, 2);
    block += fixedWidth(param.Name, kParamNameWidth);
    block += value;
  }
  return block;
}

DllReply ReadReplyBlock(std::string_view reply, TParams& params) {
  params.Clear();
  DllReply result;
  if (reply.empty()) return result;
  vantor::FieldReader reader(reply);
  try {
    result.resultCode = reader.hex(kResultCodeDigits);
    result.message = std::string(reader.take(kNameWidth));
    while (reader.remaining() > 0) {
      // Checked before the header is read, so a trailing fragment shorter than 32 bytes is
      // reported as damage.
      if (reader.remaining() < kRecordHeaderSize) throw vantor::EWireField("a parameter record is cut short");
      const int32_t size = reader.hex(8);
      const int32_t dataType = reader.hex(2);
      const int32_t direction = reader.hex(2);
      const std::string name = trimBlanks(reader.take(kParamNameWidth));
      // The size comes from the server: it must lie within the reply.
      if (size < 0 || size_t(size) > reader.remaining()) {
        throw vantor::EWireField("the parameter " + name + " claims " + std::to_string(size) + " bytes, " +
                                 std::to_string(reader.remaining()) + " remain");
      }
      TParam& param = params.CreateParam(TParamDataType(dataType & 0x7F), name, TParamType(direction & 0x7F));
      if (size > 0) param.SetNativeData(reader.take(size_t(size)));
    }
  } catch (const std::exception& e) {
    // Records read before the damage are dropped, so the caller never sees a half-filled list.
    params.Clear();
    throw EVantorServerDLL(std::string("The server's reply to a procedure call is damaged: ") + e.what());
  }
  return result;
}

}  // namespace flatapi
