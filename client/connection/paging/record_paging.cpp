// Fetching blocks of records and the paging requests.
#include <cstring>
#include <vector>

#include "frames/field_reader.h"
#include "frames/wire_fields.h"
#include "paging/table_paging.h"

namespace vantor {
namespace {

constexpr char kTraverseContext[] = "VantorConnection.TraverseTable";
constexpr char kTraverseMessage[] = "Make sure DatabaseName is set to a valid alias.";

// The fetch result digit: 0 ok, 1 beginning of file, 2 end of file, 3 error.
constexpr int32_t kFetchError = 3;
// Refuses any digit outside 0 to 3, so an unknown code never reaches a fetch list or a TGetResult.
uint8_t fetchResult(std::string_view digit) {
  const int32_t value = DecFieldToInt(digit);
  if (value < 0 || value > 3) throw EWireField("Unknown fetch result");
  return uint8_t(value);
}

}  // namespace

int32_t TVantorTablePaging::vn_MultiTraverseTable(int32_t& ReadCount, bool FirstCrack, bool LastCrack,
                                                  int32_t FEOFAction, vcl::TGetMode GetMode,
                                                  vcl::TGetMode LastGetMode, uint8_t* LMXERecordBuffer,
                                                  int32_t iRecSize, int32_t FetchCount, int32_t LastRecNo,
                                                  std::vector<FetchList>& FFetchRecs) {
  return asMove([&] {
    // Clears a refusal kept from an earlier move, so the LastRefusal check below sees only what
    // this request kept.
    forgetRefusal();
    // The client failure count is sampled before the request, so transportFailedSince can tell
    // whether this request added a failure.
    const uint32_t before = ClientFailures();
    const int32_t result = reported(kTraverseContext, kTraverseMessage, int32_t(0), [&] {
      // The request is Y or N for each crack flag, then the unpadded decimal EOF action and modes,
      // then two H8 fields. For example, a first crack only, action 0, modes 1 and 1, and 20
      // records from 0 give "YN011" + "00000014" + "00000000".
      const std::string request = BoolToYN(FirstCrack) + BoolToYN(LastCrack) + IntToDecField(FEOFAction) +
                                  IntToDecField(int(GetMode)) + IntToDecField(int(LastGetMode)) + H8(FetchCount) +
                                  H8(LastRecNo);
      vcl::TMemoryStream* answer = ClientStreamReceive("0626", request);
      // Every block answer holds its count: none is no block, never the end.
      if (answer == nullptr) throw EWireField("No block in the answer");
      // The record size is checked before any size is computed from it, because a negative value
      // cast to size_t would become huge.
      if (iRecSize < 0) throw EWireField("Negative record size");
      FieldReader r(answer->Bytes());
      const int32_t count = r.hex(8);
      // Each record takes 1 result digit, 8 hex digits of record number and 8 of ordinal, then the
      // image. With iRecSize 100, that is 117 bytes per record.
      const size_t recordLength = 17 + size_t(iRecSize);
      // The whole block is read and checked before any entry changes.
      if (count < 0 || size_t(count) > FFetchRecs.size() || r.remaining() < size_t(count) * recordLength)
        throw EWireField("Fetch answer does not match the fetch list");
      // The image is a view into the answer's bytes, so each Fetched is valid only while that
      // answer stream is unchanged.
      struct Fetched {
        uint8_t result;
        int32_t recNum, ordinal;
        std::string_view image;
      };
      std::vector<Fetched> fetched;
      for (int32_t i = 0; i < count; ++i) {
        // A missing buffer is refused here while nothing has been written yet, because all checks
        // come before the copy loop.
        if (FFetchRecs[size_t(i)].Data == nullptr && iRecSize > 0) throw EWireField("Fetch list entry without buffer");
        Fetched f;
        f.result = fetchResult(r.take(1));
        f.recNum = r.hex(8);
        f.ordinal = r.hex(8);
        f.image = r.take(size_t(iRecSize));
        fetched.push_back(f);
      }
      ReadCount = count;
      int32_t last = 0;
      for (size_t i = 0; i < fetched.size(); ++i) {
        FetchList& entry = FFetchRecs[i];
        if (iRecSize > 0) {
          // Each image is also copied to LMXERecordBuffer, so that buffer ends up holding the last
          // record fetched.
          std::memcpy(LMXERecordBuffer, fetched[i].image.data(), fetched[i].image.size());
          std::memcpy(entry.Data, fetched[i].image.data(), fetched[i].image.size());
        }
        entry.RecNum = fetched[i].recNum;
        entry.RecOrdinal = fetched[i].ordinal;
        entry.FetchResult = fetched[i].result;
        last = fetched[i].result;
      }
      // An error entry carries the server's report where a record's image
      // would be: the move its engine could not make.
      if (last == kFetchError) {
        // The last entry is the error entry. Its text ends at the first NUL and is trimmed, and a
        // default message is used when it is empty.
        const std::string_view image = fetched.back().image;
        const std::string text(TrimField(image.substr(0, image.find('\0'))));
        keepRefusal(!text.empty() ? text : "The server could not read on");
      }
      return last;
    });
    // A failed request (told through ClientError) is no block: the caller
    // must not take what it holds for the records.
    if (LastRefusal().empty()) transportFailedSince(before);
    return result;
  });
}

vcl::TGetResult TVantorTablePaging::vn_TraverseTable(bool FirstCrack, bool LastCrack, int32_t FEOFAction,
                                                     vcl::TGetMode GetMode, int32_t& RecNo, uint8_t* LSDERecordBuffer,
                                                     int32_t iRecSize, int32_t FetchCount) {
  // Unlike the block fetch, a missing answer here gives grOK and leaves RecNo and the buffer
  // untouched.
  return reported(kTraverseContext, kTraverseMessage, vcl::TGetResult::grOK, [&] {
    const std::string request = BoolToYN(FirstCrack) + BoolToYN(LastCrack) + IntToDecField(FEOFAction) +
                                IntToDecField(int(GetMode)) + H8(FetchCount);
    vcl::TMemoryStream* answer = ClientStreamReceive("0591", request);
    if (answer == nullptr) return vcl::TGetResult::grOK;
    if (iRecSize < 0) throw EWireField("Negative record size");
    FieldReader r(answer->Bytes());
    // The digit 0 to 3 becomes a TGetResult by its number.
    const auto result = vcl::TGetResult(fetchResult(r.take(1)));
    const int32_t recNo = r.hex(8);
    const std::string_view image = r.take(size_t(iRecSize));
    // The buffer and RecNo are written only after every field of the answer has been read.
    if (iRecSize > 0) std::memcpy(LSDERecordBuffer, image.data(), image.size());
    RecNo = recNo;
    return result;
  });
}

const char* TVantorTablePaging::vn_GetPage(int32_t Count) {
  return reported("GetPage", "", [&] { return xmit("0617", H4(Count)).data(); });
}

// Wraps ClientStreamReceive in reported, with the context "VantorConnection." plus the name and
// nullptr as the value on failure.
vcl::TMemoryStream* TVantorTablePaging::recordStream(const char* name, const char* code, const std::string& payload) {
  return reported(std::string("VantorConnection.") + name, "", static_cast<vcl::TMemoryStream*>(nullptr),
                  [&] { return ClientStreamReceive(code, payload); });
}

vcl::TMemoryStream* TVantorTablePaging::vn_GoRecord(int32_t lRecNum) { return recordStream("GoRecord", "0637", H8(lRecNum)); }
vcl::TMemoryStream* TVantorTablePaging::vn_GoGetRecord() { return recordStream("GoGetRecord", "0639", ""); }
vcl::TMemoryStream* TVantorTablePaging::vn_GoBofRecord() { return recordStream("GoBofRecord", "0632", ""); }
vcl::TMemoryStream* TVantorTablePaging::vn_GoEofRecord() { return recordStream("GoEofRecord", "0633", ""); }
vcl::TMemoryStream* TVantorTablePaging::vn_GoBottomRecord() { return recordStream("GoBottomRecord", "0634", ""); }
vcl::TMemoryStream* TVantorTablePaging::vn_GoTopRecord() { return recordStream("GoTopRecord", "0635", ""); }

// Callers fill FWriteStream with the payload before calling this. It is cleared once
// ClientStreamSendReceive returns, and the first 8 hex digits of the answer are the result.
int32_t TVantorTablePaging::streamNumber(const char* name, const char* code) {
  return reported(std::string("VantorConnection.") + name, "", int32_t(0), [&] {
    vcl::TMemoryStream* answer = ClientStreamSendReceive(code);
    FWriteStream.Clear();
    if (answer == nullptr) throw EWireField("No answer");
    return FieldReader(answer->Bytes()).hex(8);
  });
}

int32_t TVantorTablePaging::vn_GoSkip(int32_t lRecNum, int32_t OffSet) {
  // Cleared first, so the stream holds only this request's fields.
  FWriteStream.Clear();
  // Two H8 fields: record 5 with offset -1 gives "00000005FFFFFFFF".
  writeBytes(FWriteStream, H8(lRecNum) + H8(OffSet));
  return streamNumber("GoSkip", "0636");
}

int32_t TVantorTablePaging::vn_GoToRow(int32_t RowNo) {
  FWriteStream.Clear();
  writeBytes(FWriteStream, H8(RowNo));
  return streamNumber("GoToRow", "0644");
}

int32_t TVantorTablePaging::vn_GetRowNo() {
  FWriteStream.Clear();
  writeBytes(FWriteStream, "1");
  return streamNumber("GetRowNo", "0645");
}

}  // namespace vantor
