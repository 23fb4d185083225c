/*
 * Keeps the drivers' message texts in a table sorted by number and turns an error number plus a
 * detail into a message. reportError records the code, message and detail in the engine's
 * ErrorState, hands them to the installed error function through a ZR_ERRORINFO record, and then
 * shows the message unless the error level is 0 or below. The lock-wait error 8200 is handled in
 * two special ways: a non-zero answer from the error function cancels the wait, and its message is
 * shown at most once until beginCall clears lockWaitShown at the next entry point.
 */
#include "errors.h"

#include <algorithm>
#include <iterator>

#include "engine.h"
#include "os/ui.h"

namespace mxe7 {
namespace {

// One entry of the message table; its text may hold one "%s", which formatMessage fills with the
// detail.
struct Message {
  int32_t number;
  const char* text;
};

// The drivers' message table, by number ("\n" a line break). 68-74 and 80-81
// are the texts of the filter builder.
constexpr Message kMessages[] = {
    {68, "Expression cannot be optimized."},
    {69, "Expression can be partially optimized."},
    {70, "Expression can be fully optimized."},
    {71, "0 records found"},
    {72, "%s  records found"},
    {73, "Error. No filter set."},
    {74, "creating query bitmap ...."},
    {80, "Error:"},
    {81, "Data Driver Error"},
    {100, "ALIAS name has invalid characters"},
    {200, "ALIAS name duplicate"},
    {300, "ALIAS name length range error (1-63 LOCAL/1-10 CS)"},
    {400, "APPEND FROM field type mismatch between files"},
    {500, "APPEND FROM no matching fields in source file"},
    {550, "Bitmap reference required"},
    {600, "Database creation error"},
    {650, "Blob reference required"},
    {700, "DBF database format error"},
    {750, "DBF must be opened for EXCLUSIVE use"},
    {800, "INDEX MXE index format error"},
    {850, "Password required."},
    {900, "MEMO MXE memo format error"},
    {950, "Invalid SysProp Value : %s"},
    {1000, "Field addition attempt to existing database"},
    {1100, "Field extent exceeded"},
    {1200, "Field extent not defined"},
    {1300, "Field name characters invalid"},
    {1400, "Field name duplicated : %s"},
    {1500, "Field not found : %s."},
    {1600, "File creation error : %s."},
    {1700, "File or record lock error"},
    {1800, "File open error : %s."},
    {1900, "File open mode invalid"},
    {2000, "File opened for read only"},
    {2100, "File read error"},
    {2150, "File read error, index header : %s"},
    {2200, "File read error, index page"},
    {2250, "File read error, memo"},
    {2300, "File seek error (zero length)"},
    {2500, "File write error"},
    {2600, "File write error (invalid record number)"},
    {2650, "Invalid base year for set epoch (range 100 to 2999)"},
    {2700, "Invalid child work area"},
    {2800, "Invalid data type specified during replacement"},
    {2850, "Invalid memo block size"},
    {2900, "Invalid date"},
    {2950, "Invalid key data passed to RYOKey function"},
    {3000, "Invalid record length"},
    {3050, "Invalid address passed to MXE function"},
    {3100, "Invalid record number"},
    {3150, "Invalid structure file"},
    {3200, "Invalid work area"},
    {3250, "Invalid user's delimiter for a text file"},
    {3300, "Locate expression not defined"},
    {3350, "Invalid RYO Filter Operation"},
    {3400, "Maximum files exceeded (MAX 250) in current task"},
    {3600, "Memo field reference required"},
    {3700, "Memo maximum length (65518) exceeded"},
    {3800, "Memo memory allocation error"},
    {3900, "Memo write error"},
    {4000, "Memory allocation error (Mxe)"},
    {4100, "Memory allocation error (WINDOWS)"},
    {4200, "Memory deallocation error"},
    {4300, "Order close error"},
    {4400, "Order file read error"},
    {4500, "Order head read error"},
    {4600, "Order key block size error"},
    {4650, "Order key delete failure"},
    {4750, "Order key insert failure"},
    {4800, "Order key length maximum exceeded"},
    {4900, "Order key pointer invalid"},
    {5000, "Order key skip error"},
    {5050, "Order key zero length : %s"},
    {5100, "Order keys block read error"},
    {5200, "Order keys in block exceeded"},
    {5500, "Order read error during key insertion"},
    {5600, "Order root block seek error"},
    {5700, "Order select area invalid"},
    {5800, "Order sort out of memory"},
    {5900, "MXE DLL load error"},
    {6000, "MXE DLL not found or incorrect version"},
    {6050, "OleAut32.dll load error"},
    {6100, "MXE type invalid"},
    {6200, "MXE type mismatch"},
    {6300, "XBase expression alias name not found"},
    {6400, "XBase expression contains unsupported function"},
    {6500, "Xbase expression error: length"},
    {6600, "XBase expression error: number of parameters"},
    {6700, "XBase expression error: type"},
    {6800, "XBase expression evaluation error\n%s"},
    {6850, "SysAllocStringByteLen function load error"},
    {6900, "XBase expression incomplete\n%s"},
    {7000, "XBase expression maximum parameters exceeded"},
    {7100, "XBase expression number of delimiters invalid : %s"},
    {7200, "XBase expression operator invalid : %s"},
    {7300, "XBase expression parameter invalid (date)"},
    {7400, "XBase expression parameter invalid : %s"},
    {7500, "XBase expression parentheses mismatched : %s"},
    {7600, "XBase expression string delimiter missing : %s"},
    {7700, "XBase expression type mismatch within function params"},
    {7800, "XBase expression type must evaluate as LOGICAL (FOR conditions)"},
    {7900, "XBase expression operator invalid, but fixed : %s"},
    {8000, "Warning! System error \n\n%s"},
    {8050, "Scope low value must be <= high value"},
    {8100, "Tag name required"},
    {8150, "MXE Unsupported function : %s"},
    {8200, "Waiting for lock. Press ENTER to retry."},
    {8250, "Write failure. Record locked."},
};

// The driver's lock-wait report: the error function's answer to it can cancel the wait, and it is
// displayed at most once per entry-point call.
constexpr int32_t kLockWait = 8200;

}  // namespace

const char* messageText(int32_t number) {
  // A binary search with lower_bound, so kMessages must stay in ascending number order; an entry
  // added out of order makes lookups for it and its neighbours miss.
  auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), number,
                             [](const Message& m, int32_t n) { return m.number < n; });
  // lower_bound gives the first entry not below the number, so a missing number lands on the next
  // entry: 3201 finds 3250, whose number differs, and the result is null.
  if (it == std::end(kMessages) || it->number != number) return nullptr;
  return it->text;
}

