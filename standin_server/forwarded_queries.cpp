// Queries, filters and relations of the current work area: the query
// bitmap, the filter condition, hand-made record filters and child links.
#include "engine/mxe_engine.h"
#include "table_forwarder.h"
#include "wire_text.h"

namespace standin {
namespace {

namespace zr = vantor::zr;

std::string cstr(std::string_view s) { return std::string(s); }

}  // namespace

void TableForwarder::addQueries() {
  auto& op = operations_;
  op["0471"] = [](std::string_view p) { return dec(zr::zr_Query(cstr(p).c_str())); };
  op["0519"] = [](std::string_view) { return dec(zr::zr_QueryRecCount()); };
  op["0570"] = [](std::string_view p) { return dec(zr::zr_QueryTest(cstr(p).c_str())); };
  // The query and the number of rows it leaves, as a table counts them
  // locally: the query's count when the expression is optimisable.
  op["0646"] = [](std::string_view p) {
    const std::string expression = cstr(p);
    const int32_t result = zr::zr_Query(expression.c_str());
    const int32_t rows = zr::zr_QueryTest(expression.c_str()) > 0 ? zr::zr_QueryRecCount() : zr::zr_RecCount();
    return hex(result, 8) + hex(rows, 8);
  };
  op["0630"] = [](std::string_view p) { return yn(zr::zr_QuerySetExact(isY(p) ? -1 : 0)); };
  op["0549"] = [](std::string_view p) { return yn(zr::zr_GetQueryBit(parseDec(p))); };
  op["0585"] = [](std::string_view p) -> std::optional<std::string> {
    PayloadFields f(p);
    const int32_t record = f.hexField(8);
    zr::zr_SetQueryBit(record, f.flag() ? -1 : 0);
    return std::nullopt;
  };
  op["0592"] = [](std::string_view p) -> std::optional<std::string> {
    zr::zr_SetFilter(cstr(p).c_str());
    return std::nullopt;
  };
  op["0539"] = [](std::string_view) { return text(zr::zr_DBFilter()); };
  op["0590"] = [](std::string_view p) {
    PayloadFields f(p);
    const int16_t child = int16_t(f.hexField(8));
    zr::zr_SetRelation(child, cstr(f.tail()).c_str());
    return std::string();
  };
  op["0571"] = [](std::string_view p) { return dec(zr::zr_WorkArea(cstr(trimmed(p)).c_str())); };
  op["0530"] = [](std::string_view p) { return text(zr::zr_Alias(int16_t(parseDec(p)))); };

  // Hand-made record filters (saved to and restored from files beside the table).
  op["0596"] = [](std::string_view) { return dec(zr::zr_RYOFilterCopy()); };
  op["0597"] = [](std::string_view) { return dec(zr::zr_RYOFilterCreate()); };
  op["0598"] = [](std::string_view p) { return yn(zr::zr_RYOFilterDestroy(int16_t(parseHex(p)))); };
  op["0595"] = [](std::string_view p) {
    PayloadFields f(p);
    const int16_t filter = int16_t(f.hexField(4));
    return yn(zr::zr_RYOFilterActivate(filter, int16_t(f.hexField(4))));
  };
  // The record number takes as many digits as it needs beyond four.
  op["0599"] = [](std::string_view p) {
    PayloadFields f(p);
    const int16_t filter = int16_t(f.hexField(4));
    return yn(zr::zr_RYOFilterGetBit(filter, parseHex(f.tail())));
  };
  op["0602"] = [](std::string_view p) {
    PayloadFields f(p);
    const int16_t filter = int16_t(f.hexField(4));
    const int32_t record = f.hexField(8);
    return yn(zr::zr_RYOFilterSetBit(filter, record, f.flag() ? -1 : 0));
  };
  op["0601"] = [this](std::string_view p) {
    PayloadFields f(p);
    const int16_t filter = int16_t(f.hexField(4));
    return yn(zr::zr_RYOFilterSave(filter, areaFile(f.tail()).c_str()));
  };
  op["0600"] = [this](std::string_view p) { return yn(zr::zr_RYOFilterRestore(areaFile(p).c_str())); };
}

}  // namespace standin
