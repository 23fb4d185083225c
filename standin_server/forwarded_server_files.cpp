// Requests about the server and the files of its databases: names, file
// transfer, file tests and deletion, index files of a table, the date, the
// users and the log. Only files inside the database folders are reached.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

#include "os/file.h"
#include "table_forwarder.h"
#include "wire_text.h"

namespace standin {
namespace {

namespace fs = std::filesystem;

std::string lines(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string list;
  for (const std::string& n : names) list += n + "\r\n";
  return list;
}

// The files of a folder whose extension (upper-cased) is one of `extensions`
// and, with `stem` set, whose name part before it is `stem` (upper-cased).
std::vector<std::string> filesIn(const fs::path& folder, std::initializer_list<const char*> extensions,
                                 const std::string& stem = {}) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = upper(entry.path().extension().string());
    if (std::none_of(extensions.begin(), extensions.end(), [&](const char* e) { return extension == e; })) continue;
    if (!stem.empty() && upper(entry.path().stem().string()) != stem) continue;
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// A file another user holds open cannot be opened alone (the share modes of
// the engine's files).
bool inUse(const fs::path& file) {
  try {
    os::File::open(file, os::Access::ReadOnly, os::Share::Exclusive);
    return false;
  } catch (const std::exception&) {
    return fs::exists(file);
  }
}

// Now as days since 30 December 1899 with the time of day as fraction.
double serverDateTime() {
  using namespace std::chrono;
  const auto now = system_clock::now().time_since_epoch();
  return double(duration_cast<milliseconds>(now).count()) / 86'400'000.0 + 25569.0;
}

}  // namespace

void TableForwarder::addServerFiles() {
  auto& op = operations_;
  op["0459"] = [this](std::string_view) { return hex(++serialCounter_, 4); };
  op["0053"] = [](std::string_view) { return std::string("STANDIN"); };
  op["0036"] = [this](std::string_view p) {
    PayloadFields f(p);
    const std::string_view database = f.raw(kP255);
    std::ifstream in(tablePath(database, f.tail()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  op["0037"] = [this](std::string_view p) {
    PayloadFields f(p);
    std::ofstream out(databaseFile(f), std::ios::binary | std::ios::trunc);
    out.write(f.tail().data(), std::streamsize(f.tail().size()));
    return std::string();
  };
  op["0038"] = [this](std::string_view p) {
    PayloadFields f(p);
    return hex(int64_t(fs::file_size(databaseFile(f))), 8);
  };
  op["0054"] = [this](std::string_view p) {
    PayloadFields f(p);
    return yn(fs::is_regular_file(databaseFile(f)));
  };
  // A file is deleted only while nobody has it open: Linux would let it
  // go from under the user that has.
  op["0055"] = [this](std::string_view p) {
    PayloadFields f(p);
    const fs::path file = databaseFile(f);
    if (!fs::is_regular_file(file) || inUse(file)) return yn(false);
    std::error_code error;
    return yn(fs::remove(file, error));
  };
  op["0071"] = [this](std::string_view p) {
    PayloadFields f(p);
    return yn(inUse(databaseFile(f)));
  };
  op["0039"] = [this](std::string_view) {
    std::vector<std::string> names;
    for (const auto& [name, folder] : settings_.databases) names.push_back(name);
    return lines(names);
  };
  op["0040"] = [this](std::string_view p) {
    const auto found = settings_.databases.find(upper(trimmed(p)));
    if (found == settings_.databases.end()) return std::string();
    return lines(filesIn(found->second, {".DBF"}));
  };
  // The index files of a table: its structural index and the single
  // indexes of the same name, by the table's type.
  op["0046"] = [this](std::string_view p) {
    PayloadFields f(p);
    const fs::path table = databaseFile(f);
    const int32_t type = parseDec(f.tail());
    const std::string stem = upper(table.stem().string());
    if (type == 2) return lines(filesIn(table.parent_path(), {".CDX", ".IDX"}, stem));
    return lines(filesIn(table.parent_path(), {".NZR", ".NTX"}, stem));
  };
  // The files of a database folder that match a pattern ("*.DBF" and the like).
  op["0058"] = [this](std::string_view p) {
    PayloadFields f(p);
    const std::string folder(trimmed(f.raw(kP255)));
    const std::string pattern = upper(trimmed(f.tail()));
    for (const auto& [name, path] : settings_.databases) {
      if (fs::path(folder).lexically_normal() != path.lexically_normal() && upper(folder) != name) continue;
      std::vector<std::string> names;
      const std::string suffix = pattern.starts_with("*") ? pattern.substr(1) : pattern;
      for (const auto& entry : fs::directory_iterator(path)) {
        const std::string n = entry.path().filename().string();
        if (entry.is_regular_file() && (suffix.empty() || upper(n).ends_with(suffix))) names.push_back(n);
      }
      return lines(names);
    }
    return std::string();
  };
  op["0056"] = [](std::string_view) { return number(serverDateTime()); };
  op["0062"] = [this](std::string_view) { return user_.empty() ? std::string() : user_ + "\r\n"; };
}

}  // namespace standin
