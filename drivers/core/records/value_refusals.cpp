/*
 * Builds the "NAME (T)" text for a field and reports each kind of refused value under its error
 * number, with a prefix naming the refusal.
 */
#include "records/value_refusals.h"

#include <cstring>

#include "base/errors.h"

namespace mxe::driver {

std::string fieldOfReport(const DbfField& field) {
  // strnlen keeps the read inside the name array, even when the name fills it with no closing
  // zero.
  return std::string(field.name, strnlen(field.name, sizeof field.name)) + " (" + field.type + ")";
}

void reportIntegerOverflow(const DbfField& field) {
  reportError(kErrTypeMismatch, ("Integer overflow: " + fieldOfReport(field)).c_str());
}

void reportDateOutOfRange(const DbfField& field) {
  reportError(kErrTypeMismatch, ("Date out of range: " + fieldOfReport(field)).c_str());
}

void reportNumberOverflow(const DbfField& field) {
  reportError(kErrTypeMismatch, ("Numeric overflow: " + fieldOfReport(field)).c_str());
}

void reportNoValueOf(const DbfField& field) { reportError(kErrReplaceType, fieldOfReport(field).c_str()); }

}  // namespace mxe::driver
