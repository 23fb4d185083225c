// The four exported functions. Each works on its own snapshot of the shared
// settings and its own writer or reader state, so calls from several threads
// do not disturb each other; no exception leaves an export.
#include <cstdio>
#include <cstring>
#include <new>

#include "mxecrypt7.h"
#include "settings.h"
#include "stream_io.h"
#include "zip_errors.h"
#include "zip_reader.h"
#include "zip_writer.h"

// Gives each export C linkage and default symbol visibility, so it stays exported even when the
// library is built with hidden visibility.
#define MXE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Truncates each text to its field and always NUL-terminates it; a null error pointer is ignored.
void fill(MxeError* error, const char* kind, const char* message) {
  if (!error) return;
  std::snprintf(error->kind, sizeof error->kind, "%s", kind);
  std::snprintf(error->message, sizeof error->message, "%s", message);
}

// Returns 0 and empties both error fields on success, or 1 with the fields filled. bad_alloc is
// caught before std::exception because it derives from it and would otherwise be reported as a
// generic "Exception".
template <typename Body>
int32_t guarded(MxeError* error, Body body) {
  try {
    body();
    if (error) error->kind[0] = error->message[0] = 0;
    return 0;
  } catch (const mxezip::ZipError& e) {
    fill(error, e.kind(), e.what());
  } catch (const std::bad_alloc&) {
    fill(error, "EOutOfMemory", "Out of memory");
  } catch (const std::exception& e) {
    fill(error, "Exception", e.what());
  } catch (...) {
    fill(error, "Exception", "Unknown error");
  }
  return 1;
}

}  // namespace

MXE_EXPORT int32_t CompressStream(MxeStream* source, MxeStream* dest, MxeError* error) {
  return guarded(error, [&] {
    mxezip::CallerStream in(source), out(dest);
    // Clearing first means an early return still leaves dest empty while the call reports success.
    out.clear();
    in.seek(0);
    const mxezip::CompressionSettings settings = mxezip::currentSettings();
    // A blank or whitespace-only name skips the work and returns 0 with dest empty.
    if (mxezip::trimmedName(settings.entryName).empty()) return;
    mxezip::PackStreamEntry(in, out, settings.entryName, settings.packLevel);
    // Rewinds dest so the caller reads the result from its start.
    out.seek(0);
  });
}

MXE_EXPORT int32_t UnCompressStream(MxeStream* source, MxeStream* dest, MxeError* error) {
  return guarded(error, [&] {
    mxezip::CallerStream in(source), out(dest);
    out.clear();
    const mxezip::CompressionSettings settings = mxezip::currentSettings();
    if (mxezip::trimmedName(settings.entryName).empty()) return;
    in.seek(0);
    mxezip::UnpackEntriesToStream(in, out, settings.entryName, settings.expandLimit);
    out.seek(0);
  });
}

MXE_EXPORT int32_t SetCompressionLevel(int32_t level, MxeError* error) {
  return guarded(error, [&] { mxezip::setPackLevel(level); });
}

MXE_EXPORT int32_t SetCompressionPassword(const char* value, MxeError* error) {
  // A null pointer is stored as an empty name, which makes later compress and uncompress calls
  // produce nothing.
  return guarded(error, [&] { mxezip::setEntryName(value ? std::string(value) : std::string()); });
}