std::string formatMessage(int32_t number, std::string_view detail) {
  const char* text = messageText(number);
  if (text == nullptr) {
    // A number without a text still yields a message: 12345 with detail "x" gives "Error 12345:
    // x", and without a detail just "Error 12345".
    std::string unknown = "Error " + std::to_string(number);
    if (!detail.empty()) unknown.append(": ").append(detail);
    return unknown;
  }
  std::string message = text;
  auto placeholder = message.find("%s");
  if (placeholder != std::string::npos) {
    // Only the first "%s" is filled: 1500 with "NAME" gives "Field not found : NAME.", and an
    // empty detail simply removes the placeholder.
    message.replace(placeholder, 2, detail);
  } else if (!detail.empty()) {
    // The texts without "%s" stay as they are; what was wrong follows on a line of its own.
    message.append("\n").append(detail);
  }
  return message;
}

void reportError(int32_t number, std::string_view detail) {
  Engine& e = engine();
  ErrorState& errors = e.errors;
  // The last error is recorded before the error function runs, so both the function and any later
  // lastErrorText call see this report.
  errors.lastCode = number;
  errors.lastText = formatMessage(number, detail);
  errors.lastDetail = std::string(detail);

  if (errors.function != nullptr) {
    // Without a record supplied by the caller, the engine's own ownInfo is filled. Its text and
    // detail point into the strings of errors and stay valid only until the next report overwrites
    // them.
    ZR_ERRORINFO* info = errors.info != nullptr ? errors.info : &errors.ownInfo;
    info->code = number;
    info->area = e.task.currentArea;
    info->text = errors.lastText.c_str();
    info->detail = errors.lastDetail.empty() ? nullptr : errors.lastDetail.c_str();
    int32_t answer = errors.function(info);
    // A non-zero answer to 8200 sets cancelLockWait; beginCall clears it again at the start of
    // each entry point.
    if (number == kLockWait && answer != 0) e.task.cancelLockWait = 1;
  }

  // A level of 0 or below only suppresses the display: the last error is still kept and the error
  // function is still called.
  if (errors.level <= 0) return;
  if (number == kLockWait) {
    // The driver reports 8200 before every new attempt; one message per wait is enough.
    if (errors.lockWaitShown) return;
    errors.lockWaitShown = true;
  }
  // The message box title is the text of 81, "Data Driver Error".
  os::ui::showMessage(messageText(81), errors.lastText);
}

int32_t lastErrorCode() { return engine().errors.lastCode; }
// The reference stays valid only until the next report rewrites lastText.
const std::string& lastErrorText() { return engine().errors.lastText; }

}  // namespace mxe7
