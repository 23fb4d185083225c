/*
 * Keeps the process-wide message list and turns error codes into exception texts. The list starts
 * from the built-in table, and Load may replace it wholly from a "code=text" file. formMessage
 * looks a code up, adds the prefix and the detail, and reports the result to the callback or a
 * message box when the report level allows. Reports the core engine sends through
 * EngineErrorCallback wait in EngineErrors until RaiseQueryError appends them to the next error
 * and empties the list.
 */
#include "errors.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "number_text.h"
#include "os/folder_listings.h"
#include "os/library.h"
#include "os/os_error.h"
#include "os/ui.h"

namespace mxesql {
namespace {

struct BuiltIn {
  int32_t code;
  const char* text;
};
const BuiltIn kBuiltIn[] = {
#include "message_table.inc"
};

constexpr size_t kMaxEntry = 255;  // texts are loaded through a 256-character buffer

// Only codes in these two ranges enter the list. Codes 10 and 20 become Prefix and
// UnregisteredFormat instead, and every other code in a table or file is ignored.
bool wantedCode(int32_t code) { return (code >= 100 && code <= 211) || (code >= 500 && code <= 613); }

// Reads a message file: one "code=text" per line, "\n" in a text for a line
// feed, lines starting with '#' ignored. False when there is no such file.
bool readMessageFile(const std::filesystem::path& path, std::vector<std::pair<int32_t, std::string>>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // Files with CRLF line ends read like LF ones. Lines without '=', or whose code is not an
    // integer, are skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    int32_t code = 0;
    if (eq == std::string::npos || !tryStrToInt(std::string_view(line).substr(0, eq), code)) continue;
    std::string text;
    for (size_t i = eq + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
        text += '\n';
        ++i;
      } else {
        text += line[i];
      }
    }
    out.emplace_back(code, text.substr(0, kMaxEntry));
  }
  return true;
}

std::filesystem::path findIgnoringCase(const std::string& folder, const std::string& name) {
  if (folder.empty()) return {};  // never the working folder
  try {
    const std::optional<std::filesystem::path> found = os::findFileIgnoringCase(folder, name);
    std::error_code ec;
    if (found && std::filesystem::is_regular_file(*found, ec)) return *found;
  } catch (const os::OsError&) {
    // Unread, the messages stay the built-in ones, as for a missing file.
  }
  return {};
}

}  // namespace

std::string builtInMessage(int32_t code) {
  for (const auto& b : kBuiltIn)
    if (b.code == code) return b.text;
  return {};
}

TErrList& TErrList::instance() {
  static TErrList list;
  return list;
}

TErrList::TErrList() { loadBuiltIn(); }

void TErrList::loadBuiltIn() {
  items_.clear();
  Prefix = builtInMessage(10);
  UnregisteredFormat = builtInMessage(20);
  for (const auto& b : kBuiltIn)
    if (wantedCode(b.code)) AddMessage(b.code, b.text);
}

void TErrList::Reset() {
  loadBuiltIn();
  ReportLevel = 1;
  Callback = nullptr;
}

void TErrList::Load(const std::string& language, const std::string& folder) {
  // Only the first three characters name the file, so "ENUS" and "ENU" both look for the extension
  // ENU.
  const std::string abbreviation = language.substr(0, 3);
  std::vector<std::pair<int32_t, std::string>> entries;
  const auto path = findIgnoringCase(folder, "VantorSQL." + abbreviation);
  // A missing or unreadable file leaves the built-in messages in place, never a partly emptied
  // list.
  if (path.empty() || !readMessageFile(path, entries)) {
    loadBuiltIn();
    return;
  }
  items_.clear();
  Prefix.clear();
  UnregisteredFormat.clear();
  // The stable sort keeps file order among equal codes, so the first line for a code wins, both
  // for Prefix and through AddMessage. A file without code 10 or 20 leaves those texts empty.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [code, text] : entries) {
    // An empty text does not claim its code, so a later line with the same code can still claim
    // it.
    if (text.empty()) continue;
    if (code == 10 && Prefix.empty()) Prefix = text;
    else if (code == 20 && UnregisteredFormat.empty()) UnregisteredFormat = text;
    else if (wantedCode(code)) AddMessage(code, text);
  }
}

