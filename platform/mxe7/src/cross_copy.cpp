/*
 * Copies records from one work area to another when each area is served by its own driver,
 * carrying every value through the engine. copyAcrossDrivers checks the field pairs, optionally
 * sets the condition as the source's filter, then walks the source from the top. For each record
 * copyRecord appends a blank target record, writes the plain fields as one record image, then
 * hands numbers, memos and "V" fields to the target's driver one at a time. Side bundles an area
 * with its number so each driver call runs under an AreaScope for that area. The target is flushed
 * at the end even after a failed record.
 */
#include "cross_copy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine.h"
#include "errors.h"
#include "os/file.h"

namespace mxe7 {
namespace {

constexpr size_t kTextCapacity = 1024;  // what a value cell hands out as text, its zero included

bool numeric(char type) { return type == 'N' || type == 'F'; }
bool memoLike(char type) { return type == 'M' || type == 'G'; }

struct Side {
  HostArea& host;
  int16_t number;
  const DRIVERFUNCTABLE& driver() const { return *host.driver->table; }
  // The cell is taken by value and the driver-filled copy is returned, so callers pass a prepared
  // template and read the result; emptyTest goes to the driver as its last argument.
  VALUE get(uint16_t field, VALUE value, int emptyTest = 0) const {
    AreaScope scope(number);
    driver().dbfGetValue(host.area, field, &value, emptyTest);
    return value;
  }
  bool put(uint16_t field, VALUE value) const {
    AreaScope scope(number);
    return driver().dbfPutValue(host.area, field, &value) != 0;
  }
  // The buffer is sized recordLength and starts as blanks; its pointer is the cell's data, so
  // whatever the driver writes there for field 0 is what comes back.
  std::vector<uint8_t> image() const {
    std::vector<uint8_t> bytes(host.recordLength, ' ');
    VALUE value{};
    value.data.ptr = bytes.data();
    get(0, value);
    return bytes;
  }
};

// A picture or binary memo goes over through a file: the target's driver
// then gives it the header of its kind.
bool copyBinaryMemo(const Side& source, uint16_t s, const Side& target, uint16_t t, uint16_t kind, int32_t length) {
  // An empty memo needs no temporary file and counts as copied.
  if (length <= 0) return true;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  VALUE blob{};
  blob.type = MXE_VT_BLOB;
  blob.data.ptr = bytes.data();
  blob.memoLength = length;
  // The source may hand back fewer bytes than were asked for; the buffer is then cut to the length
  // it reported, and a non-positive length counts as copied.
  blob = source.get(s, blob);
  if (blob.memoLength <= 0) return true;
  bytes.resize(static_cast<size_t>(blob.memoLength));
  os::File file = os::createTemporaryFile(os::temporaryFolder(), "mxecopy");
  const std::filesystem::path path = file.path();
  bool ok = false;
  // The catch only removes the temporary file before rethrowing; the normal path removes it below,
  // including when the target's put fails.
  try {
    file.writeAt(0, bytes.data(), bytes.size());
    file.close();
    VALUE put{};
    // The target gets the file's path as text, and the type tells it whether to read a picture or
    // a binary memo file.
    put.type = kind == MXE_VT_PICTURE ? MXE_VT_PICTURE : MXE_VT_BLOB_FILE;
    const std::string name = path.string();
    put.data.ptr = const_cast<char*>(name.c_str());
    ok = target.put(t, put);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    throw;
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return ok;
}

bool copyMemo(const Side& source, uint16_t s, const Side& target, uint16_t t) {
  VALUE kind{};
  // MXE_VT_GET asks what kind of value the field holds before any data is read, so binary memos
  // take the file route with their reported length.
  kind.type = MXE_VT_GET;
  kind = source.get(s, kind);
  if (kind.type == MXE_VT_PICTURE || kind.type == MXE_VT_BLOB_FILE)
    return copyBinaryMemo(source, s, target, t, kind.type, kind.memoLength);
  VALUE text{};
  text.type = MXE_VT_MEMO;
  text = source.get(s, text);
  auto* block = static_cast<char*>(text.data.ptr);
  // No memo block means nothing to copy, which counts as success.
  if (block == nullptr) return true;
  VALUE put{};
  put.type = MXE_VT_MEMO;
  put.data.ptr = block;
  const bool ok = put.data.ptr && target.put(t, put);
  // The block came from the source's driver and is freed here whether or not the put succeeded.
  std::free(block);
  return ok;
}

// A "V" field's value by its kind: a date, a logical, a number or a text.
bool copyVariable(const Side& source, uint16_t s, const Side& target, uint16_t t) {
  VALUE kind{};
  kind.type = MXE_VT_GET;
  kind = source.get(s, kind);
  VALUE value{};
  std::string text;
  switch (kind.type) {
    case MXE_VT_JULIAN:
    case MXE_VT_LOGICAL:
      value.type = kind.type;
      break;
    case MXE_VT_NUMERIC:
      // A number with decimals goes across as a double, a whole number as a long.
      value.type = kind.decimals ? MXE_VT_DOUBLE : MXE_VT_LONG;
      break;
    default:
      value.type = MXE_VT_STRING;
      // Any other kind is read as text into a kTextCapacity buffer that the source fills.
      text.assign(kTextCapacity, '\0');
      value.data.ptr = text.data();
      break;
  }
  value = source.get(s, value);
  // A zero Julian date is left unwritten and counts as copied.
  if (value.type == MXE_VT_JULIAN && value.data.i32 == 0) return true;
  return target.put(t, value);
}

// One record: the plain fields through the record image, then every value
// that needs the target's driver (numbers, memos, "V" fields).
bool copyRecord(const Side& source, const Side& target, const std::vector<DBTRANSPAIR>& pairs) {
  {
    AreaScope scope(target.number);
    // The blank record is appended first so the image and value writes below land on it; here a
    // non-zero result is failure.
    if (target.driver().dbfAppend(target.host.area, 0) != 0) return false;
  }
  const std::vector<uint8_t> in = source.image();
  std::vector<uint8_t> out = target.image();
  // The first byte marks deletion: a source byte of '*' or 'D' leaves the target marked '*',
  // anything else gives a blank.
  out[0] = in[0] == '*' || in[0] == 'D' ? '*' : ' ';
  for (const DBTRANSPAIR& pair : pairs) {
    const FieldInfo& s = source.host.fields[pair.source - 1];
    const FieldInfo& t = target.host.fields[pair.target - 1];
    // A numeric target is skipped here and written later only when its source is numeric too;
    // memo-like and "V" fields need the target driver's own form.
    if (memoLike(s.type) || memoLike(t.type) || s.type == 'V' || t.type == 'V' || numeric(t.type)) continue;
    // Source width 10 into target width 6 copies six bytes and pads none; width 4 into 6 copies
    // four bytes and pads two blanks.
    const size_t n = std::min(s.width, t.width);
    std::memcpy(out.data() + t.offset, in.data() + s.offset, n);
    std::memset(out.data() + t.offset + n, ' ', t.width - n);
  }
  {
    AreaScope scope(target.number);
    // dbfPutRec reports failure as zero, unlike dbfAppend above.
    if (target.driver().dbfPutRec(target.host.area, out.data()) == 0) return false;
  }
  bool ok = true;
  for (const DBTRANSPAIR& pair : pairs) {
    const FieldInfo& s = source.host.fields[pair.source - 1];
    const FieldInfo& t = target.host.fields[pair.target - 1];
    // Each copy is evaluated before `&& ok`, so one failed field does not stop the remaining
    // fields.
    if (memoLike(s.type) && memoLike(t.type)) {
      ok = copyMemo(source, pair.source, target, pair.target) && ok;
    } else if (s.type == 'V' && t.type == 'V') {
      ok = copyVariable(source, pair.source, target, pair.target) && ok;
    } else if (numeric(s.type) && numeric(t.type)) {
      VALUE number{};
      number.type = MXE_VT_DOUBLE;
      number = source.get(pair.source, number, 1);
      // A blank number stays blank.
      if (!(number.empty && number.data.d == 0)) ok = target.put(pair.target, number) && ok;
    }
  }
  return ok;
}

}  // namespace

bool copyAcrossDrivers(int16_t from, int16_t to, const char* condition, const std::vector<DBTRANSPAIR>& pairs) {
  Engine& e = engine();
  const Side source{e.areas[from], from};
  const Side target{e.areas[to], to};
  // All pairs are checked before anything is written; the report names the source number even when
  // the target number is the one out of range.
  for (const DBTRANSPAIR& pair : pairs)
    if (pair.source < 1 || pair.source > source.host.fields.size() || pair.target < 1 ||
        pair.target > target.host.fields.size()) {
      reportError(1500, std::to_string(pair.source));
      return false;
    }
  // This scope covers the filter, count, positioning and skips on the source; copyRecord opens the
  // target's own scope for its calls.
  AreaScope scope(from);
  if (condition != nullptr && *condition != '\0') {
    DBFILTERINFO filter{};
    filter.text.type = MXE_VT_STRING;
    filter.text.data.ptr = const_cast<char*>(condition);
    if (source.driver().dbfSetFilter(source.host.area, &filter) == 0) return false;
  }
  // Records appended meanwhile (a table copied into itself) are not visited.
  int32_t remaining = 0;
  source.driver().dbfRecCount(source.host.area, &remaining);
  source.driver().dbfGoTop(source.host.area);
  bool ok = true;
  // remaining-- caps the visits at the count taken before the loop; eof is tested before each copy
  // and the skip follows each copy.
  for (int eof = 0; remaining-- > 0; source.driver().dbfSkip(source.host.area, 1)) {
    source.driver().dbfEof(source.host.area, &eof);
    if (eof) break;
    if (!copyRecord(source, target, pairs)) {
      ok = false;
      break;
    }
  }
  {
    AreaScope targetScope(to);
    // A failed flush also makes the whole copy false.
    if (target.driver().dbfFlush(target.host.area) == 0) ok = false;
  }
  return ok;
}

}  // namespace mxe7
