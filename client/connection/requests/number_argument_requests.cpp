// Requests with one number or flag.
#include "frames/wire_fields.h"
#include "requests/engine_requests.h"

namespace vantor {

int32_t TVantorEngineRequests::vn_Go(int32_t lRecNum) {
  // The answer is decoded from hex only when move kept no refusal. A refusal or a transport
  // failure gives 0.
  return asMove([&] {
    return reported("Go", int32_t(0), [&] {
      const std::string_view answer = move("0493", H8(lRecNum));
      return LastRefusal().empty() ? HexFieldToInt(answer) : int32_t(0);
    });
  });
}

int16_t TVantorEngineRequests::vn_Rlock(int32_t lRecNum) {
  // The record number goes as a decimal field here, while Go and Unlock send it as eight hex
  // digits.
  return reported("Rlock", int16_t(0), [&] { return truth(YNToBool(xmit("0502", IntToDecField(lRecNum)))); });
}

void TVantorEngineRequests::vn_SetSoftSeek(int16_t uiOnOff) {
  // Without a connection nothing is sent or reported. A failure after that is silent, whereas
  // SetExact, SetDeleted, SetCentury and SetTurboRead report it.
  if (!Connected()) return;
  silent(0, [&] {
    xmit("0505", BoolToYN(uiOnOff != 0));
    return 0;
  });
}

void TVantorEngineRequests::vn_SetExact(int16_t uiOnOff) {
  if (!Connected()) return;
  reportedVoid("SetExact", [&] { xmit("0506", BoolToYN(uiOnOff != 0)); });
}

int16_t TVantorEngineRequests::vn_SetOrder(int16_t iIndex) {
  // The answer, trimmed, is read as a decimal number and cut to 16 bits.
  return reported("SetOrder", int16_t(0),
                  [&] { return int16_t(DecFieldToInt(TrimField(xmit("0507", H4(iIndex))))); });
}

void TVantorEngineRequests::vn_SetDeleted(int16_t uiDeleted) {
  if (!Connected()) return;
  reportedVoid("SetDeleted", [&] { xmit("0508", BoolToYN(uiDeleted != 0)); });
}

void TVantorEngineRequests::vn_Skip(int32_t lNumRecs) {
  // The answer itself is not read. move keeps any refusal, and asMove turns it into
  // LastMoveRefusal afterwards.
  asMove([&] { reportedVoid("Skip", [&] { move("0509", H8(lNumRecs)); }); });
}

void TVantorEngineRequests::vn_Unlock(int32_t lRecNum) {
  reportedVoid("Unlock", [&] { xmit("0510", H8(lRecNum)); });
}

int32_t TVantorEngineRequests::vn_CommitLevel(int32_t iVal) {
  // The answer is decoded as decimal without trimming.
  return reported("CommitLevel", int32_t(0), [&] { return DecFieldToInt(xmit("0512", IntToDecField(iVal))); });
}

const char* TVantorEngineRequests::vn_TagName(int16_t iTagArea) {
  // The pointer is into the answer buffer, cut at its first NUL, and stays valid until the next
  // request. A failure gives an empty literal.
  return reported("TagName", "", [&] { return xmit("0518", H4(iTagArea)).data(); });
}

const char* TVantorEngineRequests::vn_IndexName(int16_t iIndex) {
  return reported("IndexName", "", [&] { return xmit("0525", IntToDecField(iIndex)).data(); });
}

const char* TVantorEngineRequests::vn_Alias(uint16_t iWA) {
  return reported("Alias", "", [&] { return xmit("0530", IntToDecField(iWA)).data(); });
}

int16_t TVantorEngineRequests::vn_GetQueryBit(int32_t lRecNum) {
  return reported("GetQueryBit", int16_t(0),
                  [&] { return truth(YNToBool(xmit("0549", IntToDecField(lRecNum)))); });
}

const char* TVantorEngineRequests::vn_GetScope(int16_t iWhichScope) {
  return reported("GetScope", "", [&] { return xmit("0550", IntToDecField(iWhichScope)).data(); });
}

void TVantorEngineRequests::vn_SetCentury(int16_t uiOnOff) {
  if (!Connected()) return;
  reportedVoid("SetCentury", [&] { xmit("0556", BoolToYN(uiOnOff != 0)); });
}

void TVantorEngineRequests::vn_SetDateFormat(uint16_t uiDateType) {
  reportedVoid("SetDateFormat", [&] { xmit("0557", H8(uiDateType)); });
}

void TVantorEngineRequests::vn_OrderPosSet(double dPosition) {
  // The position goes as FloatToField's text; the answer is not read.
  reportedVoid("OrderPosSet", [&] { xmit("0558", FloatToField(dPosition)); });
}

void TVantorEngineRequests::vn_SetTurboRead(int16_t uiOnOff) {
  if (!Connected()) return;
  reportedVoid("SetTurboRead", [&] { xmit("0576", BoolToYN(uiOnOff != 0)); });
}

void TVantorEngineRequests::vn_SetLockTimeout(int16_t iSeconds) {
  // Reported under the context "VantorConnection.SetLockTimeOut". The request is not awaited, so
  // only a send failure reaches ClientError.
  reported("VantorConnection.SetLockTimeOut", "SetLockTimeOut", 0, [&] {
    xmitNoWait("0577", IntToDecField(iSeconds));
    return 0;
  });
}

int16_t TVantorEngineRequests::vn_IsEncrypted(int16_t iFileOrRec) {
  return reported("IsEncrypted", int16_t(0),
                  [&] { return truth(YNToBool(xmit("0578", IntToDecField(iFileOrRec)))); });
}

int16_t TVantorEngineRequests::vn_Locked(int32_t lRecNum) {
  // Uses its own context and message rather than the usual pair built from the name.
  return reported("VantorConnection.Locked", "Locked ", int16_t(0),
                  [&] { return truth(YNToBool(xmit("0580", IntToDecField(lRecNum)))); });
}

void TVantorEngineRequests::vn_SetTranslate(int16_t uiOnOff) {
  reportedVoid("SetTranslate", [&] { xmitNoWait("0587", BoolToYN(uiOnOff != 0)); });
}

uint16_t TVantorEngineRequests::vn_SetEpoch(uint16_t uiBaseYear) {
  // Without a connection this gives 0 unreported. Otherwise the trimmed decimal answer is cut to
  // 16 bits.
  if (!Connected()) return 0;
  return reported("SetEpoch", uint16_t(0),
                  [&] { return uint16_t(DecFieldToInt(TrimField(xmit("0593", H8(uiBaseYear))))); });
}

uint16_t TVantorEngineRequests::vn_SetMemoBlockSize(uint16_t uiBlockSize) {
  if (!Connected()) return 0;
  return reported("SetMemoBlockSize", uint16_t(0), [&] {
    // The size goes as a decimal field padded to ten characters. The answer is decoded as hex and
    // cut to 16 bits.
    return uint16_t(HexFieldToInt(xmit("0594", PadRight(IntToDecField(uiBlockSize), 10))));
  });
}

int16_t TVantorEngineRequests::vn_RYOFilterDestroy(int16_t iFilterHandle) {
  return reported("RYOFilterDestroy", int16_t(0),
                  [&] { return truth(YNToBool(xmit("0598", H4(iFilterHandle)))); });
}

const char* TVantorEngineRequests::vn_FieldName(uint16_t uiFieldNum) {
  return reported("FieldName", "", [&] { return xmit("0612", IntToDecField(uiFieldNum)).data(); });
}

int32_t TVantorEngineRequests::vn_QuerySetExact(int32_t bSetQueryExact) {
  // truth's -1 or 0 is widened to 32 bits.
  return reported("QuerySetExact", int32_t(0),
                  [&] { return int32_t(truth(YNToBool(xmit("0630", BoolToYN(bSetQueryExact != 0))))); });
}

}  // namespace vantor
