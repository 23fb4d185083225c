/*
 * Reads and writes fields whose bytes hold a binary whole number, currency or date-time,
 * converting between the record buffer and a VALUE of the type the caller asks for. getBinaryValue
 * fills the value from the current record. putBinaryValue builds the new bytes in a local buffer
 * and copies them into the record, then calls goHot, only when the conversion reports kDone.
 * Failed writes go through reportRefused, which picks the message by form and outcome.
 * storedInUnknownForm singles out fields of a backlink-version table whose type has no binary
 * form.
 */
#include "records/binary_field_values.h"

#include <cstring>
#include <limits>
#include <string>

#include "base/driver_context.h"
#include "base/errors.h"
#include "records/field_values.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "records/value_refusals.h"
#include "values/dates.h"

namespace mxe::driver {

namespace {

constexpr uint8_t kCurrencyDecimals = 4;

// Overflow of a date-time reads as a date out of range and overflow of any other form as integer
// overflow; every other failure as a field with no value.
void reportRefused(const DbfField& field, BinaryForm form, BinaryConversion conversion) {
  if (conversion != BinaryConversion::kOverflow) {
    reportNoValueOf(field);
  } else if (form == BinaryForm::kDateTime) {
    reportDateOutOfRange(field);
  } else {
    reportIntegerOverflow(field);
  }
}

// The whole number a number field holds, within the bounds of the type asked.
template <class Whole>
Whole wholeOf(const DbfField& field, BinaryForm form, const uint8_t* bytes) {
  // The bounds of Whole let binaryWhole flag overflow; the overflow is reported, but whole is
  // still cast to Whole and returned, so the read goes on.
  int64_t whole = 0;
  const BinaryConversion conversion = binaryWhole(form, bytes, std::numeric_limits<Whole>::min(),
                                                  std::numeric_limits<Whole>::max(), whole);
  if (conversion == BinaryConversion::kOverflow) reportIntegerOverflow(field);
  return Whole(whole);
}

}  // namespace

bool storedInUnknownForm(const TableArea& table, const DbfField& field) {
  if (table.version() != kVersionBacklink) return false;
  switch (field.type) {
    // These letters are ordinary field types; any other letter counts as unknown only when
    // binaryFormOf finds no form for its type and length.
    case 'C': case 'N': case 'F': case 'D': case 'L': case 'M': case 'G': case 'V': return false;
    default: return binaryFormOf(field.type, field.length) == BinaryForm::kNone;
  }
}

uint16_t getBinaryValue(WORKAREA* area, TableArea& table, const DbfField& field, BinaryForm form, VALUE* value,
                        int emptyTest) {
  const uint8_t* bytes = table.record + field.offset;
  const bool dateTime = form == BinaryForm::kDateTime;
  value->length = field.length;
  switch (value->type) {
    // MXE_VT_GET only describes the value: it sets type, letter and decimals and reads none of the
    // field's bytes.
    case MXE_VT_GET:
      value->memoLength = 0;
      if (dateTime) {
        value->type = MXE_VT_JULIAN;
      } else {
        // A number, its letter where an N or F field has its own.
        value->type = MXE_VT_NUMERIC;
        value->data.bytes[0] = uint8_t(field.type);
        if (form == BinaryForm::kCurrency) value->decimals = kCurrencyDecimals;
        if (form == BinaryForm::kInteger) value->decimals = 0;
      }
      break;
    case MXE_VT_SHORT:
      value->data.i16 = wholeOf<int16_t>(field, form, bytes);
      break;
    case MXE_VT_LONG:
      value->data.i32 = wholeOf<int32_t>(field, form, bytes);
      break;
    case MXE_VT_DOUBLE:
      value->data.d = binaryNumber(form, bytes);
      // A zero may come from an empty field; only with emptyTest set is binaryFieldEmpty asked to
      // tell the two apart.
      if (emptyTest && value->data.d == 0) value->empty = binaryFieldEmpty(form, bytes) ? 1 : 0;
      break;
    case MXE_VT_JULIAN:
      // The stored day is a true julian day; the task's day numbers are offset.
      if (dateTime && !binaryFieldEmpty(form, bytes))
        value->data.i32 = int32_t(binaryDateTime(bytes).day - dateSettingsOf(taskOf(area)).dayOffset);
      break;
    case MXE_VT_STRING:
      copyValueText(value->data.ptr, binaryText(form, bytes), kValueTextCapacity);
      break;
    case MXE_VT_DATE_STRING:
      if (dateTime) {
        const std::string date = binaryFieldEmpty(form, bytes) ? std::string(8, ' ')
                                                                : binaryText(form, bytes).substr(0, 8);
        copyValueText(value->data.ptr, convDateToPicture(date, datePictureOf(taskOf(area))), MXE_DATE_PICTURE_SIZE);
      }
      break;
    default:
      break;
  }
  // Value types not handled here leave the value unchanged and still report success.
  return 1;
}

uint16_t putBinaryValue(WORKAREA* area, TableArea& table, const DbfField& field, BinaryForm form, VALUE* value) {
  // The new bytes are made apart: a refused value leaves the field as it was.
  uint8_t bytes[8] = {};
  // Starting at kNoValue refuses any value type that no case below handles.
  BinaryConversion conversion = BinaryConversion::kNoValue;
  TASKSTATE* task = taskOf(area);
  if (form == BinaryForm::kDateTime) {
    StoredDateTime dateTime;
    switch (value->type) {
      case MXE_VT_JULIAN:
        // The task's day numbers are offset; the stored day is a true julian day.
        if (value->data.i32 != 0) {
          // Julian 0 stores a default-built StoredDateTime instead of a day.
          conversion = storeBinaryDay(value->data.i32 + dateSettingsOf(task).dayOffset, bytes);
        } else {
          storeBinaryDateTime(dateTime, bytes);
          conversion = BinaryConversion::kDone;
        }
        break;
      case MXE_VT_DATE_STRING: {
        const char* text = static_cast<const char*>(value->data.ptr);
        const std::string date = convPictureToDate(text ? std::string_view(text, strnlen(text, 64)) : std::string_view(),
                                                   datePictureOf(task), dateSettingsOf(task));
        // A text that is no date stores none, as it leaves a date field blank.
        conversion = storeBinaryText(form, date, '.', bytes);
        break;
      }
      default: break;
    }
  }
  // The numeric and string types overwrite what the date-time switch set; the julian and
  // date-string results stand.
  switch (value->type) {
    case MXE_VT_SHORT: conversion = storeBinaryWhole(form, value->data.i16, bytes); break;
    case MXE_VT_LONG: conversion = storeBinaryWhole(form, value->data.i32, bytes); break;
    case MXE_VT_DOUBLE: conversion = storeBinaryNumber(form, value->data.d, bytes); break;
    case MXE_VT_STRING: {
      const char* text = static_cast<const char*>(value->data.ptr);
      conversion = storeBinaryText(form, text ? std::string_view(text, strnlen(text, kValueTextCapacity)) : "",
                                   driverContext().decimalSeparator, bytes);
      break;
    }
    default: break;
  }
  // A field with no binary form is refused whatever the conversion reported.
  if (form == BinaryForm::kNone) conversion = BinaryConversion::kNoValue;
  if (conversion != BinaryConversion::kDone) {
    reportRefused(field, form, conversion);
    return 0;
  }
  value->length = field.length;
  value->decimals = field.decimals;
  // Only field.length bytes of the 8-byte buffer are copied, so field.length must not exceed 8.
  std::memcpy(table.record + field.offset, bytes, field.length);
  goHot(area, table);
  return 1;
}

}  // namespace mxe::driver
