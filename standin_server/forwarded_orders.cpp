// Orders of the current work area: choosing one, its keys and scope, and
// the index files: making, opening, closing and rebuilding them.
#include <algorithm>
#include <vector>

#include "engine/engine_reports.h"
#include "engine/mxe_engine.h"
#include "table_forwarder.h"
#include "wire_text.h"

namespace standin {
namespace {

namespace zr = vantor::zr;

// Copies the view into an owned string so that c_str() gives a NUL-terminated buffer. The
// temporary lives until the end of the full expression, which covers the engine call it is passed
// to.
std::string cstr(std::string_view s) { return std::string(s); }

// Whether the current order runs backwards, by its tag's definition.
int16_t currentOrderDescending() {
  const int16_t order = zr::zr_IndexOrd();
  const int16_t tags = zr::zr_TagCount();
  // Order 0, or an order past the last tag (for example any order when the area has no tags),
  // answers 0 without asking the engine for tag info.
  if (order < 1 || order > tags) return 0;
  // The engine fills a caller-owned array with one entry per tag. Orders are 1-based, so order 3
  // of 4 tags reads info[2].
  std::vector<ZR_TAGINFO> info(static_cast<size_t>(tags));
  ZR_TAGSINFO all{int32_t(info.size()), info.data()};
  // A zero result from the tag-info call is taken as not descending, rather than reading entries
  // the engine may not have filled.
  if (zr::zr_TagInfo(&all) == 0) return 0;
  return info[size_t(order - 1)].descending ? 1 : 0;
}

}  // namespace

// Each handler takes the request payload, calls one engine function on the current work area and
// turns its result into answer text. Numbers go back through dec, yn or text.
void TableForwarder::addOrders() {
  auto& op = operations_;
  op["0507"] = [](std::string_view p) { return dec(zr::zr_SetOrder(int16_t(parseHex(p)))); };
  op["0553"] = [](std::string_view) { return dec(zr::zr_IndexType()); };
  op["0526"] = [](std::string_view) { return dec(zr::zr_IndexOrd()); };
  op["0527"] = [](std::string_view) { return dec(zr::zr_TagCount()); };
  op["0528"] = [](std::string_view) { return dec(currentOrderDescending()); };
  // The tag number arrives as hex here, while the index-name request below reads its number as
  // decimal.
  op["0518"] = [](std::string_view p) { return text(zr::zr_TagName(int16_t(parseHex(p)))); };
  op["0525"] = [](std::string_view p) { return text(zr::zr_IndexName(int16_t(parseDec(p)))); };
  op["0517"] = [](std::string_view p) { return dec(zr::zr_TagArea(cstr(p).c_str())); };
  op["0554"] = [](std::string_view) { return text(zr::zr_IndexKey()); };
  op["0555"] = [](std::string_view) { return text(zr::zr_IndexKeyField()); };
  op["0552"] = [](std::string_view) { return text(zr::zr_IndexCondition()); };
  op["0579"] = [](std::string_view) { return text(zr::zr_KeyData()); };
  op["0513"] = [](std::string_view p) { return text(zr::zr_Descend(cstr(p).c_str())); };
  op["0568"] = [](std::string_view) { return yn(zr::zr_IndexFlip()); };
  // Tag names are trimmed of padding before they reach the engine.
  op["0496"] = [](std::string_view p) { return yn(zr::zr_KeyAdd(cstr(trimmed(p)).c_str())); };
  op["0497"] = [](std::string_view p) { return yn(zr::zr_KeyDrop(cstr(trimmed(p)).c_str())); };
  op["0631"] = [](std::string_view p) { return yn(zr::zr_TagDelete(cstr(trimmed(p)).c_str())); };
  op["0603"] = [](std::string_view p) {
    PayloadFields f(p);
    // The tag comes from the first field, kP10 wide, and everything after it is passed whole as
    // the key.
    const std::string tag = f.padded(kP10);
    return yn(zr::zr_RYOKeyAdd(tag.c_str(), cstr(f.tail()).c_str()));
  };
  op["0604"] = [](std::string_view p) { return yn(zr::zr_RYOKeyDrop(cstr(trimmed(p)).c_str())); };
  op["0567"] = [](std::string_view p) {
    PayloadFields f(p);
    // Two 4-digit hex lengths come first, then two raw fields kP255 wide. Each length picks the
    // used part of its field and is capped at the field width. For example, length 3 over "ABC"
    // plus padding gives "ABC".
    const size_t lowLength = size_t(f.hexField(4)), highLength = size_t(f.hexField(4));
    const std::string_view lowField = f.raw(kP255), highField = f.raw(kP255);
    const std::string low(lowField.substr(0, std::min(lowLength, kP255)));
    const std::string high(highField.substr(0, std::min(highLength, kP255)));
    return yn(zr::zr_SetScope(low.c_str(), high.c_str()));
  };
  op["0550"] = [](std::string_view p) { return text(zr::zr_GetScope(int16_t(parseDec(p)))); };
}

void TableForwarder::addIndexFiles() {
  auto& op = operations_;
  // An index file named by the client lies beside its table; no name means
  // the table's structural index.
  auto indexFile = [this](std::string_view name) {
    // A blank or all-space name yields an empty string rather than a path.
    return trimmed(name).empty() ? std::string() : areaFile(name).string();
  };
  op["0534"] = [indexFile](std::string_view p) {
    PayloadFields f(p);
    const std::string file = indexFile(f.raw(kP255));
    const std::string key = f.padded(kP255);
    // The options number is a decimal field. The descending flag becomes -1 or 0, the engine's
    // true and false as used throughout these calls.
    const int16_t options = int16_t(f.decField(kP10));
    const bool descending = f.flag();
    const std::string condition = f.padded(kP255);
    // Earlier reports are cleared first, so the refusal answer added after a failed build concerns
    // this call.
    vantor::ForgetEngineReports();
    const int16_t order = zr::zr_Index(file.c_str(), key.c_str(), options, descending ? -1 : 0, condition.c_str());
    // A positive order is success and answers the number alone. 0 or less is followed by the
    // refusal.
    return dec(order) + (order > 0 ? std::string() : refusalAnswer());
  };
  op["0564"] = [indexFile](std::string_view p) {
    PayloadFields f(p);
    const std::string file = indexFile(f.raw(kP255));
    const std::string tag = f.padded(kP255);
    const std::string key = f.padded(kP255);
    const int16_t options = int16_t(f.decField(kP10));
    const bool descending = f.flag();
    const std::string condition = f.padded(kP255);
    vantor::ForgetEngineReports();
    // Same as the index build above, with a tag name read between the file and the key.
    const int16_t order =
        zr::zr_IndexTag(file.c_str(), tag.c_str(), key.c_str(), options, descending ? -1 : 0, condition.c_str());
    return dec(order) + (order > 0 ? std::string() : refusalAnswer());
  };
  op["0620"] = [this](std::string_view p) {
    PayloadFields f(p);
    // The file path is resolved from the payload fields by databaseFile, not by the
    // beside-the-table rule used for index names.
    const std::filesystem::path file = databaseFile(f);
    return dec(zr::zr_IndexOpen(file.c_str()));
  };
  // Closing answers with an empty string; there is nothing to report back.
  op["0551"] = [](std::string_view) { zr::zr_IndexClose(); return std::string(); };
  op["0533"] = [](std::string_view) { zr::zr_CloseIndexes(); return std::string(); };
  // The reindex result is wrapped by stepAnswer like other single engine steps.
  op["0542"] = [](std::string_view) { return stepAnswer([] { return zr::zr_Reindex(); }); };
}

}  // namespace standin
