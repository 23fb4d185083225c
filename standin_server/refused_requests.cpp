// Requests a stand-in does not carry out, each with the failure answer the
// client reads for it: SQL statements (an error number and text), server
// procedures and relays (no answer body: nil or an empty list),
// transactions ("N"), collations (the engine has none; the answer is not
// read), and the server's own drives and folders (empty lists: the
// stand-in shows nothing outside its database folders).
#include "table_forwarder.h"
#include "wire_text.h"

namespace standin {
namespace {

constexpr int32_t kNoSqlError = 1;
constexpr char kNoSqlText[] = "The stand-in server runs no SQL statements";

}  // namespace

void TableForwarder::addRefusedRequests() {
  auto& op = operations_;
  const auto empty = [](std::string_view) { return std::string(); };
  const auto no = [](std::string_view) { return std::string("N"); };
  for (const char* code : {"0042", "0043", "0044", "0057", "0059", "0060", "0061", "0073", "0649", "0640", "0641",
                           "0642", "0643", "0820", "0821", "0822", "0823", "0801", "0804", "0806", "0807", "0808"})
    op[code] = empty;
  for (const char* code : {"0648", "0700", "0701", "0702"}) op[code] = no;
  op["0800"] = [](std::string_view) { return hex(0, 8) + hex(kNoSqlError, 8) + kNoSqlText; };
  op["0802"] = [](std::string_view) { return hex(0, 8) + hex(0, 8) + hex(0, 8) + hex(kNoSqlError, 8) + kNoSqlText; };
  op["0803"] = [](std::string_view) { return hex(kNoSqlError, 8) + kNoSqlText; };
  op["0805"] = [](std::string_view) { return hex(0, 8); };
}

}  // namespace standin
