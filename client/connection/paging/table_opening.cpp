// Opening tables on the server and selecting their work areas.
#include "frames/field_reader.h"
#include "frames/wire_fields.h"
#include "paging/table_paging.h"

namespace vantor {
namespace {

// Four 255-character texts and six flag characters: 4 * 255 + 6 = 1026 bytes per definition.
constexpr size_t kIndexDefSize = 1026;
constexpr size_t kIndexTextWidth = 255;

// One index definition: four texts of 255 characters (name, fields,
// source, expression), then six flags, each "1" when set.
void addIndexDef(vcl::TIndexDefs& defs, std::string_view def) {
  using vcl::TIndexOption;
  FieldReader r(def);
  const std::string name(TrimField(r.take(kIndexTextWidth)));
  const std::string fields(TrimField(r.take(kIndexTextWidth)));
  const std::string source(TrimField(r.take(kIndexTextWidth)));
  const std::string expression(TrimField(r.take(kIndexTextWidth)));
  constexpr TIndexOption kFlagOrder[] = {TIndexOption::ixPrimary,         TIndexOption::ixUnique,
                                         TIndexOption::ixDescending,      TIndexOption::ixCaseInsensitive,
                                         TIndexOption::ixExpression,      TIndexOption::ixNonMaintained};
  vcl::TIndexOptions options;
  for (TIndexOption option : kFlagOrder)
    if (r.take(1) == "1") options.insert(option);
  vcl::TIndexDef& added = defs.Add(name, fields, options);
  added.Source = source;
  // The expression is always read but kept only for expression indexes.
  if (options.contains(TIndexOption::ixExpression)) added.Expression = expression;
}

}  // namespace

int16_t TVantorTablePaging::vn_QuickUse(const char* sDataBaseName, const char* sFileName, int16_t iOpenMode,
                                        int16_t iRdeType, int32_t& FRowCount, int32_t& FFieldCount,
                                        int32_t& FRecordSize, int16_t& FIsEncrypted, const std::string& FPassword,
                                        bool FTurboRead, const char* FIndexName, int32_t FEpoch, int32_t FDateFormat,
                                        int32_t FMemoBlockSize, bool FDeleted, bool FCentury, bool FSoftSeek,
                                        bool FExact, bool FTranslate, bool FApplyEnvSettings,
                                        const char* /*FIndexCondition*/, int32_t FCommitLevel, int32_t& FIndexOrd,
                                        vcl::TIndexDefs& FIndexDefs, int32_t& iError, std::string& sError) {
  // Outputs are reset first, so a failed request leaves zero counts, no error text and no
  // definitions.
  FRowCount = FFieldCount = FRecordSize = iError = FIndexOrd = 0;
  sError.clear();
  FIndexDefs.Clear();
  int16_t area = 0;
  reported("VantorConnection.Use", "Use", 0, [&] {
    // Texts are padded to 255 characters, and Epoch, date format and memo block size go as 4-digit
    // hex. A longer text or a value above FFFF raises EWireField here, before xmit is reached.
    const std::string request =
        PadRight(arg(sDataBaseName), 255) + PadRight(arg(sFileName), 255) + IntToDecField(iOpenMode) +
        IntToDecField(iRdeType) + PadRight(FPassword, 255) + BoolToYN(FTurboRead) + PadRight(arg(FIndexName), 255) +
        H4(FEpoch) + H4(FDateFormat) + H4(FMemoBlockSize) + BoolToYN(FDeleted) + BoolToYN(FCentury) +
        BoolToYN(FSoftSeek) + BoolToYN(FExact) + BoolToYN(FTranslate) + BoolToYN(FApplyEnvSettings) +
        IntToDecField(FCommitLevel);
    FieldReader r(xmit("0469", request));
    area = int16_t(r.hex(4));
    // The area becomes current as soon as it is read, before the rest of the answer is checked.
    nCurWorkArea = uint16_t(area);
    FRowCount = r.hex(8);
    FFieldCount = r.hex(8);
    FRecordSize = r.hex(8);
    FIsEncrypted = truth(r.take(1) == "Y");
    r.take(kIndexTextWidth);  // the index condition: the client keeps its own
    FIndexOrd = r.hex(4);
    const int32_t count = r.hex(4);
    const int32_t blockLength = r.hex(8);
    // Refuses a count whose definitions would run past the block; for example, 3 definitions need
    // 3078 bytes. Negative values that come from the 8-digit wrap are refused too.
    if (blockLength < 0 || count < 0 || size_t(count) * kIndexDefSize > size_t(blockLength))
      throw EWireField("Index definitions do not fit their block");
    // The whole block is taken even when the server reports an error, so iError and sError are
    // read from their place after it.
    const std::string_view block = r.take(size_t(blockLength));
    iError = r.hex(8);
    sError = r.errorText();
    if (iError == 0)
      for (int32_t i = 0; i < count; ++i) addIndexDef(FIndexDefs, block.substr(size_t(i) * kIndexDefSize, kIndexDefSize));
    return 0;
  });
  return area;
}

int16_t TVantorTablePaging::vn_UseEx(const char* cpDataBaseName, const char* cpFileName, int16_t iOpenMode,
                                     int16_t iRdeType, uint32_t uiMode) {
  // The answer is fetched outside reported, so a failed request, or a text that does not fit its
  // field, is reported under the Use context, while a bad answer is reported as UseEx.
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
  // When the area is already current, nothing is sent and the area itself is returned as the
  // previous one.
  if (uiBaseArea == nCurWorkArea) return uiBaseArea;
  return reported("Select", int32_t(0), [&] {
    const std::string payload = H4(uiBaseArea);
    // Only an answer shows the server took the area: a request that went
    // nowhere must not make the client believe it current.
    xmit("0504", payload);
    if (!Connected()) throw EWireField("No answer to the selection");
    const int32_t previous = nCurWorkArea;
    // Areas above FFFF or below zero never get this far, because H4 refuses them, so the 16-bit
    // store keeps the value whole.
    nCurWorkArea = uint16_t(uiBaseArea);
    return previous;
  });
}

}  // namespace vantor
