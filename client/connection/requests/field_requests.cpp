// Requests whose payload is several fixed-width fields.
#include <algorithm>

#include "frames/wire_fields.h"
#include "requests/engine_requests.h"

namespace vantor {
namespace {

// Widths of the two fixed text fields used below. P255 carries file names, expressions and scope
// values, and P10 carries field and tag names and decimal numbers; PadRight fills a value out to
// that width.
constexpr size_t kP255 = 255;
constexpr size_t kP10 = 10;

std::string P255(std::string_view x) { return PadRight(x, kP255); }
std::string P10(std::string_view x) { return PadRight(x, kP10); }

// vn_SysProp's value part by item: flags, numbers or nothing.
std::string sysPropValue(uint16_t item, intptr_t value) {
  // Only the listed items carry a value part; any other item sends its number alone. The flag
  // items send Y/N of value != 0. Two items send "1" only when the value is exactly 1, so 2 sends
  // "0". Item 1302 always sends "0", and three items send the value cut to 32 bits as eight hex
  // digits.
  switch (item) {
    case 1001: case 1003: case 1009: case 1303: return BoolToYN(value != 0);
    case 1107: case 1305: return value == 1 ? "1" : "0";
    case 1302: return "0";
    case 2000: case 3002: case 3004: return H8(int32_t(value));
    default: return {};
  }
}

}  // namespace

// Silent: any failure gives 0 with no ClientError report. The answer is read as Y/N and turned
// into -1 or 0. The source type travels as a ten-wide decimal field between the two padded texts.
int16_t TVantorEngineRequests::vn_AppendFrom(const char* cpFileName, int16_t iSourceType,
                                            const char* cpScopeExpr) {
  return silent(int16_t(0), [&] {
    return truth(YNToBool(
        xmit("0474", P255(arg(cpFileName)) + P10(IntToDecField(iSourceType)) + P255(arg(cpScopeExpr)))));
  });
}

int16_t TVantorEngineRequests::vn_BlobToFile(const char* cpFieldName, const char* cpFileName, int32_t iRecNo) {
  return reported("BlobToFile", int16_t(0), [&] {
    // The record number goes as eight hex digits after the padded field and file names.
    return truth(YNToBool(xmit("0475", P10(arg(cpFieldName)) + P255(arg(cpFileName)) + H8(iRecNo))));
  });
}

const char* TVantorEngineRequests::vn_GetMemo(const char* cpFieldName, uint16_t uiLineWidth) {
  // The payload is H8(0), then the line width, then the field name unpadded as the tail, so no
  // field width limits the name. The result points into the answer buffer, or to an empty literal
  // after a failure.
  return reported("GetMemo", "",
                  [&] { return xmit("0489", H8(0) + H8(uiLineWidth) + std::string(arg(cpFieldName))).data(); });
}

int32_t TVantorEngineRequests::vn_Locate(const char* cpExpression, int16_t iDirection, int16_t bContinue) {
  // asMove makes LastRefusal inside the body the locate's own. Afterwards it becomes
  // LastMoveRefusal, and the earlier step's refusal is restored.
  return asMove([&] {
    return reported("Locate", int32_t(0), [&] {
      const std::string_view answer =
          move("0529", BoolToYN(iDirection != 0) + BoolToYN(bContinue != 0) + std::string(arg(cpExpression)));
      // A kept refusal, or an answer starting with '0', gives 0 without decoding. Otherwise the
      // first ten characters, trimmed, are decoded as decimal: an answer beginning "        17"
      // gives 17.
      if (!LastRefusal().empty() || answer.starts_with('0')) return int32_t(0);
      return DecFieldToInt(TrimField(answer.substr(0, 10)));
    });
  });
}

int16_t TVantorEngineRequests::orderMade(std::string_view answer) {
  // The new order's number; behind a 0, the refusal of a server that gives one.
  const size_t refusal = answer.find('N');
  // Everything before the first 'N' is decoded as the order number; with no 'N' that is the whole
  // answer. For example, "3" gives 3 and keeps nothing.
  const int16_t order = int16_t(DecFieldToInt(answer.substr(0, refusal)));
  // "0" followed by 'N', the code and the report gives 0 and keeps the text from 'N' on. A
  // positive number with an 'N' after it keeps nothing.
  if (order <= 0 && refusal != std::string_view::npos) keptRefusal(answer.substr(refusal));
  return order;
}

int16_t TVantorEngineRequests::vn_Index(const char* cpFileName, const char* cpExpr, int16_t iOption,
                                       int16_t bDescend, const char* cpCondition) {
  // The refusal is cleared first, so after a 0 LastRefusal holds only this request's refusal,
  // never one left by an earlier step. The request is silent: a failure gives 0 with no report.
  forgetRefusal();
  return silent(int16_t(0), [&] {
    return orderMade(xmit("0534", P255(arg(cpFileName)) + P255(arg(cpExpr)) + P10(IntToDecField(iOption)) +
                                      BoolToYN(bDescend != 0) + P255(arg(cpCondition))));
  });
}

int16_t TVantorEngineRequests::vn_CopyFile(const char* sToFileName) {
  return reported("CopyFile", int16_t(0), [&] { return truth(YNToBool(xmit("0535", P255(arg(sToFileName))))); });
}

int16_t TVantorEngineRequests::vn_CopyFileText(const char* sTextFileName, int16_t iFileType) {
  return reported("CopyFileText", int16_t(0), [&] {
    // The file type goes as H4 after the padded file name.
    return truth(YNToBool(xmit("0536", P255(arg(sTextFileName)) + H4(iFileType))));
  });
}

void TVantorEngineRequests::vn_CreateField(const char* cpName, const char* cpType, int16_t iLength,
                                           int16_t iDecimals) {
  reportedVoid("CreateField", [&] {
    // All four parts are ten-wide fields, the length and decimals as decimal text. The answer is
    // not read.
    xmit("0560", P10(arg(cpName)) + P10(arg(cpType)) + P10(IntToDecField(iLength)) + P10(IntToDecField(iDecimals)));
  });
}

int16_t TVantorEngineRequests::vn_CreateFrom(const char* cpFileName, const char* cpAlias, const char* cpStruFile,
                                            int16_t iRDEType) {
  // Silent, like AppendFrom. The RDE type goes last as a ten-wide decimal field.
  return silent(int16_t(0), [&] {
    return truth(YNToBool(xmit("0561", P255(arg(cpFileName)) + P255(arg(cpAlias)) + P255(arg(cpStruFile)) +
                                           P10(IntToDecField(iRDEType)))));
  });
}

int16_t TVantorEngineRequests::vn_CreateNew(const char* cpDataBaseName, const char* cpFileName, int16_t iRdeType,
                                           int16_t iNumFields) {
  return reported("CreateNew", int16_t(0), [&] {
    // The answer is trimmed, decoded as a decimal number and cut to 16 bits. It is not read as Y/N
    // like the neighbouring steps.
    return int16_t(DecFieldToInt(TrimField(
        xmit("0562", P255(arg(cpDataBaseName)) + P255(arg(cpFileName)) + H1(iRdeType) + H8(iNumFields)))));
  });
}

int32_t TVantorEngineRequests::vn_SysProp(uint16_t uiSysItem, void* vpData) {
  // Without a connection, 0 is returned before anything is built or reported.
  if (!Connected()) return 0;
  std::string payload;
  try {
    // The pointer's own bits are the value. Building the payload is guarded separately, so its
    // failure is reported as "SysProp". A failure of the request, or of decoding its trimmed hex
    // answer, is reported with the message "Converting data".
    payload = H8(uiSysItem) + sysPropValue(uiSysItem, reinterpret_cast<intptr_t>(vpData));
  } catch (...) {
    ClientError("VantorConnection.SysProp", "SysProp");
    return 0;
  }
  return reported("VantorConnection.SysProp", "Converting data", int32_t(0),
                  [&] { return HexFieldToInt(TrimField(xmit("0563", payload))); });
}

int16_t TVantorEngineRequests::vn_IndexTag(const char* cpFileName, const char* cpTagName, const char* cpExpr,
                                          int16_t iOption, int16_t bDescend, const char* cpCondition) {
  // As in vn_Index, the refusal is cleared first and orderMade reads the answer.
  forgetRefusal();
  return silent(int16_t(0), [&] {
    return orderMade(xmit("0564", P255(arg(cpFileName)) + P255(arg(cpTagName)) + P255(arg(cpExpr)) +
                                      P10(IntToDecField(iOption)) + BoolToYN(bDescend != 0) + P255(arg(cpCondition))));
  });
}

int16_t TVantorEngineRequests::vn_SetScope(const char* cpLowVal, const char* cpHighVal) {
  return reported("SetScope", int16_t(0), [&] {
    const std::string_view low = arg(cpLowVal), high = arg(cpHighVal);
    // Both lengths go ahead of the padded values, so the server can recover a value's real length
    // after padding. For example, a low value "AB" goes as length 2 followed by AB padded to 255.
    return truth(YNToBool(xmit("0567", H4(int64_t(low.size())) + H4(int64_t(high.size())) + P255(low) + P255(high))));
  });
}

int32_t TVantorEngineRequests::vn_PutMemo(const char* cpFieldName, const char* vpData) {
  return reported("PutMemo", int32_t(0),
                  [&] { return DecFieldToInt(xmit("0584", P10(arg(cpFieldName)) + std::string(arg(vpData)))); });
}

void TVantorEngineRequests::vn_SetQueryBit(int32_t lRecNo, int16_t bValue) {
  // Not awaited: only a failure to send can be reported, never the server's answer.
  reportedVoid("SetQueryBit", [&] { xmitNoWait("0585", H8(lRecNo) + BoolToYN(bValue != 0)); });
}

int16_t TVantorEngineRequests::vn_SeekBin(const char* cpKeyValue, uint16_t uiLength) {
  return asMove([&] {
    return reported("SeekBin", int16_t(0), [&] {
      // Exactly uiLength bytes are taken from the key, zero bytes included, so the key may be
      // binary. A null pointer gives an empty key. The length goes as eight hex digits ahead of
      // the bytes.
      const std::string key(cpKeyValue ? cpKeyValue : "", cpKeyValue ? uiLength : 0);
      const std::string_view answer = move("0586", H8(int64_t(key.size())) + key);
      // True only when move kept no refusal and the answer starts with 'Y'.
      return truth(LastRefusal().empty() && answer.starts_with('Y'));
    });
  });
}

void TVantorEngineRequests::vn_SetRelation(uint16_t uiChildArea, const char* cpKeyExpr) {
  // The child area goes as eight hex digits, then the key expression unpadded. The answer is not
  // read.
  reportedVoid("SetRelation", [&] { xmit("0590", H8(uiChildArea) + std::string(arg(cpKeyExpr))); });
}

int16_t TVantorEngineRequests::vn_RYOFilterActivate(int16_t iFilterHandle, int16_t iBoolOperation) {
  return reported("RYOFilterActivate", int16_t(0), [&] {
    return truth(YNToBool(xmit("0595", H4(iFilterHandle) + H4(iBoolOperation))));
  });
}

int16_t TVantorEngineRequests::vn_RYOFilterGetBit(int16_t iFilterHandle, int32_t lRecNo) {
  return reported("RYOFilterGetBit", int16_t(0),
                  [&] { return truth(YNToBool(xmit("0599", H4(iFilterHandle) + H4(lRecNo)))); });
}

int16_t TVantorEngineRequests::vn_RYOFilterSave(int16_t iFilterHandle, const char* cpFileName) {
  return reported("RYOFilterSave", int16_t(0), [&] {
    // Any answer starting with 'Y' counts as true and every other answer as false; YNToBool is not
    // used.
    return truth(xmit("0601", H4(iFilterHandle) + std::string(arg(cpFileName))).starts_with('Y'));
  });
}

int16_t TVantorEngineRequests::vn_RYOFilterSetBit(int16_t iFilterHandle, int32_t lRecNo, int16_t iOnOrOff) {
  return reported("RYOFilterSetBit", int16_t(0), [&] {
    return truth(xmit("0602", H4(iFilterHandle) + H8(lRecNo) + BoolToYN(iOnOrOff != 0)).starts_with('Y'));
  });
}

int16_t TVantorEngineRequests::vn_RYOKeyAdd(const char* cpTagname, const char* cpKey) {
  return reported("RYOKeyAdd", int16_t(0), [&] {
    return truth(YNToBool(xmit("0603", P10(arg(cpTagname)) + std::string(arg(cpKey)))));
  });
}

int16_t TVantorEngineRequests::vn_IndexOpen(const char* cpFileName) {
  return reported("IndexOpen", int16_t(0), [&] {
    // The first field is the session's FDataBaseName, not a caller's argument. The trimmed decimal
    // answer is the order number.
    return int16_t(DecFieldToInt(TrimField(xmit("0620", P255(FDataBaseName) + P255(arg(cpFileName))))));
  });
}

void TVantorEngineRequests::vn_EnvSettings(int32_t Epoch, int32_t DateFormat, int32_t MemoBlockSize,
                                           int16_t Deleted, int16_t Century, int16_t SoftSeek, int16_t Exact) {
  reportedVoid("EnvSettings", [&] {
    // Three numbers go as H4, then four Y/N flags, in the order of the parameters. The answer is
    // not read.
    xmit("0621", H4(Epoch) + H4(DateFormat) + H4(MemoBlockSize) + BoolToYN(Deleted != 0) +
                     BoolToYN(Century != 0) + BoolToYN(SoftSeek != 0) + BoolToYN(Exact != 0));
  });
}

int16_t TVantorEngineRequests::vn_CopyStructure(const char* sFileName, const char* sAlias) {
  return reported("CopyStructure", int16_t(0),
                  [&] { return truth(YNToBool(xmit("0622", P255(arg(sFileName)) + P255(arg(sAlias))))); });
}

int16_t TVantorEngineRequests::vn_CopyStructureExtended(const char* cpFileName) {
  return reported("CopyStructureExtended", int16_t(0),
                  [&] { return truth(YNToBool(xmit("0623", P255(arg(cpFileName))))); });
}

int16_t TVantorEngineRequests::vn_GetTableType(const char* sDatabaseName, const char* sTableName) {
  return reported("GetTableType", int16_t(0), [&] {
    // The trimmed answer is decoded as a decimal table type.
    return int16_t(DecFieldToInt(TrimField(xmit("0638", P255(arg(sDatabaseName)) + P255(arg(sTableName))))));
  });
}

}  // namespace vantor
