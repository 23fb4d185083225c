// The filter builder for a work area: the alias field list that a host
// fills before the dialog, and the dialog itself, shown through the host's
// form (os/filter_builder.h) over a model of the area's fields and tags.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// Appends the field `info->fieldNumber` of the table under `info`'s alias and
// field name to the area's alias field list. Returns 1; 0 with 1500 reported
// when the area has no such field, with 4000 when there is no memory.
uint16_t addFilterAlias(WORKAREA* area, TableArea& table, const DBFILTERALIAS* info);

// Runs the dialog: the area's dialog mode picks the executing dialog or the
// one with Go, `text` (else the area's filterDialogText) is the expression
// to start from. Afterwards the area's filterDialogText is the built text in
// the task's text buffer, or null when the dialog was cancelled or built
// nothing; the alias field list is freed. Returns 1 executed, 0 cancelled.
// Without a host form nothing is shown, the text stays and the result is 0.
uint16_t runFilterDialog(WORKAREA* area, TableArea& table, void* parent, const uint8_t* text);

// Frees the alias field list of an area whose dialog never ran (its table
// is closing).
void releaseFilterAliases(WORKAREA* area);

}  // namespace mxe::driver
