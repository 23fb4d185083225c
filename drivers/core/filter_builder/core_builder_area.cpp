/*
 * Carries out the filter builder's actions on a driver work area through the host's callback
 * table, and gathers the field and tag lists the dialog offers. Each action that calls the host
 * first makes this area the task's current area with CurrentAreaSwitch. Every callback is checked
 * before use, and a missing one gives a neutral result: no change, false, 0 or an empty text. The
 * filter state is read straight from the TableArea rather than asked of the host.
 */
#include "filter_builder/core_builder_area.h"

#include <cstring>
#include <string>

#include "area/relation_links.h"
#include "base/driver_context.h"

namespace mxe::driver {
namespace {

// The host's callback table; any entry may be null, and each use in this file checks the entry it
// calls.
const COREFUNCTABLE& core() { return *driverContext().core; }

// The host compiles the filter as typed: the table's OEM flag must not
// recode the text on the way.
class OemFlagOff {
 public:
  // Zeroes the flag for the guard's lifetime and puts the saved value back in the destructor, also
  // when the host call throws. Copying is deleted so the value is restored exactly once.
  explicit OemFlagOff(TableArea& table) : table_(table), saved_(table.oemFlag) { table_.oemFlag = 0; }
  ~OemFlagOff() { table_.oemFlag = saved_; }
  OemFlagOff(const OemFlagOff&) = delete;
  OemFlagOff& operator=(const OemFlagOff&) = delete;

 private:
  TableArea& table_;
  int32_t saved_;
};

// Host callbacks may return null; an empty string keeps name.empty() and c_str()[0] defined below.
// For an empty type text, c_str()[0] is the terminating zero, which skipped drops.
std::string text(const char* value) { return value ? value : ""; }

// Fields a filter condition cannot compare.
bool skipped(char type, std::string_view types) { return type == 0 || types.find(type) != std::string_view::npos; }

}  // namespace

// Calls the host's filter setter with no expression while this area is current; does nothing when
// the host lacks that callback.
void CoreBuilderArea::clearFilter() {
  CurrentAreaSwitch current(taskOf(area_), area_->areaNumber);
  if (core().setAreaFilter) core().setAreaFilter(nullptr);
}

// False when the callback is missing or returns zero. The OEM guard is declared after the area
// switch, so it is undone before the switch is.
bool CoreBuilderArea::setFilter(const std::string& expression) {
  CurrentAreaSwitch current(taskOf(area_), area_->areaNumber);
  OemFlagOff oem(table_);
  return core().setAreaFilter && core().setAreaFilter(expression.c_str()) != 0;
}

// Taken from the table's own state: either a compiled filter code or an active query counts.
bool CoreBuilderArea::hasFilterOrQuery() { return bool(table_.conditions.filterCode) || table_.query.active(); }

// The model keeps this text at construction as the filter that cancel puts back.
std::string CoreBuilderArea::filterText() {
  return table_.conditions.filterCode ? table_.conditions.filterText : std::string();
}

int32_t CoreBuilderArea::countRecords() {
  CurrentAreaSwitch current(taskOf(area_), area_->areaNumber);
  return core().countRecords ? core().countRecords() : 0;
}

// A missing callback rates 0, which the model reports as "cannot be optimized".
int CoreBuilderArea::rateExpression(const std::string& expression) {
  CurrentAreaSwitch current(taskOf(area_), area_->areaNumber);
  OemFlagOff oem(table_);
  return core().rateExpression ? core().rateExpression(expression.c_str()) : 0;
}

std::string CoreBuilderArea::hostText(int32_t number) {
  return core().resourceText ? text(core().resourceText(number)) : std::string();
}

// Each entry is a tab-separated line; for example alias CUST, field NAME, type C, width 10 and 0
// decimals give "CUST\tNAME\tC\t10\t0". The alias and field names are fixed-size arrays, so
// strnlen bounds them even where they lack a terminator.
std::vector<BuilderField> builderFields(WORKAREA* area, bool& fromAliasList) {
  std::vector<BuilderField> fields;
  fromAliasList = area->filterAliasList != nullptr;
  if (fromAliasList) {
    for (const FILTERALIASENTRY* e = area->filterAliasList; e; e = e->next) {
      if (skipped(e->type, "GMV")) continue;
      const std::string alias(e->alias, strnlen(e->alias, sizeof e->alias));
      const std::string name(e->fieldName, strnlen(e->fieldName, sizeof e->fieldName));
      fields.push_back({alias + "\t" + name + "\t" + e->type + "\t" + std::to_string(e->length) + "\t" +
                            std::to_string(e->decimals),
                        upperName(name), e->type});
    }
    return fields;
  }
  const COREFUNCTABLE& c = core();
  // All five callbacks are needed for one row; without any one of them the list is empty and
  // fromAliasList is false.
  if (!c.fieldCount || !c.fieldNameByRef || !c.fieldTypeText || !c.fieldWidth || !c.fieldDecimals) return fields;
  CurrentAreaSwitch current(taskOf(area), area->areaNumber);
  const int16_t count = c.fieldCount();
  // The host numbers fields from 1 to count.
  for (int16_t i = 1; i <= count; ++i) {
    const std::string name = text(c.fieldNameByRef(i));
    const char type = text(c.fieldTypeText(name.c_str())).c_str()[0];
    if (name.empty() || skipped(type, "BGMPV")) continue;
    fields.push_back({name + "\t" + type + "\t" + std::to_string(c.fieldWidth(name.c_str())) + "\t" +
                          std::to_string(c.fieldDecimals(name.c_str())),
                      upperName(name), type});
  }
  return fields;
}

// Empty order slots are skipped. characterKey tells chooseEntry to insert QKEYVAL for the tag
// rather than its key text.
std::vector<BuilderTag> builderTags(TableArea& table) {
  std::vector<BuilderTag> tags;
  for (const auto& order : table.orders) {
    if (order) tags.push_back({order->name, order->keyText, order->keyType == kKeyCharacter});
  }
  return tags;
}

}  // namespace mxe::driver
