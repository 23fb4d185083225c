// Requests without payload.
#include "frames/wire_fields.h"
#include "requests/engine_requests.h"

namespace vantor {

// Each VN_ macro below defines one wrapper that sends its code with an empty payload. This one
// discards the answer and leaves any failure to reportedVoid under the stringized name.
#define VN_IGNORED(Name, code) \
  void TVantorEngineRequests::vn_##Name() { reportedVoid(#Name, [&] { xmit(code, ""); }); }
// A move: its answer is not used, but a refusal in it or a failed request is kept.
#define VN_MOVE(Name, code) \
  void TVantorEngineRequests::vn_##Name() {                                    \
    asMove([&] { reportedVoid(#Name, [&] { move(code, ""); }); });              \
  }
// A step that writes or maintains the table: done, or refused with a report.
#define VN_STEP(Name, code)                                                                  \
  int16_t TVantorEngineRequests::vn_##Name() {                                               \
    forgetRefusal();                                                                    \
    return reported(#Name, int16_t(0), [&] { return step(code, ""); });                     \
  }
// YNToBool turns the answer into a flag and truth turns that into the int16_t result. The
// int16_t(0) handed to reported is the fallback value for a failed request.
#define VN_YN(Name, code)                                                                       \
  int16_t TVantorEngineRequests::vn_##Name() {                                                 \
    return reported(#Name, int16_t(0), [&] { return truth(YNToBool(xmit(code, ""))); });      \
  }
// The pointer returned is data() of the answer view itself; nothing is copied into storage this
// wrapper owns.
#define VN_TEXT(Name, code) \
  const char* TVantorEngineRequests::vn_##Name() { return reported(#Name, "", [&] { return xmit(code, "").data(); }); }
// The cast to type keeps only what fits: for a uint16_t result, an answer of 70000 becomes 4464.
#define VN_DEC(Name, type, code)                                                                   \
  type TVantorEngineRequests::vn_##Name() {                                                        \
    return reported(#Name, type(0), [&] { return type(DecFieldToInt(xmit(code, ""))); });          \
  }
// This is the same as VN_DEC, except that the answer passes through TrimField before
// DecFieldToInt.
#define VN_DEC_TRIMMED(Name, type, code)                                                             \
  type TVantorEngineRequests::vn_##Name() {                                                          \
    return reported(#Name, type(0), [&] { return type(DecFieldToInt(TrimField(xmit(code, "")))); }); \
  }
// The answer is read as hexadecimal, and HexFieldToInt's int32_t is returned without a cast.
#define VN_HEX(Name, code)                                                                  \
  int32_t TVantorEngineRequests::vn_##Name() {                                             \
    return reported(#Name, int32_t(0), [&] { return HexFieldToInt(xmit(code, "")); });     \
  }

VN_DEC_TRIMMED(RecCount, int32_t, "0470")
VN_HEX(Append, "0472")
VN_YN(Bof, "0476")
VN_STEP(Delete, "0477")
VN_YN(Deleted, "0478")
VN_MOVE(GoBottom, "0494")
VN_MOVE(GoTop, "0495")
VN_DEC(RecNo, int32_t, "0500")
VN_STEP(Commit, "0511")
VN_DEC_TRIMMED(RecSize, int32_t, "0514")
VN_DEC(Count, int32_t, "0516")
VN_DEC(QueryRecCount, int32_t, "0519")
VN_DEC(OrderRecNo, int32_t, "0520")
VN_STEP(Pack, "0521")
VN_STEP(Zap, "0522")
VN_IGNORED(Close, "0523")
VN_DEC_TRIMMED(IndexOrd, int16_t, "0526")
VN_DEC(IndexCount, int32_t, "0527")
VN_TEXT(BaseName, "0532")
VN_YN(DbfDecrypt, "0537")
VN_YN(DbfEncrypt, "0538")
VN_TEXT(DBFilter, "0539")
VN_STEP(Reindex, "0542")
VN_YN(Found, "0548")
VN_IGNORED(IndexClose, "0551")
VN_DEC_TRIMMED(IndexType, int16_t, "0553")
VN_TEXT(IndexKey, "0554")
VN_TEXT(IndexKeyField, "0555")
VN_YN(CreateExec, "0559")
VN_IGNORED(CloseAll, "0565")
VN_STEP(Recall, "0569")
VN_TEXT(KeyData, "0579")
VN_TEXT(GetFields, "0582")
VN_DEC_TRIMMED(RYOFilterCopy, int16_t, "0596")
VN_DEC_TRIMMED(RYOFilterCreate, int16_t, "0597")
VN_DEC(FieldCount, uint16_t, "0610")
VN_TEXT(Version, "0618")
VN_IGNORED(SetSystemCollation, "0640")
VN_IGNORED(SetMachineCollation, "0641")
VN_IGNORED(AddDudenCollation, "0642")
VN_IGNORED(AddOlmarCollation, "0643")
VN_YN(tps_BeginTransaction, "0700")
VN_YN(tps_Commit, "0701")
VN_YN(tps_RollBack, "0702")

#undef VN_IGNORED
#undef VN_MOVE
#undef VN_STEP
#undef VN_YN
#undef VN_TEXT
#undef VN_DEC
#undef VN_DEC_TRIMMED
#undef VN_HEX

// The requests whose reports differ from the usual pattern.

int32_t TVantorEngineRequests::vn_AppendBlank() {
  // The refusal is cleared before the request so that LastRefusal tells only this append's
  // refusal, not one left by an earlier request.
  forgetRefusal();
  return reported("AppendBlank", int32_t(0), [&] {
    // The new record's number; behind a 0, the refusal of a server that
    // gives one ('N' is no hexadecimal digit).
    const uint32_t before = ClientFailures();
    const std::string_view answer = xmit("0473", "");
    if (transportFailedSince(before)) return int32_t(0);
    // For an answer of "00000000" followed by an N and a refusal, find gives 8, the hex part
    // parses to 0 and the rest from the N is kept as the refusal. A nonzero number before an N
    // keeps no refusal.
    const size_t refusal = answer.find('N');
    const int32_t appended = HexFieldToInt(answer.substr(0, refusal));
    if (appended == 0 && refusal != std::string_view::npos) keptRefusal(answer.substr(refusal));
    return appended;
  });
}

// Eof, Flock and IndexFlip go through silent rather than reported, with 0 as the value handed to
// it for a failed request.
int16_t TVantorEngineRequests::vn_Eof() {
  return silent(int16_t(0), [&] { return truth(YNToBool(xmit("0479", ""))); });
}

int16_t TVantorEngineRequests::vn_Flock() {
  return silent(int16_t(0), [&] { return truth(YNToBool(xmit("0547", ""))); });
}

int16_t TVantorEngineRequests::vn_IndexFlip() {
  return silent(int16_t(0), [&] { return truth(YNToBool(xmit("0568", ""))); });
}

// The cast gives silent a const char* fallback, so the lambda's data() pointer and the empty
// literal share one type.
const char* TVantorEngineRequests::vn_IndexCondition() {
  return silent(static_cast<const char*>(""), [&] { return xmit("0552", "").data(); });
}

double TVantorEngineRequests::vn_OrderPosGet() {
  return reported("OrderPosGet", 0.0, [&] { return FieldToFloat(xmit("0524", "")); });
}

// The four-argument reported names the error source and the message itself, instead of using the
// request name.
int32_t TVantorEngineRequests::vn_IndexDescending() {
  return reported("VantorConnection.IndexDescending", "Error in IndexDescending", int32_t(0),
                  [&] { return DecFieldToInt(TrimField(xmit("0528", ""))); });
}

const char* TVantorEngineRequests::vn_BaseDate() {
  return reported("BaseDate", "BaseDate", static_cast<const char*>(""), [&] { return xmit("0531", "").data(); });
}

// The lambda returns 0 only to fit reported's value-returning form; CloseIndexes drops it.
void TVantorEngineRequests::vn_CloseIndexes() {
  reported("CloseIndexes", "CloseIndexes", 0, [&] {
    xmit("0533", "");
    return 0;
  });
}

uint16_t TVantorEngineRequests::vn_LockCount() {
  return reported("LockCount", uint16_t(0), [&] {
    // The count travels as digits without a bound; one beyond the result's
    // 16 bits would come back as another, smaller count.
    const int32_t count = DecFieldToInt(TrimField(xmit("0589", "")));
    // The throw happens inside reported, so a count of 70000 or -1 fails the request instead of
    // coming back as 4464 or 65535.
    if (count < 0 || count > UINT16_MAX) throw EWireField("Lock count out of range: " + std::to_string(count));
    return uint16_t(count);
  });
}

// Unlike IndexDescending, the OpenMode answer is parsed without TrimField before the int16_t cast.
int16_t TVantorEngineRequests::vn_OpenMode() {
  return reported("VantorConnection.OpenMode", "OpenMode ", int16_t(0),
                  [&] { return int16_t(DecFieldToInt(xmit("0625", ""))); });
}

}  // namespace vantor