void TErrList::LoadForLanguage(const std::string& language) {
  // Its address lets the OS find the module holding this code and so its folder. An unknown folder
  // becomes an empty string, which Load treats as no file.
  static const int anchor = 0;  // an address inside the module that holds this code
  const auto folder = os::moduleFolder(&anchor);
  Load(language, folder ? folder->string() : std::string());
}

// Linear search. The returned pointer stays valid only until the list changes, since adding or
// clearing may move the entries.
const std::string* TErrList::Find(int32_t code) const {
  for (const auto& item : items_)
    if (item.first == code) return &item.second;
  return nullptr;
}

bool TErrList::AddMessage(int32_t code, const std::string& text) {
  if (Find(code) == nullptr) items_.emplace_back(code, text);
  return false;
}

namespace {

// Writes the unregistered format with the code in place of its one "%d".
std::string formatUnregistered(const std::string& format, int32_t code) {
  const size_t at = format.find("%d");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + std::to_string(code) + format.substr(at + 2);
}

std::string formMessage(int32_t code, int32_t level, const char* detail) {
  TErrList& list = TErrList::instance();
  const std::string* entry = list.Find(code);
  // An unknown code yields the unregistered text alone, with no detail and no report.
  if (entry == nullptr) return formatUnregistered(list.UnregisteredFormat, code);
  std::string message = list.Prefix + ":" + std::to_string(code) + " " + *entry;
  if (detail != nullptr) message += std::string(" ") + detail;
  // A ReportLevel of 0 silences errors raised at level 1. When a callback is set it is told
  // instead of showing a message box, and it gets the entry text rather than the whole message.
  if (list.ReportLevel >= level) {
    if (list.Callback != nullptr) list.Callback(code, entry->c_str(), detail, 0);
    else os::ui::showMessage(list.Caption, message);
  }
  return message;
}

// The engine's texts put their detail on a line of its own ("MXE type
// invalid\nF B"); an error text is one line, so each line break, with the
// blanks around it, becomes one blank.
std::string onOneLine(const std::string& text) {
  std::string line;
  for (size_t at = 0; at < text.size();) {
    // Blanks before a break are dropped, and the run of blanks and breaks after it is skipped, so
    // "a \r\n  b" becomes "a b". No blank is added at the end.
    const size_t lineBreak = text.find_first_of("\r\n", at);
    if (lineBreak == std::string::npos) {
      line.append(text, at);
      break;
    }
    size_t end = lineBreak;
    while (end > at && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    line.append(text, at, end - at);
    at = text.find_first_not_of(" \t\r\n", lineBreak);
    if (at != std::string::npos && !line.empty()) line += ' ';
  }
  return line;
}

}  // namespace

EKDExpt::EKDExpt(int32_t code, int32_t level, const char* detail)
    : std::runtime_error(formMessage(code, level, detail)), Code(code) {}

EngineErrors& EngineErrors::instance() {
  static EngineErrors errors;
  return errors;
}

void EngineErrors::Add(int32_t code, const std::string& text) {
  codes_.push_back(code);
  texts_.push_back(text);
}

std::string EngineErrors::TakeReport() {
  std::string report;
  if (!codes_.empty()) {
    report = "<<MXE error report:";
    for (size_t i = 0; i < codes_.size(); ++i) report += " Error: " + std::to_string(codes_[i]) + " " + texts_[i];
    report += ">>";
  }
  codes_.clear();
  texts_.clear();
  return report;
}

void EngineErrorCallback(const EngineErrorRecord* record) {
  try {
    if (record == nullptr) return;
    std::string text;
    if (record->text1) text += record->text1;
    if (record->text2) text += record->text2;
    EngineErrors::instance().Add(record->code, onOneLine(text));
  } catch (...) {
    // A report that cannot be kept is dropped; the engine's call must return.
  }
}

void RaiseQueryError(int32_t code, const std::string& detail) {
  const std::string combined = detail + EngineErrors::instance().TakeReport();
  // The detail and the report are joined without a separator. An empty result passes null, so the
  // message gets no trailing blank.
  throw EKDExpt(code, 1, combined.empty() ? nullptr : combined.c_str());
}

void RaiseQueryErrorCode(int32_t code) { RaiseQueryError(code, std::string()); }

}  // namespace mxesql
