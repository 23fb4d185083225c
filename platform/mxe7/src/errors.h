// Error reporting of the engine: error numbers with the drivers' message
// texts, the last error kept for the caller, shown when the error level asks
// for it, and handed to the installed error function.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mxe7 {

// The message text of an error number (the drivers' string table, English),
// null for a number that has none.
const char* messageText(int32_t number);

// The message of `number` with `detail` in place of its "%s".
std::string formatMessage(int32_t number, std::string_view detail);

// Reports an error: keeps it as the last error, calls the error function and
// shows it when the error level is above 0. For 8200 a non-zero answer of the
// error function sets the task's cancelLockWait so that the driver stops
// waiting for the lock.
void reportError(int32_t number, std::string_view detail = {});

// The last error reported, 0 when none since the last reset.
int32_t lastErrorCode();
const std::string& lastErrorText();

}  // namespace mxe7
