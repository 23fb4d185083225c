// Field values of the current record: read as text, number, date or logical
// and written from them, through the driver's value cells.
#include <cstring>
#include <string>

#include "driver_loader.h"
#include "engine.h"
#include "errors.h"
#include "structure.h"

using namespace mxe7;

namespace {

// The field's bytes in the current record.
std::string_view rawField(const FieldRef& ref) {
  // When the current record image cannot be read, the view is empty and the callers return "".
  // Otherwise the view points into host->record, so callers copy it through keepText at once.
  if (!readRecordImage(*ref.host)) return {};
  return std::string_view(reinterpret_cast<const char*>(ref.host->record.data()) + ref.info->offset,
                          ref.info->width);
}

// A field whose bytes are no text: a "V" field (a packed date, a binary
// number or a text whose rest lies in the memo file) or a binary number.
bool storedAsText(const FieldInfo& info) { return info.type != 'V' && !info.binaryNumber(); }

// The field's text: its bytes, but for a field not stored as text the value
// its driver reads out of them.
std::string fieldText(const FieldRef& ref) {
  // For a text field this is a copy of the raw bytes, padding included. 'V' fields and binary
  // numbers are converted by the driver, because their bytes are not readable text.
  if (storedAsText(*ref.info)) return std::string(rawField(ref));
  return driverFieldText(ref);
}

// The cell's type tells the driver which conversion to make, and each caller reads the data member
// that matches it: d for MXE_VT_DOUBLE, i32 for MXE_VT_LONG, i16 for MXE_VT_SHORT. Whatever the
// driver leaves in the zero-initialised cell is the result.
VALUE getValue(const FieldRef& ref, const DRIVERFUNCTABLE& driver, uint16_t type,
               int emptyTest = 0) {
  VALUE value{};
  value.type = type;
  driver.dbfGetValue(ref.host->area, ref.number, &value, emptyTest);
  return value;
}

int16_t putValue(const char* name, const char* designator, VALUE value) {
  // Runs inside entry, so any exception becomes an error report with 0 as the result. The driver's
  // non-zero success becomes truth's -1.
  return entry<int16_t>(name, 0, [&] {
    return onField(designator, int16_t{0}, [&](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      return truth(driver.dbfPutValue(ref.host->area, ref.number, &value) != 0);
    });
  });
}

// A zero-filled value cell with only its type set; the callers fill the matching data member
// afterwards.
VALUE cell(uint16_t type) {
  VALUE value{};
  value.type = type;
  return value;
}

}  // namespace

MXE7_EXPORT const char* zr_GetString(const char* field) {
  return entry<const char*>("zr_GetString", "", [&] {
    return onField(field, "", [](const FieldRef& ref, const DRIVERFUNCTABLE&) {
      // Text fields hand out their raw bytes, trailing padding included; other fields go through
      // fieldText to get the driver's rendering.
      if (storedAsText(*ref.info)) return engine().keepText(rawField(ref));
      return engine().keepText(fieldText(ref));
    });
  });
}

MXE7_EXPORT const char* zr_GetByte(const char* field) {
  return entry<const char*>("zr_GetByte", "", [&] {
    return onField(field, "", [](const FieldRef& ref, const DRIVERFUNCTABLE&) {
      // Always the raw bytes, even for 'V' fields and binary numbers, whose contents are not text.
      return engine().keepText(rawField(ref));
    });
  });
}

MXE7_EXPORT const char* zr_GetTrimString(const char* field) {
  return entry<const char*>("zr_GetTrimString", "", [&] {
    return onField(field, "", [](const FieldRef& ref, const DRIVERFUNCTABLE&) {
      const std::string value = fieldText(ref);
      std::string_view text = value;
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      return engine().keepText(text);
    });
  });
}

MXE7_EXPORT double zr_GetDouble(const char* field) {
  return entry<double>("zr_GetDouble", 0.0, [&] {
    return onField(field, 0.0, [](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      return getValue(ref, driver, MXE_VT_DOUBLE).data.d;
    });
  });
}

MXE7_EXPORT int32_t zr_GetLong(const char* field) {
  return entry<int32_t>("zr_GetLong", 0, [&] {
    return onField(field, int32_t{0}, [](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      return getValue(ref, driver, MXE_VT_LONG).data.i32;
    });
  });
}

MXE7_EXPORT int16_t zr_GetInteger(const char* field) {
  return entry<int16_t>("zr_GetInteger", 0, [&] {
    return onField(field, int16_t{0}, [](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      return getValue(ref, driver, MXE_VT_SHORT).data.i16;
    });
  });
}

MXE7_EXPORT int16_t zr_GetLogical(const char* field) {
  return entry<int16_t>("zr_GetLogical", 0, [&] {
    return onField(field, int16_t{0}, [](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      // The driver's logical arrives in i32; truth turns any non-zero value into -1 and zero into
      // 0.
      return truth(getValue(ref, driver, MXE_VT_LOGICAL).data.i32 != 0);
    });
  });
}

