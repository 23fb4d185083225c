// Memo fields of the current record: texts read (handed to the caller, who
// frees them with zr_MemDealloc) and put, binary data read into the caller's
// buffer, written from memory and copied to a file, and the tests for a
// memo that holds nothing.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver_loader.h"
#include "engine.h"
#include "errors.h"
#include "os/file.h"
#include "structure.h"

using namespace mxe7;

namespace {

constexpr int32_t kErrMemoFieldRequired = 3600;
constexpr int32_t kErrBadAddress = 3050;

bool isMemoField(const FieldRef& ref) { return ref.info->type == 'M'; }

// The memo's text through the driver (a block from the engine's allocate,
// or null when the field has none).
char* memoText(const FieldRef& ref, const DRIVERFUNCTABLE& driver, int16_t lineWidth) {
  VALUE value{};
  value.type = MXE_VT_MEMO;
  value.length = static_cast<uint16_t>(lineWidth > 0 ? lineWidth : 0);
  driver.dbfGetValue(ref.host->area, ref.number, &value, 0);
  return static_cast<char*>(value.data.ptr);
}

// The memo's kind as the driver tells it: its value type, and in memoLength
// the length of its own bytes (text, picture or BLOB) where the file keeps one.
VALUE memoKind(const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
  VALUE value{};
  value.type = MXE_VT_GET;
  driver.dbfGetValue(ref.host->area, ref.number, &value, 0);
  return value;
}

// Copies at most `capacity` bytes of the memo's binary data into `buffer`;
// the number copied.
int32_t readBlob(const FieldRef& ref, const DRIVERFUNCTABLE& driver, void* buffer, int32_t capacity) {
  if (capacity <= 0) return 0;
  VALUE value{};
  value.type = MXE_VT_BLOB;
  value.data.ptr = buffer;
  value.memoLength = capacity;
  driver.dbfGetValue(ref.host->area, ref.number, &value, 0);
  return value.memoLength > 0 ? value.memoLength : 0;
}

// The text of a text memo whose file keeps no length for it: a DBT file
// ends a text with a mark, where FPT and ZMT files store its length and hand
// it out as bytes. Nothing for any other memo.
std::optional<std::string> unmeasuredText(const FieldRef& ref, const DRIVERFUNCTABLE& driver, const VALUE& kind) {
  if (kind.type != MXE_VT_MEMO || kind.memoLength > 0) return std::nullopt;
  VALUE value{};
  value.type = MXE_VT_MEMO;
  driver.dbfGetValue(ref.host->area, ref.number, &value, 0);
  std::string text;
  if (value.data.ptr != nullptr && value.memoLength > 0)
    text.assign(static_cast<const char*>(value.data.ptr), size_t(value.memoLength));
  std::free(value.data.ptr);
  return text;
}

// The length of the memo's own bytes as the blob calls hand them out: a
// picture's or binary memo's, a text memo's text on every memo file.
int32_t blobLength(const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
  const VALUE kind = memoKind(ref, driver);
  if (const auto text = unmeasuredText(ref, driver, kind)) return static_cast<int32_t>(text->size());
  return std::max(kind.memoLength, int32_t{0});
}

// Copies the memo's own bytes into `buffer`, which holds blobLength bytes;
// the number copied.
int32_t copyBlob(const FieldRef& ref, const DRIVERFUNCTABLE& driver, void* buffer) {
  const VALUE kind = memoKind(ref, driver);
  if (const auto text = unmeasuredText(ref, driver, kind)) {
    if (!text->empty()) std::memcpy(buffer, text->data(), text->size());
    return static_cast<int32_t>(text->size());
  }
  return readBlob(ref, driver, buffer, std::max(kind.memoLength, int32_t{0}));
}

bool onlyBlanks(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

MXE7_EXPORT char* zr_GetMemo(const char* field, int16_t lineWidth) {
  return entry<char*>("zr_GetMemo", nullptr, [&] {
    return onField(field, static_cast<char*>(nullptr), [&](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      if (!isMemoField(ref)) {
        reportError(kErrMemoFieldRequired);
        return static_cast<char*>(nullptr);
      }
      if (char* text = memoText(ref, driver, lineWidth)) return text;
      // No memo reads as an empty text, which the caller frees like any other.
      return static_cast<char*>(std::calloc(1, 1));
    });
  });
}

MXE7_EXPORT int16_t zr_PutMemo(const char* field, const char* text) {
  return entry<int16_t>("zr_PutMemo", 0, [&] {
    if (text == nullptr) {
      reportError(kErrBadAddress);
      return int16_t{0};
    }
    return onField(field, int16_t{0}, [&](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      VALUE value{};
      value.type = MXE_VT_MEMO;
      value.data.ptr = const_cast<char*>(text);
      return truth(driver.dbfPutValue(ref.host->area, ref.number, &value) != 0);
    });
  });
}

MXE7_EXPORT int32_t zr_GetBlobLength(const char* field) {
  return entry<int32_t>("zr_GetBlobLength", 0, [&] {
    return onField(field, int32_t{0}, [&](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      if (!isMemoField(ref)) {
        reportError(kErrMemoFieldRequired);
        return int32_t{0};
      }
      return blobLength(ref, driver);
    });
  });
}

// The caller's buffer holds zr_GetBlobLength bytes: never more is copied.
MXE7_EXPORT int32_t zr_GetBlob(const char* field, void* buffer) {
  return entry<int32_t>("zr_GetBlob", 0, [&] {
    if (buffer == nullptr) {
      reportError(kErrBadAddress);
      return int32_t{0};
    }
    return onField(field, int32_t{0}, [&](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      if (!isMemoField(ref)) {
        reportError(kErrMemoFieldRequired);
        return int32_t{0};
      }
      return copyBlob(ref, driver, buffer);
    });
  });
}

MXE7_EXPORT int32_t zr_PutBlob(const char* field, const void* data, int32_t size) {
  return entry<int32_t>("zr_PutBlob", 0, [&] {
    if (size < 0 || (data == nullptr && size > 0)) {
      reportError(kErrBadAddress);
      return int32_t{0};
    }
    return onField(field, int32_t{0}, [&](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      VALUE value{};
      value.type = MXE_VT_BLOB;
      value.data.ptr = const_cast<void*>(data);
      value.memoLength = size;
      if (driver.dbfPutValue(ref.host->area, ref.number, &value) == 0) return int32_t{0};
      return size;
    });
  });
}

MXE7_EXPORT int16_t zr_BlobToFile(const char* field, const char* fileName) {
  return entry<int16_t>("zr_BlobToFile", 0, [&] {
    if (fileName == nullptr || *fileName == '\0') {
      reportError(kErrBadAddress);
      return int16_t{0};
    }
    return onField(field, int16_t{0}, [&](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      if (!isMemoField(ref)) {
        reportError(kErrMemoFieldRequired);
        return int16_t{0};
      }
      std::vector<uint8_t> bytes(static_cast<size_t>(blobLength(ref, driver)));
      bytes.resize(static_cast<size_t>(copyBlob(ref, driver, bytes.data())));
      // An existing file is replaced only once the whole copy is written;
      // a system failure leaves it as it was (reported as 8000).
      os::writeFileReplacing(fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      return truth(true);
    });
  });
}

namespace {

// A binary date-time holds none when its driver reads no text out of it
// (day 0, as other programs write it, or blanks).
bool noDateTime(const FieldRef& ref) { return onlyBlanks(driverFieldText(ref)); }

bool binaryDateTime(const FieldRef& ref) { return ref.info->type == 'T' && ref.info->binaryNumber(); }

}  // namespace

// A memo field is null when it refers to no memo, a date-time when it holds
// none; any other field when it holds only blanks (the table keeps no other
// kind of null).
MXE7_EXPORT int16_t zr_IsNull(const char* field) {
  return entry<int16_t>("zr_IsNull", 0, [&] {
    return onField(field, int16_t{0}, [](const FieldRef& ref, const DRIVERFUNCTABLE&) {
      if (binaryDateTime(ref)) return truth(noDateTime(ref));
      if (!readRecordImage(*ref.host)) return int16_t{0};
      const auto* bytes = ref.host->record.data() + ref.info->offset;
      if (isMemoField(ref) && ref.info->width == 4) {
        // A binary reference: 0 or four blanks.
        uint32_t block = 0;
        std::memcpy(&block, bytes, sizeof block);
        return truth(block == 0 || block == 0x20202020);
      }
      const std::string_view text(reinterpret_cast<const char*>(bytes), ref.info->width);
      return truth(text.find_first_not_of(isMemoField(ref) ? " 0" : " ") == std::string_view::npos);
    });
  });
}

MXE7_EXPORT int16_t zr_Empty(const char* field) {
  return entry<int16_t>("zr_Empty", 0, [&] {
    return onField(field, int16_t{0}, [](const FieldRef& ref, const DRIVERFUNCTABLE& driver) {
      if (isMemoField(ref)) {
        const VALUE kind = memoKind(ref, driver);
        // Pictures and BLOBs are empty only without bytes; texts also when blank.
        if (kind.type != MXE_VT_MEMO) return truth(kind.memoLength <= 0);
        char* text = memoText(ref, driver, 0);
        const bool empty = text == nullptr || onlyBlanks(text);
        std::free(text);
        return truth(empty);
      }
      if (binaryDateTime(ref)) return truth(noDateTime(ref));
      if (!readRecordImage(*ref.host)) return int16_t{0};
      const std::string_view text(reinterpret_cast<const char*>(ref.host->record.data()) + ref.info->offset,
                                  ref.info->width);
      if (ref.info->type == 'L') return truth(text.empty() || std::strchr("FNTYfnty", text[0]) == nullptr || text[0] == 0);
      return truth(text.find_first_not_of(' ') == std::string_view::npos);
    });
  });
}
