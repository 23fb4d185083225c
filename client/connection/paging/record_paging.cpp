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

TGetResult getResult(std::string_view digit) {
  const int32_t value = DecFieldToInt(digit);
  if (value < grOK || value > grError) throw EWireField("Unknown fetch result");
  return TGetResult(value);
}

}  // namespace

TGetResult TVantorTablePaging::vn_MultiTraverseTable(int32_t& ReadCount, int16_t FirstCrack, int16_t LastCrack,
                                                     int32_t FEOFAction, TGetMode GetMode, TGetMode LastGetMode,
                                                     uint8_t* LSDERecordBuffer, int32_t iRecSize,
                                                     int32_t FetchCount, int32_t LastRecNo,
                                                     std::vector<FetchList*>& FFetchRecs) {
  return reported(kTraverseContext, kTraverseMessage, grOK, [&] {
    const std::string request = BoolToYN(FirstCrack != 0) + BoolToYN(LastCrack != 0) +
                                IntToDecField(FEOFAction) + IntToDecField(GetMode) +
                                IntToDecField(LastGetMode) + H8(FetchCount) + H8(LastRecNo);
    MemoryStream* answer = ClientStreamReceive("0626", request);
    if (answer == nullptr) return grOK;
    if (iRecSize < 0) throw EWireField("Negative record size");
    FieldReader r(answer->Bytes());
    const int32_t count = r.hex(8);
    const size_t recordLength = 17 + size_t(iRecSize);
    // The whole block is checked before any entry changes.
    if (count < 0 || size_t(count) > FFetchRecs.size() || r.remaining() < size_t(count) * recordLength)
      throw EWireField("Fetch answer does not match the fetch list");
    struct Fetched {
      TGetResult result;
      int32_t recNum, ordinal;
      std::string_view image;
    };
    std::vector<Fetched> fetched;
    for (int32_t i = 0; i < count; ++i) {
      const FetchList* entry = FFetchRecs[size_t(i)];
      if (entry == nullptr || (entry->Data == nullptr && iRecSize > 0))
        throw EWireField("Fetch list entry without buffer");
      Fetched f;
      f.result = getResult(r.take(1));
      f.recNum = r.hex(8);
      f.ordinal = r.hex(8);
      f.image = r.take(size_t(iRecSize));
      fetched.push_back(f);
    }
    ReadCount = count;
    TGetResult last = grOK;
    for (size_t i = 0; i < fetched.size(); ++i) {
      FetchList* entry = FFetchRecs[i];
      if (iRecSize > 0) {
        std::memcpy(LSDERecordBuffer, fetched[i].image.data(), fetched[i].image.size());
        std::memcpy(entry->Data, fetched[i].image.data(), fetched[i].image.size());
      }
      entry->RecNum = fetched[i].recNum;
      entry->RecOrdinal = fetched[i].ordinal;
      entry->GetResult = last = fetched[i].result;
    }
    return last;
  });
}

TGetResult TVantorTablePaging::vn_TraverseTable(int16_t FirstCrack, int16_t LastCrack, int32_t FEOFAction,
                                                TGetMode GetMode, int32_t& RecNo, uint8_t* LSDERecordBuffer,
                                                int32_t iRecSize, int32_t FetchCount) {
  return reported(kTraverseContext, kTraverseMessage, grOK, [&] {
    const std::string request = BoolToYN(FirstCrack != 0) + BoolToYN(LastCrack != 0) +
                                IntToDecField(FEOFAction) + IntToDecField(GetMode) + H8(FetchCount);
    MemoryStream* answer = ClientStreamReceive("0591", request);
    if (answer == nullptr) return grOK;
    if (iRecSize < 0) throw EWireField("Negative record size");
    FieldReader r(answer->Bytes());
    const TGetResult result = getResult(r.take(1));
    const int32_t recNo = r.hex(8);
    const std::string_view image = r.take(size_t(iRecSize));
    if (iRecSize > 0) std::memcpy(LSDERecordBuffer, image.data(), image.size());
    RecNo = recNo;
    return result;
  });
}

const char* TVantorTablePaging::vn_GetPage(int32_t Count) {
  return reported("GetPage", "", [&] { return xmit("0617", H4(Count)).data(); });
}

MemoryStream* TVantorTablePaging::recordStream(const char* name, const char* code, const std::string& payload) {
  return reported(std::string("VantorConnection.") + name, "", static_cast<MemoryStream*>(nullptr),
                  [&] { return ClientStreamReceive(code, payload); });
}

MemoryStream* TVantorTablePaging::vn_GoRecord(int32_t lRecNum) { return recordStream("GoRecord", "0637", H8(lRecNum)); }
MemoryStream* TVantorTablePaging::vn_GoGetRecord() { return recordStream("GoGetRecord", "0639", ""); }
MemoryStream* TVantorTablePaging::vn_GoBofRecord() { return recordStream("GoBofRecord", "0632", ""); }
MemoryStream* TVantorTablePaging::vn_GoEofRecord() { return recordStream("GoEofRecord", "0633", ""); }
MemoryStream* TVantorTablePaging::vn_GoBottomRecord() { return recordStream("GoBottomRecord", "0634", ""); }
MemoryStream* TVantorTablePaging::vn_GoTopRecord() { return recordStream("GoTopRecord", "0635", ""); }

int32_t TVantorTablePaging::streamNumber(const char* name, const char* code) {
  return reported(std::string("VantorConnection.") + name, "", int32_t(0), [&] {
    MemoryStream* answer = ClientStreamSendReceive(code);
    FWriteStream.Clear();
    if (answer == nullptr) throw EWireField("No answer");
    return FieldReader(answer->Bytes()).hex(8);
  });
}

int32_t TVantorTablePaging::vn_GoSkip(int32_t lRecNum, int32_t OffSet) {
  FWriteStream.Clear();
  FWriteStream.Write(H8(lRecNum) + H8(OffSet));
  return streamNumber("GoSkip", "0636");
}

int32_t TVantorTablePaging::vn_GoToRow(int32_t RowNo) {
  FWriteStream.Clear();
  FWriteStream.Write(H8(RowNo));
  return streamNumber("GoToRow", "0644");
}

int32_t TVantorTablePaging::vn_GetRowNo() {
  FWriteStream.Clear();
  FWriteStream.Write("1");
  return streamNumber("GetRowNo", "0645");
}

}  // namespace vantor
