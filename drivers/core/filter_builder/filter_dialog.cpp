/*
 * Links a work area to the filter builder. It keeps the area's alias field list as a singly linked
 * chain of entries allocated through the core function table. It runs the dialog by filling a
 * BuilderSetup from the area and table and handing a FilterBuilderModel, bound to a
 * CoreBuilderArea, to the host's form. It then copies the built text into the task's text buffer.
 * The alias list is freed after every run, including one that throws, so aliases added before a
 * dialog serve that one dialog only.
 */
#include "filter_builder/filter_dialog.h"

#include <algorithm>
#include <cstring>

#include "base/driver_context.h"
#include "base/errors.h"
#include "filter_builder/core_builder_area.h"
#include "filter_builder/filter_builder.h"
#include "os/filter_builder.h"

namespace mxe::driver {
namespace {

// Copies `from` into the fixed text cell `to`, cut to fit with its terminator.
template <size_t N>
void copyCell(char (&to)[N], const char* from) {
  // At most N - 1 bytes are read, so overlong text is cut and the cell's last byte stays zero;
  // with N = 8, "ADDRESS1" copies 7 bytes.
  const size_t n = from ? strnlen(from, N - 1) : 0;
  std::memcpy(to, from ? from : "", n);
  // The whole remainder is zeroed, not just one terminator byte.
  std::memset(to + n, 0, N - n);
}

}  // namespace

void releaseFilterAliases(WORKAREA* area) {
  FILTERALIASENTRY* entry = area->filterAliasList;
  // The head is detached before any entry is released, so the area never points at freed entries
  // while the walk runs.
  area->filterAliasList = nullptr;
  const COREFUNCTABLE* core = driverContext().core;
  while (entry) {
    FILTERALIASENTRY* next = entry->next;
    if (core && core->release) core->release(entry);
    entry = next;
  }
}

uint16_t addFilterAlias(WORKAREA* area, TableArea& table, const DBFILTERALIAS* info) {
  // fieldNumber counts from 1: with 3 fields, 1 to 3 pass and 0 or 4 is reported under the given
  // field name.
  if (!info || info->fieldNumber < 1 || info->fieldNumber > table.fields.size()) {
    reportError(kErrFieldNotFound, info && info->fieldName ? info->fieldName : "");
    return 0;
  }
  auto* entry = static_cast<FILTERALIASENTRY*>(driverContext().core->allocate(sizeof(FILTERALIASENTRY)));
  if (!entry) {
    reportCode(kErrMemory);
    return 0;
  }
  const DbfField& field = table.fields[info->fieldNumber - 1];
  entry->next = nullptr;
  copyCell(entry->alias, info->alias);
  copyCell(entry->fieldName, info->fieldName);
  // Type, length and decimals come from the table's own field, not from `info`.
  entry->type = field.type;
  entry->length = field.length;
  entry->decimals = field.decimals;
  // Walking to the tail keeps the entries in the order they were added.
  FILTERALIASENTRY** tail = &area->filterAliasList;
  while (*tail) tail = &(*tail)->next;
  *tail = entry;
  return 1;
}

uint16_t runFilterDialog(WORKAREA* area, TableArea& table, void* parent, const uint8_t* text) {
  TASKSTATE* task = taskOf(area);
  // The task's text is emptied first, so a run that shows nothing leaves no earlier built text
  // there.
  if (task) task->text[0] = 0;

  BuilderSetup setup;
  setup.executeMode = area->filterDialogMode != 0;
  setup.caption = area->filterDialogTitle ? area->filterDialogTitle : "Filter Builder: " + table.fileName;
  const char* initial = text ? reinterpret_cast<const char*>(text) : area->filterDialogText;
  setup.initialText = initial ? initial : "";
  setup.fields = builderFields(area, setup.aliasFields);
  // Only the executing dialog offers tags.
  if (setup.executeMode) setup.tags = builderTags(table);

  CoreBuilderArea actions(area, table);
  FilterBuilderModel model(std::move(setup), actions);
  bool shown = false;
  try {
    shown = os::ui::showFilterBuilder(model, parent);
  } catch (...) {
    releaseFilterAliases(area);
    throw;
  }
  releaseFilterAliases(area);
  if (!shown) return 0;

  // A dialog closed without a result counts as 0.
  const uint16_t result = uint16_t(model.result().value_or(0));
  const std::string& built = model.builtText();
  if (task) {
    // Text longer than the buffer is cut to leave room for the terminator.
    const size_t n = std::min(built.size(), sizeof task->text - 1);
    std::memcpy(task->text, built.data(), n);
    task->text[n] = 0;
  }
  // filterDialogText points into the task's buffer rather than holding its own copy; a zero result
  // or an empty text leaves it null.
  area->filterDialogText = result != 0 && task && task->text[0] ? task->text : nullptr;
  return result;
}

}  // namespace mxe::driver