MXE7_EXPORT int32_t zr_GetDateJulian(const char* field) {
  return entry<int32_t>("zr_GetDateJulian", 0, [&] {
    return onField(field, int32_t{0}, [](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      return getValue(ref, driver, MXE_VT_JULIAN).data.i32;
    });
  });
}

MXE7_EXPORT const char* zr_GetDateString(const char* field) {
  return entry<const char*>("zr_GetDateString", "", [&] {
    return onField(field, "", [](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      // The zeroed buffer and the forced final '\0' keep keepText's length scan inside the buffer
      // even if the driver fills every byte.
      char text[MXE_TASK_TEXT_SIZE] = {};
      VALUE value = cell(MXE_VT_DATE_STRING);
      value.data.ptr = text;
      driver.dbfGetValue(ref.host->area, ref.number, &value, 0);
      text[sizeof text - 1] = '\0';
      return engine().keepText(text);
    });
  });
}

// Hot: runs for every record a data-changing statement walks or writes. Kept
// together, this code misses less after each system write, which leaves the
// processor's caches and page translations cold.
MXE7_EXPORT __attribute__((hot)) int16_t zr_PutString(const char* field, const char* value) {
  VALUE v = cell(MXE_VT_STRING);
  // A null value is written as the empty string, so the driver is never handed a null pointer.
  v.data.ptr = const_cast<char*>(value != nullptr ? value : "");
  return putValue("zr_PutString", field, v);
}

MXE7_EXPORT int16_t zr_PutDateString(const char* field, const char* date) {
  VALUE v = cell(MXE_VT_DATE_STRING);
  v.data.ptr = const_cast<char*>(date != nullptr ? date : "");
  return putValue("zr_PutDateString", field, v);
}

MXE7_EXPORT int16_t zr_PutInteger(const char* field, int16_t value) {
  VALUE v = cell(MXE_VT_SHORT);
  v.data.i16 = value;
  return putValue("zr_PutInteger", field, v);
}

MXE7_EXPORT __attribute__((hot)) int16_t zr_PutLong(const char* field, int32_t value) {
  VALUE v = cell(MXE_VT_LONG);
  v.data.i32 = value;
  return putValue("zr_PutLong", field, v);
}

MXE7_EXPORT __attribute__((hot)) int16_t zr_PutLogical(const char* field, int16_t value) {
  VALUE v = cell(MXE_VT_LOGICAL);
  // Any non-zero flag is stored as 1, the same as zr_Replace does for logicals.
  v.data.i32 = value != 0 ? 1 : 0;
  return putValue("zr_PutLogical", field, v);
}

MXE7_EXPORT __attribute__((hot)) int16_t zr_PutDouble(const char* field, double value) {
  VALUE v = cell(MXE_VT_DOUBLE);
  v.data.d = value;
  return putValue("zr_PutDouble", field, v);
}

MXE7_EXPORT int16_t zr_Replace(const char* field, int16_t typeCode, const void* value) {
  return entry<int16_t>("zr_Replace", 0, [&]() -> int16_t {
    // The null check comes before the type switch, so no branch copies from a null pointer or
    // passes one on.
    if (value == nullptr) {
      reportError(3050);
      return 0;
    }
    VALUE v = cell(static_cast<uint16_t>(typeCode));
    // Each numeric case copies exactly the width of its data member with memcpy, so the caller's
    // pointer needs no particular alignment.
    switch (static_cast<uint16_t>(typeCode)) {
      case MXE_VT_SHORT:
        std::memcpy(&v.data.i16, value, sizeof v.data.i16);
        break;
      case MXE_VT_LONG:
      case MXE_VT_JULIAN:
        std::memcpy(&v.data.i32, value, sizeof v.data.i32);
        break;
      case MXE_VT_DOUBLE:
        std::memcpy(&v.data.d, value, sizeof v.data.d);
        break;
      // A logical arrives as a 16-bit flag, is read through memcpy and is normalised to 1 or 0 in
      // i32.
      case MXE_VT_LOGICAL: {
        int16_t flag = 0;
        std::memcpy(&flag, value, sizeof flag);
        v.data.i32 = flag != 0 ? 1 : 0;
        break;
      }
      case MXE_VT_STRING:
      case MXE_VT_DATE_STRING:
      case MXE_VT_MEMO:        // the memo text
      case MXE_VT_PICTURE:     // the name of the file to store
      case MXE_VT_BLOB_FILE:
        // Pointer types are passed through unchanged, so the caller's data must stay valid until
        // dbfPutValue returns.
        v.data.ptr = const_cast<void*>(value);
        break;
      default:
        // An unknown code reports 2800 with the code as the detail. Because that message has no
        // "%s", typeCode 42 gives "Invalid data type specified during replacement" followed by a
        // line reading "42".
        reportError(2800, std::to_string(typeCode));
        return 0;
    }
    // The field is looked up only after the value has been checked, so an invalid type never
    // reaches the driver.
    return onField(field, int16_t{0}, [&](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      return truth(driver.dbfPutValue(ref.host->area, ref.number, &v) != 0);
    });
  });
}
