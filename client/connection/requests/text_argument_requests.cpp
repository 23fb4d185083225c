// Requests with one text argument, sent unpadded to the end of the payload.
#include <algorithm>
#include <cstring>

#include "frames/wire_fields.h"
#include "requests/engine_requests.h"

namespace vantor {

// The one-argument forms match the no-payload ones, with arg(Param) as the whole payload.
#define VN_YN(Name, Param, code)                                                                   \
  int16_t TVantorEngineRequests::vn_##Name(const char* Param) {                                    \
    return reported(#Name, int16_t(0), [&] { return truth(YNToBool(xmit(code, arg(Param)))); });  \
  }
#define VN_TEXT(Name, Param, code)                                                       \
  const char* TVantorEngineRequests::vn_##Name(const char* Param) {                      \
    return reported(#Name, "", [&] { return xmit(code, arg(Param)).data(); });          \
  }
#define VN_DEC(Name, type, Param, code)                                                              \
  type TVantorEngineRequests::vn_##Name(const char* Param) {                                         \
    return reported(#Name, type(0), [&] { return type(DecFieldToInt(xmit(code, arg(Param)))); });    \
  }
// The answer goes through TrimField before DecFieldToInt, and the cast then keeps only what fits
// the type.
#define VN_DEC_TRIMMED(Name, type, Param, code)                                                   \
  type TVantorEngineRequests::vn_##Name(const char* Param) {                                      \
    return reported(#Name, type(0),                                                               \
                    [&] { return type(DecFieldToInt(TrimField(xmit(code, arg(Param))))); });     \
  }
// FieldToFloat reads the answer as a double; 0.0 is the fallback given to reported.
#define VN_FLOAT(Name, Param, code)                                                     \
  double TVantorEngineRequests::vn_##Name(const char* Param) {                          \
    return reported(#Name, 0.0, [&] { return FieldToFloat(xmit(code, arg(Param))); });  \
  }

VN_DEC_TRIMMED(Query, int32_t, cpExpression, "0471")
VN_DEC(GetBlobLength, int32_t, cpFieldName, "0481")
VN_TEXT(GetByte, cpFieldName, "0482")
VN_TEXT(GetDateString, cpFieldName, "0484")
VN_FLOAT(GetDouble, cpFieldName, "0485")
VN_YN(GetLogical, cpFieldName, "0487")
VN_TEXT(GetString, cpFieldName, "0491")
VN_TEXT(GetTrimString, cpFieldName, "0492")
VN_TEXT(Descend, cpKeyString, "0513")
VN_DEC_TRIMMED(TagArea, int16_t, cpTagName, "0517")
VN_YN(EvalLogical, sExpression, "0543")
VN_FLOAT(EvalNumeric, sExpression, "0544")
VN_TEXT(EvalString, sExpression, "0545")
VN_DEC_TRIMMED(QueryTest, int16_t, cpExpression, "0570")
VN_DEC_TRIMMED(WorkArea, uint16_t, cpAlias, "0571")
VN_YN(RYOFilterRestore, cpFileName, "0600")
VN_YN(RYOKeyDrop, cpTagname, "0604")
VN_DEC(FieldDecimals, uint16_t, cpFieldName, "0611")
VN_DEC(FieldNum, uint16_t, cpFieldName, "0613")
VN_DEC(FieldOffset, uint16_t, cpFieldName, "0614")
VN_TEXT(FieldType, cpFieldName, "0615")
VN_DEC(FieldWidth, uint16_t, cpFieldName, "0616")

#undef VN_YN
#undef VN_TEXT
#undef VN_DEC
#undef VN_DEC_TRIMMED
#undef VN_FLOAT

int32_t TVantorEngineRequests::wholeNumberRead(const char* name, std::string_view code, const char* cpFieldName) {
  // The refusal is cleared first so that one from an earlier request is not read as this field's.
  forgetRefusal();
  return reported(name, int32_t(0), [&] {
    // The value; behind a 0, the refusal of a server that gives one: a
    // value the type cannot hold is refused, not cut ('N' is no digit).
    const std::string_view answer = xmit(code, arg(cpFieldName));
    // For an answer of "0" followed by an N and a refusal, the digits before the N parse to 0 and
    // the refusal is kept. A nonzero value before an N keeps none.
    const size_t refusal = answer.find('N');
    const int32_t value = DecFieldToInt(answer.substr(0, refusal));
    if (value == 0 && refusal != std::string_view::npos) keptRefusal(answer.substr(refusal));
    return value;
  });
}

int16_t TVantorEngineRequests::vn_GetInteger(const char* cpFieldName) {
  // wholeNumberRead gives an int32_t and the cast keeps its low 16 bits, so 70000 would come back
  // as 4464.
  return int16_t(wholeNumberRead("GetInteger", "0486", cpFieldName));
}

int32_t TVantorEngineRequests::vn_GetLong(const char* cpFieldName) {
  return wholeNumberRead("GetLong", "0488", cpFieldName);
}

