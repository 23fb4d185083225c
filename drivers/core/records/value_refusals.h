// Reports of values a field cannot hold: a number beyond the bytes or
// digits of the type it is read or stored in, a date beyond the years the
// field can show. Such a value is refused (6200), never cut or wrapped into
// another one that a caller or another program would take for it.
#pragma once

#include <string>

#include "area/table_area.h"

namespace mxe::driver {

// "NAME (T)": the field a report is about.
std::string fieldOfReport(const DbfField& field);

// 6200 with "Integer overflow: NAME (T)".
void reportIntegerOverflow(const DbfField& field);
// 6200 with "Date out of range: NAME (T)".
void reportDateOutOfRange(const DbfField& field);
// 6200 with "Numeric overflow: NAME (N)": a number whose digits the field has no room for.
void reportNumberOverflow(const DbfField& field);
// 2800 with "NAME (T)": a value that is no value of the field's type.
void reportNoValueOf(const DbfField& field);

}  // namespace mxe::driver
