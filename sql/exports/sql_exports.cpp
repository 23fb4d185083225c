// The nine exported functions of libmxesql7.so. Each is a short sequence of
// registry steps; nothing leaves an export but its result (0 success, 1
// failure) and the texts written into the caller's buffers, cut to their
// capacity. Formatting the buffers runs between the steps, without the lock.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "interface_formats.h"
#include "library_state.h"
#include "mxesql7.h"
#include "number_range.h"
#include "registry.h"
#include "vcl/bcd.h"

// extern "C" keeps the export names unmangled for the caller, and default visibility exports them
// even from a build that hides symbols by default.
#define MXESQL_EXPORT extern "C" __attribute__((visibility("default")))

namespace mxesql {
namespace {

// Every error text that guarded writes starts with this prefix.
constexpr char kErrorPrefix[] = "VantorSQL Error. ";

void clearText(char* buffer) {
  if (buffer != nullptr) buffer[0] = '\0';
}

// Copies text into a caller's buffer of `capacity` bytes (terminator
// included); nothing without a buffer or capacity.
void putText(char* buffer, int32_t capacity, const std::string& text) {
  // A capacity of 1 gives an empty text; a capacity of 5 and the text "abcdefg" give "abcd" and a
  // terminator.
  if (buffer == nullptr || capacity <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Rethrows the captured failure to read it; bad_alloc is caught before std::exception, which it
// derives from, so it keeps its own text.
std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown failure";
  }
}

// Runs `body`; a failure becomes the result 1 and the error text.
template <typename Body>
int32_t guarded(char* errBuf, int32_t errLen, Body&& body) {
  // Cleared first, so a call that succeeds leaves an empty error text.
  clearText(errBuf);
  try {
    // Inside the try so that a failure to load the messages is reported like any other failure,
    // and every body runs with the messages loaded.
    EnsureLibraryState();
    body();
    return 0;
  } catch (...) {
    putText(errBuf, errLen, kErrorPrefix + failureText(std::current_exception()));
    return 1;
  }
}

// A null pointer from the caller reads as an empty text.
std::string fromCaller(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// Ticks of the parameter stream's date and date-time forms.
int64_t dateTicks(int32_t day) { return (int64_t{day} * kMsPerDay - kMsPerDay) * kTicksPerMs; }
// Both forms put day 1 at zero ticks: dateTicks(1) is 0 and dateTicks(2) is 864000000000; a
// date-time of 86400000 ms also gives 0, and fractions of a tick are rounded.
int64_t dateTimeTicks(double ms) { return RoundedInt64((ms - kMsPerDay) * kTicksPerMs); }

template <typename T>
T loadValue(const std::string& data) {
  T value{};
  // Copies at most the data's bytes, so a short value leaves the rest of the result zero, and an
  // empty one gives 0.
  std::memcpy(&value, data.data(), std::min(sizeof value, data.size()));
  return value;
}

// The stream's text values end at their first zero byte.
std::string textValue(const std::string& data) { return data.substr(0, std::min(data.find('\0'), data.size())); }

// Each parameter is set in its own registry step, in stream order.
void applyParamStream(int32_t query, const char* buffer, int32_t length) {
  Registry& registry = Registry::instance();
  for (const StreamParam& p : ParseParamStream(buffer, length)) {
    // A null entry is set null whatever its type, even a type the switch below skips.
    if (p.IsNull) {
      registry.Step([&] { registry.SetParamNull(query, p.Name); });
      continue;
    }
    switch (p.DataType) {
      // Type codes are the caller's field-type ordinals; text and memo values stop at their first
      // zero byte, while blobs keep every byte.
      case 1: registry.Step([&] { registry.SetParamString(query, p.Name, textValue(p.Data)); }); break;
      case 3: registry.Step([&] { registry.SetParamInteger(query, p.Name, loadValue<int32_t>(p.Data)); }); break;
      case 25: {
        // A 64-bit value is read whole; a writer that sent 4 bytes sent a 32-bit one.
        const int64_t value = p.Data.size() >= 8 ? loadValue<int64_t>(p.Data) : int64_t{loadValue<int32_t>(p.Data)};
        registry.Step([&] { registry.SetParamLargeInt(query, p.Name, value); });
        break;
      }
      // A boolean arrives as a 16-bit value, and any nonzero value is true.
      case 5: registry.Step([&] { registry.SetParamBoolean(query, p.Name, loadValue<int16_t>(p.Data) != 0); }); break;
      case 6: registry.Step([&] { registry.SetParamFloat(query, p.Name, loadValue<double>(p.Data)); }); break;
      case 7: {
        // A currency parameter arrives as its double value.
        const double value = loadValue<double>(p.Data);
        // Rounded to ten-thousandths: 12.3456 becomes 123456.
        registry.Step([&] { registry.SetParamCurrency(query, p.Name, RoundedInt64(value * 10000.0)); });
        break;
      }
      case 8: {
        int64_t scaled = 0;
        // When the bytes do not convert from BCD, no step runs and this entry gives the parameter
        // no value.
        if (vcl::BCDToCurr(p.Data, scaled)) registry.Step([&] { registry.SetParamCurrency(query, p.Name, scaled); });
        break;
      }
      // A date is a 32-bit day number, turned into ticks as dateTicks shows.
      case 9: registry.Step([&] { registry.SetParamDateTime(query, p.Name, dateTicks(loadValue<int32_t>(p.Data))); }); break;
      case 11:
        registry.Step([&] { registry.SetParamDateTime(query, p.Name, dateTimeTicks(loadValue<double>(p.Data))); });
        break;
      case 16: registry.Step([&] { registry.SetParamMemo(query, p.Name, textValue(p.Data)); }); break;
      case 15:
      case 17: registry.Step([&] { registry.SetParamBlob(query, p.Name, p.Data); }); break;
      case 35: {
        // The text is parsed into a GUID before the step, so the step only stores it.
        const TGuid guid = StrToGuidDef(textValue(p.Data));
        registry.Step([&] { registry.SetParamGuid(query, p.Name, guid); });
        break;
      }
      default: break;  // a type the engine takes no value of
    }
  }
}

// Writes 8 upper-case hexadecimal digits, the form of the counts and row
// numbers of the record buffer.
void putHex8(uint8_t* out, uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Fills the eight digits from the last one back, so the result is always exactly eight digits:
  // 26 gives "0000001A".
  for (int i = 7; i >= 0; --i, value >>= 4) out[i] = static_cast<uint8_t>(kDigits[value & 15]);
}

// Writes the fields of one row read by ReadRow (or only counts their bytes).
int32_t writeRecordFields(const std::vector<TColumnLayout>& layout, const std::vector<TRowValue>& values, uint8_t* out) {
  int32_t bytes = 0;
  for (size_t c = 0; c < layout.size(); ++c) {
    const char letter = layout[c].Letter;
    const int32_t slot = SlotSize(letter, layout[c].Size);
    if (out != nullptr) {
      const TRowValue& v = values[c];
      uint8_t* flag = out + bytes;
      // The flag byte comes first, 0 for a null value and 1 otherwise; the value's bytes follow it
      // and are written for a null value too.
      uint8_t* value = flag + 1;
      *flag = v.Null ? 0 : 1;
      // A text's slot is filled with blanks below; a date, a stamp and a GUID,
      // which may leave bytes unwritten, start zeroed; every other value
      // fills its slot.
      if (letter == 'D' || letter == 'T' || letter == 'G') std::memset(value, 0, static_cast<size_t>(slot));
      switch (letter) {
        case 'C':
        case 'V':
          // The text, a zero byte, then blanks to the end of the slot.
          std::memset(value, ' ', static_cast<size_t>(slot));
          std::memcpy(value, v.Text.data(), v.Text.size());
          value[v.Text.size()] = 0;
          break;
        case 'D':
        case 'T': {
          // Ticks become milliseconds shifted by one day, so a value of 0 ticks is day 1 at time
          // 0.
          const int64_t ms = v.Number / kTicksPerMs + kMsPerDay;
          const int64_t day = ms / kMsPerDay, time = ms % kMsPerDay;
          if (letter == 'D') {
            // A value before day 1 is written as null, and its day bytes stay zero.
            if (day < 1) *flag = 0;
            else {
              const int32_t d = static_cast<int32_t>(day);
              std::memcpy(value, &d, 4);
            }
          } else {
            // Milliseconds as a double, with one more when the millisecond part of the second is
            // above 500: day 1 at time 1501 gives 86401502.
            const double stamp = static_cast<double>(day * kMsPerDay + time + (time % 1000 > 500 ? 1 : 0));
            // A stamp of 0 or less is written as null.
            if (stamp <= 0) *flag = 0;
            else std::memcpy(value, &stamp, 8);
          }
          break;
        }
        case 'E':
        case 'F':
        // These three letters take the row's double in their 8 bytes.
        case 'N': std::memcpy(value, &v.Float, 8); break;
        case 'G': {
          const std::string text = GuidToString(v.Guid);
          // At most 38 text bytes go into the 39-byte slot, so its last byte stays zero from the
          // memset.
          std::memcpy(value, text.data(), std::min<size_t>(text.size(), 38));
          break;
        }
        case 'I': {
          const int32_t n = static_cast<int32_t>(v.Number);
          std::memcpy(value, &n, 4);
          break;
        }
        case 'L': {
          // True is -1 and false is 0, in two bytes.
          const int16_t n = v.Number != 0 ? -1 : 0;
          std::memcpy(value, &n, 2);
          break;
        }
        case 'U': std::memcpy(value, &v.Number, 8); break;
        case 'Y': {
          // The currency value in the platform's BCD form.
          const std::string bcd = vcl::CurrToBCD(v.Number);
          std::memcpy(value, bcd.data(), bcd.size());
          break;
        }
        default: break;
      }
    }
    // Counted whether or not anything was written, so the sizing pass and the writing pass agree.
    bytes += 1 + slot;
  }
  return bytes;
}

}  // namespace
}  // namespace mxesql

using mxesql::Registry;

// The count is written only when the caller gave somewhere to put it.
MXESQL_EXPORT int32_t dll_sql_RecCount(int32_t query, int32_t* recCount, char* errBuf, int32_t errLen) {
  return mxesql::guarded(errBuf, errLen, [&] {
    Registry& registry = Registry::instance();
    const int32_t count = registry.Step([&] { return registry.GetQueryRecCount(query); });
    if (recCount != nullptr) *recCount = count;
  });
}

MXESQL_EXPORT int32_t dll_sql_ReadBlobData(int32_t query, void* buffer, int32_t recNo, int32_t fieldNo, int32_t* len,
                                           char* errBuf, int32_t errLen) {
  return mxesql::guarded(errBuf, errLen, [&] {
    Registry& registry = Registry::instance();
    // A row number below 1 or past the last row reads nothing and reports a length of 0.
    if (registry.Step([&] { return registry.GetQueryRecCount(query); }) < recNo || recNo < 1) {
      if (len != nullptr) *len = 0;
      return;
    }
    // A row is reached from the first by a relative move: row 3 is First, then two rows on.
    registry.Step([&] { registry.QueryFirst(query); });
    registry.Step([&] { registry.QueryMoveBy(query, recNo - 1); });
    if (buffer != nullptr) {
      // With a buffer, *len on entry is its capacity; without one, *len receives the blob's size
      // so the caller can allocate.
      const int32_t capacity = len != nullptr ? *len : 0;
      registry.Step([&] { return registry.ReadBlob(query, fieldNo, buffer, capacity); });
    } else if (len != nullptr) {
      *len = registry.Step([&] { return registry.GetBlobSize(query, fieldNo); });
    }
  });
}

MXESQL_EXPORT int32_t dll_sql_UnPrepareSQL(int32_t query, char* errBuf, int32_t errLen) {
  return mxesql::guarded(errBuf, errLen, [&] {
    Registry& registry = Registry::instance();
    // The query's connection is read before the query is freed; a number of 0 or less means there
    // is no connection to close.
    const int32_t connection = registry.Step([&] { return registry.ConnectionOfQuery(query); });
    registry.Step([&] { registry.FreeQuery(query); });
    if (connection > 0) {
      // Closed before it is freed, the same order that Prepare's cleanup uses.
      registry.Step([&] { registry.CloseConnection(connection); });
      registry.Step([&] { registry.FreeConnection(connection); });
    }
  });
}

MXESQL_EXPORT int32_t dll_sql_CloseSQL(int32_t query, char* errBuf, int32_t errLen) {
  return mxesql::guarded(errBuf, errLen, [&] {
    Registry& registry = Registry::instance();
    // Only the query is closed; its connection is left as it is.
    registry.Step([&] { registry.CloseQuery(query); });
  });
}

MXESQL_EXPORT int32_t dll_sql_ExecSQL(int32_t query, const char* sql, const char* paramBuf, int32_t paramLen,
                                      char* outBuf, int32_t outLen) {
  // outBuf holds the error text on failure and, on success, the affected row count as eight hex
  // digits: 255 rows give "000000FF".
  mxesql::clearText(outBuf);
  int32_t rows = 0;
  const int32_t result = mxesql::guarded(outBuf, outLen, [&] {
    Registry& registry = Registry::instance();
    // Parameters are applied before the SQL text is set, each in its own step.
    mxesql::applyParamStream(query, paramBuf, paramLen);
    registry.Step([&] { registry.SetQuerySQL(query, sql); });
    registry.Step([&] { return registry.ExecQuery(query, rows); });
  });
  if (result == 0) mxesql::putText(outBuf, outLen, mxesql::HexText(static_cast<uint32_t>(rows), 8));
  return result;
}

MXESQL_EXPORT int32_t dll_sql_OpenSQL(int32_t query, const char* sql, int32_t* recCount, int32_t* fieldCount,
                                      int32_t* recordSize, char* errBuf, int32_t errLen) {
  // Zeroed first, so a failure leaves the caller zeros rather than old values.
  if (recCount != nullptr) *recCount = 0;
  if (recordSize != nullptr) *recordSize = 0;
  if (fieldCount != nullptr) *fieldCount = 0;
  return mxesql::guarded(errBuf, errLen, [&] {
    Registry& registry = Registry::instance();
    // One step holds the registry for the text, the open and the result's
    // shape; a part that reports an error ends it there, as a step of its
    // own would, and the step raises it.
    int32_t records = 0, fields = 0, size = 0;
    registry.Step([&] {
      registry.SetQuerySQL(query, sql);
      int32_t ignored = 0;
      registry.OpenQuery(query, ignored);
      // An error the open collected ends the step here, and the step then raises it, so nothing
      // after the open runs on a failed query.
      if (registry.ErrorsCollected()) return;
      records = registry.GetQueryRecCount(query);
      if (registry.ErrorsCollected()) return;
      // The lease lends the registry's reusable layout storage to hold the column list.
      Registry::StepRoomLease room(registry);
      registry.GetQueryLayout(query, room.Layout());
      fields = static_cast<int32_t>(room.Layout().size());
      // The record size is the sum of each column's flag byte and slot, the same sum
      // writeRecordFields returns for one row.
      for (const mxesql::TColumnLayout& column : room.Layout()) size += 1 + mxesql::SlotSize(column.Letter, column.Size);
    });
    if (recCount != nullptr) *recCount = records;
    if (fieldCount != nullptr) *fieldCount = fields;
    if (recordSize != nullptr) *recordSize = size;
  });
}

MXESQL_EXPORT int32_t dll_sql_Prepare(int32_t* query, int32_t tableType, const char* password, int32_t translate,
                                      const char* databaseName, const char* tableList, int32_t deleted, int32_t century,
                                      int32_t memoBlockSize, const char* dateFormat, const char* paramBuf,
                                      int32_t paramLen, int32_t readOnly, int32_t commitLevel, char* errBuf,
                                      int32_t errLen) {
  return mxesql::guarded(errBuf, errLen, [&] {
    Registry& registry = Registry::instance();
    // The database name must be an existing directory; the error text shows it with the trailing
    // slash added.
    const std::string name = mxesql::fromCaller(databaseName);
    std::string folder = name;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // The error_code form keeps is_directory from throwing, and an error reads as not a directory.
    std::error_code ec;
    if (name.empty() || !std::filesystem::is_directory(name, ec)) throw std::runtime_error("No such DataBaseName: " + folder);
    // Table type and commit level are passed as their low bytes only.
    const int32_t connection = registry.Step([&] {
      return registry.CreateConnection(static_cast<uint8_t>(tableType & 0xFF), translate != 0, deleted != 0,
                                       century != 0, dateFormat, memoBlockSize, commitLevel & 0xFF);
    });
    if (connection <= 0) throw std::runtime_error("Could not create connection object");
    // Once the connection exists, a failure to open it frees the connection before the error goes
    // on to guarded.
    try {
      const int32_t opened = registry.Step([&] {
        return registry.OpenConnection(connection, folder, mxesql::fromCaller(tableList), false, readOnly != 0,
                                       mxesql::fromCaller(password));
      });
      if (opened == 0) throw std::runtime_error("Could not open connection");
    } catch (...) {
      registry.Step([&] { registry.FreeConnection(connection); });
      throw;
    }
    try {
      const int32_t handle = registry.Step([&] { return registry.CreateQuery(connection); });
      // The handle is written out before it is checked, so the caller sees it even when it is
      // below 1.
      if (query != nullptr) *query = handle;
      if (handle < 1) throw std::runtime_error("Could not create query object");
      // Parameters from the stream go to the new query before its table list is set.
      mxesql::applyParamStream(handle, paramBuf, paramLen);
      registry.Step([&] { registry.SetTableList(handle, tableList); });
    } catch (...) {
      // A failure after the connection opened closes it and then frees it.
      registry.Step([&] { registry.CloseConnection(connection); });
      registry.Step([&] { registry.FreeConnection(connection); });
      throw;
    }
  });
}

MXESQL_EXPORT int32_t dll_sql_GetRecord(int32_t query, void* buffer, int32_t recNo, int32_t count, int32_t* fetched,
                                        int32_t* bytes, char* errBuf, int32_t errLen) {
  if (fetched != nullptr) *fetched = 0;
  if (bytes != nullptr) *bytes = 0;
  return mxesql::guarded(errBuf, errLen, [&] {
    Registry& registry = Registry::instance();
    auto* out = static_cast<uint8_t*>(buffer);
    // A placeholder count, which the real row count replaces once the run ends.
    if (out != nullptr) std::memcpy(out, "00000000", 8);
    // The buffer starts with the 8-digit row count; each row then adds its 8-digit row number and
    // its fields, so two rows of one C column of size 10 take 8 + 2 * (8 + 12) = 48 bytes.
    int32_t total = 8;
    int32_t rows = 0;
    // The rows are read in one step, which holds the registry once for the
    // run: a part whose reading reports an error ends the run with that
    // error before anything more is written, as a step of its own would.
    registry.Step([&] {
      // The columns are the same in every row: read once, where the run
      // starts. Rows are numbered from 1; a smaller number reads from the
      // first row.
      registry.QueryFirst(query);
      // A recNo of 1 or less stays on the first row.
      registry.QueryMoveBy(query, std::max(recNo, 1) - 1);
      Registry::StepRoomLease room(registry);
      const std::vector<mxesql::TColumnLayout>& layout = room.Layout();
      // layout names the same storage, so it sees the columns this call fills in.
      registry.GetQueryLayout(query, room.Layout());
      if (registry.ErrorsCollected()) return;
      mxesql::TQuery* const cursor = registry.FindQuery(query);
      std::vector<mxesql::TRowValue>& values = room.Values();
      // A count of 0 or less reads no rows.
      for (int32_t i = 0; i < count; ++i) {
        int32_t row = 0;
        // The run ends at the first row ReadRow does not give or at the first collected error;
        // values are filled only when there is a buffer to write them to.
        if (!registry.ReadRow(cursor, layout, out != nullptr, row, values) || registry.ErrorsCollected()) break;
        if (out != nullptr) mxesql::putHex8(out + total, static_cast<uint32_t>(row));
        total += 8;
        total += mxesql::writeRecordFields(layout, values, out != nullptr ? out + total : nullptr);
        ++rows;
        // Updated after each row, so a run that stops part way still reports the rows and bytes
        // already written.
        if (fetched != nullptr) *fetched = rows;
        if (bytes != nullptr) *bytes = total;
      }
    });
    // The placeholder count becomes the number of rows actually read.
    if (out != nullptr) mxesql::putHex8(out, static_cast<uint32_t>(rows));
    if (bytes != nullptr) *bytes = total;
  });
}

MXESQL_EXPORT int32_t dll_sql_GetStructure(int32_t query, void* buffer, int32_t* len, char* errBuf, int32_t errLen) {
  const int32_t result = mxesql::guarded(errBuf, errLen, [&] {
    Registry& registry = Registry::instance();
    // Columns are numbered from 1, and each name, type and size is read in its own step.
    const int32_t fields = registry.Step([&] { return registry.GetQueryFieldCount(query); });
    std::string text;
    for (int32_t col = 1; col <= fields; ++col) {
      char name[255];
      // n is the number of name bytes written into the 255-byte array, and only those bytes are
      // appended.
      const int32_t n = registry.Step([&] { return registry.GetQueryFieldName(query, col, name, sizeof name); });
      const char letter = registry.Step([&] { return registry.GetQueryFieldType(query, col); });
      const int32_t size = registry.Step([&] { return registry.GetQueryFieldSize(query, col); });
      text.append(name, static_cast<size_t>(n));
      text += "\r\n";
      // Each column adds its name, its type letter (a blank for 0) and its size as four hex
      // digits, each ending in CR LF: a C column NAME of size 10 gives "NAME\r\nC\r\n000A\r\n".
      text += letter == 0 ? ' ' : letter;
      text += "\r\n" + mxesql::HexText(static_cast<uint32_t>(size), 4) + "\r\n";
    }
    if (buffer != nullptr) {
      // With a buffer, *len on entry is its capacity and on return the number of bytes copied,
      // with the text cut to fit; without a buffer, *len receives the full length.
      const int32_t n = std::min<int32_t>(static_cast<int32_t>(text.size()), len != nullptr ? *len : 0);
      if (n > 0) std::memcpy(buffer, text.data(), static_cast<size_t>(n));
      if (len != nullptr) *len = n;
    } else if (len != nullptr) {
      *len = static_cast<int32_t>(text.size());
    }
  });
  // A failure sets *len to -1 after guarded has written the error.
  if (result != 0 && len != nullptr) *len = -1;
  return result;
}