int32_t TVantorEngineRequests::vn_GetDateJulian(const char* cpFieldName) {
  // The Julian date comes back as hexadecimal, not as decimal like the other numeric field reads.
  return reported("GetDateJulian", int32_t(0), [&] { return HexFieldToInt(xmit("0483", arg(cpFieldName))); });
}

int16_t TVantorEngineRequests::vn_KeyAdd(const char* cpTagname) {
  // TrimField runs on the argument here, not on the answer as in vn_TagDelete.
  return reported("KeyAdd", int16_t(0),
                  [&] { return truth(YNToBool(xmit("0496", TrimField(arg(cpTagname))))); });
}

int16_t TVantorEngineRequests::vn_KeyDrop(const char* cpTagname) {
  return reported("VantorConnection.KeyDrop", "Error in KeyDrop", int16_t(0),
                  [&] { return truth(YNToBool(xmit("0497", TrimField(arg(cpTagname))))); });
}

int16_t TVantorEngineRequests::vn_Seek(const char* cpKeyValue) {
  // asMove wraps the seek. silent gives 0 for a failed request, and move keeps any refusal found
  // in the answer.
  return asMove([&] {
    const uint32_t before = ClientFailures();
    // The result is found only when the answer starts with 'Y'; the empty answer of a failed move
    // gives 0.
    const int16_t found = silent(int16_t(0), [&] { return truth(move("0503", arg(cpKeyValue)).starts_with('Y')); });
    // Silent, but a seek the transport failed is no "not found".
    if (LastRefusal().empty()) transportFailedSince(before);
    // Any kept reason, whether move's refusal or the transport reason stored just above, makes the
    // result 0 even after a 'Y'. The counter is compared only when no refusal was kept, so a
    // refusal's text is not replaced.
    return LastRefusal().empty() ? found : int16_t(0);
  });
}

int16_t TVantorEngineRequests::vn_Empty(const char* sFieldName) {
  return silent(int16_t(0), [&] { return truth(YNToBool(xmit("0540", arg(sFieldName)))); });
}

int16_t TVantorEngineRequests::vn_EvalTest(const char* sExpression) {
  // The expression is trimmed before sending, and the answer is read as a decimal number, not as a
  // yes/no.
  return reported("EvalTest", int16_t(0),
                  [&] { return int16_t(DecFieldToInt(xmit("0546", TrimField(arg(sExpression))))); });
}

void TVantorEngineRequests::vn_SetPassword(const char* cpEncodeKey) {
  // xmitNoWait sends without awaiting an answer, as SetFilter does; SetFields waits for its answer
  // and discards it.
  reportedVoid("SetPassword", [&] { xmitNoWait("0566", arg(cpEncodeKey)); });
}

void TVantorEngineRequests::vn_SetFields(const char* FFields) {
  reportedVoid("SetFields", [&] { xmit("0583", arg(FFields)); });
}

void TVantorEngineRequests::vn_SetFilter(const char* cpExpression) {
  reportedVoid("SetFilter", [&] { xmitNoWait("0592", arg(cpExpression)); });
}

int32_t TVantorEngineRequests::vn_TagDelete(const char* cpTagname) {
  // Unlike the VN_YN wrappers, the answer is trimmed before YNToBool, and the flag is widened to
  // int32_t.
  return reported("TagDelete", int32_t(0),
                  [&] { return int32_t(truth(YNToBool(TrimField(xmit("0631", arg(cpTagname)))))); });
}

int32_t TVantorEngineRequests::vn_QueryRowCount(const char* cpExpression, int32_t& RowCount) {
  // RowCount is set before the request so it stays 0 whenever the lambda fails before assigning
  // it.
  RowCount = 0;
  return reported("QueryRowCount", int32_t(0), [&] {
    const std::string_view answer = TrimField(xmit("0646", arg(cpExpression)));
    // The first 8 hex characters are the result and the next 8 are the row count, so
    // "0000000100000014" gives 1 and RowCount 20. The min keeps substr's start within a shorter
    // answer, where substr would otherwise throw.
    const int32_t result = HexFieldToInt(answer.substr(0, 8));
    RowCount = HexFieldToInt(answer.substr(std::min<size_t>(8, answer.size()), 8));
    return result;
  });
}

int32_t TVantorEngineRequests::vn_GetBlob(const char* cpFieldName, void* vpVar, int32_t capacity) {
  return reported("GetBlob", int32_t(0), [&] {
    vcl::TMemoryStream* answer = ClientStreamReceive("0480", arg(cpFieldName));
    if (answer == nullptr) return int32_t(0);
    // At most capacity bytes are copied into vpVar and the number copied is returned, as
    // vn_DBRlockList does.
    const int64_t n = std::min<int64_t>(answer->Size(), std::max(capacity, 0));
    if (n > 0) std::memcpy(vpVar, answer->Memory(), size_t(n));
    return int32_t(n);
  });
}

}  // namespace vantor
