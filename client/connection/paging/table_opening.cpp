// Opening tables on the server and selecting their work areas.
#include "frames/field_reader.h"
#include "frames/wire_fields.h"
#include "paging/table_paging.h"

namespace vantor {
namespace {

constexpr size_t kIndexDefSize = 1026;
constexpr size_t kIndexTextWidth = 255;

// One index definition: four texts of 255 characters, then six flags ("1" set).
ServerIndexDef parseIndexDef(std::string_view def) {
  FieldReader r(def);
  ServerIndexDef d;
  d.Name = std::string(TrimField(r.take(kIndexTextWidth)));
  d.Fields = std::string(TrimField(r.take(kIndexTextWidth)));
  d.Source = std::string(TrimField(r.take(kIndexTextWidth)));
  const std::string_view expression = TrimField(r.take(kIndexTextWidth));
  constexpr uint8_t kFlagOrder[] = {ServerIndexDef::ixPrimary,         ServerIndexDef::ixUnique,
                                    ServerIndexDef::ixDescending,      ServerIndexDef::ixCaseInsensitive,
                                    ServerIndexDef::ixExpression,      ServerIndexDef::ixNonMaintained};
  for (uint8_t option : kFlagOrder)
    if (r.take(1) == "1") d.Options |= option;
  if (d.Options & ServerIndexDef::ixExpression) d.Expression = std::string(expression);
  return d;
}

}  // namespace

int16_t TVantorTablePaging::vn_QuickUse(
    const std::string& sDataBaseName, const std::string& sFileName, int16_t iOpenMode, int16_t iRdeType,
    int32_t& FRowCount, int32_t& FFieldCount, int32_t& FRecordSize, int16_t& FIsEncrypted,
    std::string& FPassword, int16_t FTurboRead, const std::string& FIndexName, int32_t FEpoch,
    int32_t FDateFormat, int32_t FMemoBlockSize, int16_t FDeleted, int16_t FCentury, int16_t FSoftSeek,
    int16_t FExact, int16_t FTranslate, int16_t FApplyEnvSettings, const std::string& /*FIndexCondition*/,
    int32_t FCommitLevel, int32_t& FIndexOrd, std::vector<ServerIndexDef>& FIndexDefs, int32_t& iError,
    std::string& sError) {
  FRowCount = FFieldCount = FRecordSize = iError = FIndexOrd = 0;
  sError.clear();
  FIndexDefs.clear();
  int16_t area = 0;
  reported("VantorConnection.Use", "Use", 0, [&] {
    const std::string request =
        PadRight(sDataBaseName, 255) + PadRight(sFileName, 255) + IntToDecField(iOpenMode) +
        IntToDecField(iRdeType) + PadRight(FPassword, 255) + BoolToYN(FTurboRead != 0) +
        PadRight(FIndexName, 255) + H4(FEpoch) + H4(FDateFormat) + H4(FMemoBlockSize) +
        BoolToYN(FDeleted != 0) + BoolToYN(FCentury != 0) + BoolToYN(FSoftSeek != 0) +
        BoolToYN(FExact != 0) + BoolToYN(FTranslate != 0) + BoolToYN(FApplyEnvSettings != 0) +
        IntToDecField(FCommitLevel);
    FieldReader r(xmit("0469", request));
    area = int16_t(r.hex(4));
    nCurWorkArea = uint16_t(area);
    FRowCount = r.hex(8);
    FFieldCount = r.hex(8);
    FRecordSize = r.hex(8);
    FIsEncrypted = truth(r.take(1) == "Y");
    r.take(kIndexTextWidth);  // the index condition: the client keeps its own
    FIndexOrd = r.hex(4);
    const int32_t count = r.hex(4);
    const int32_t blockLength = r.hex(8);
    if (blockLength < 0 || count < 0 || size_t(count) * kIndexDefSize > size_t(blockLength))
      throw EWireField("Index definitions do not fit their block");
    const std::string_view block = r.take(size_t(blockLength));
    iError = r.hex(8);
    sError = std::string(r.rest());
    if (iError == 0)
      for (int32_t i = 0; i < count; ++i) FIndexDefs.push_back(parseIndexDef(block.substr(i * kIndexDefSize, kIndexDefSize)));
    return 0;
  });
  return area;
}

int16_t TVantorTablePaging::vn_UseEx(const char* cpDataBaseName, const char* cpFileName, int16_t iOpenMode,
                                     int16_t iRdeType, uint32_t uiMode) {
  std::string_view answer;
  try {
    answer = xmit("0467", PadRight(arg(cpDataBaseName), 255) + PadRight(arg(cpFileName), 255) +
                              IntToDecField(iOpenMode) + IntToDecField(iRdeType) + IntToDecField(uiMode));
  } catch (...) {
    ClientError("VantorConnection.Use", "Use");
    return 0;
  }
  return reported("VantorConnection.UseEx", "UseEx", int16_t(0),
                  [&] { return int16_t(HexFieldToInt(TrimField(answer))); });
}

int16_t TVantorTablePaging::vn_Use(const char* cpDataBaseName, const char* cpFileName, int16_t iOpenMode,
                                   int16_t iRdeType) {
  return reported("VantorConnection.Use", "Use", int16_t(0), [&] {
    return int16_t(HexFieldToInt(TrimField(xmit("0468", PadRight(arg(cpDataBaseName), 255) +
                                                               PadRight(arg(cpFileName), 255) +
                                                               IntToDecField(iOpenMode) + IntToDecField(iRdeType)))));
  });
}

int32_t TVantorTablePaging::vn_Select(int32_t uiBaseArea) {
  if (uiBaseArea == nCurWorkArea) return uiBaseArea;
  return reported("Select", int32_t(0), [&] {
    const std::string payload = H4(uiBaseArea);
    // Only an answer shows the server took the area: a request that went
    // nowhere must not make the client believe it current.
    xmit("0504", payload);
    if (!Connected()) throw EWireField("No answer to the selection");
    const int32_t previous = nCurWorkArea;
    nCurWorkArea = uint16_t(uiBaseArea);
    return previous;
  });
}

}  // namespace vantor
