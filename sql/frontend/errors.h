// Errors of the SQL engine: EKDExpt with its numeric code, the process-wide
// message list that maps codes to texts (built in, or replaced by a message
// file named after the language setting), the pending reports of the core
// engine that are appended to the next raised error, and the reporting of each
// raised error to a callback or a message box.
#pragma once

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mxesql {

// The callback the exported interface installs: code, entry text, detail or
// null, reserved 0. Its result is not used.
using ErrorCallback = int32_t (*)(int32_t code, const char* message, const char* detail, int32_t reserved);

class EKDExpt : public std::runtime_error {
 public:
  // Forms the message of `code` with the optional detail and reports it.
  // Every raiser in the system passes level 1.
  EKDExpt(int32_t code, int32_t level, const char* detail);
  int32_t Code;
};

// The message list; one per process.
class TErrList {
 public:
  static TErrList& instance();

  // Loads the messages: the file "VantorSQL.<language>" in `folder` when it can
  // be read, else the built-in table. A file replaces the table wholly.
  void Load(const std::string& language, const std::string& folder);
  // Load from the folder of the module that contains the SQL engine.
  void LoadForLanguage(const std::string& language);
  // Restores the built-in table, level 1 and no callback (for tests and attach).
  void Reset();

  const std::string* Find(int32_t code) const;
  // Adds an entry unless the code is present; always returns false.
  bool AddMessage(int32_t code, const std::string& text);
  void SetReportLevel(int32_t level) { ReportLevel = level; }

  int32_t ReportLevel = 1;
  std::string Prefix;
  std::string UnregisteredFormat;
  ErrorCallback Callback = nullptr;
  std::string Caption = "VantorSQL.DllUnknown version";

 private:
  TErrList();
  void loadBuiltIn();
  std::vector<std::pair<int32_t, std::string>> items_;
};

// The pending reports of the core engine, shared by every connection.
class EngineErrors {
 public:
  static EngineErrors& instance();
  void Add(int32_t code, const std::string& text);
  // "<<MXE error report: Error: <code> <text>...>>", or empty; empties the list.
  std::string TakeReport();
  size_t Count() const { return codes_.size(); }
  // Whether a report from the `from`th on has a code other than those of
  // a lock another user holds (its refusal, the notice of the wait).
  bool AnyBesidesLockRefusal(size_t from) const {
    for (size_t i = from; i < codes_.size(); ++i)
      if (codes_[i] != 1700 && codes_[i] != 8200) return true;
    return false;
  }

 private:
  std::vector<int32_t> codes_;
  std::vector<std::string> texts_;
};

// The core engine's error callback record: code first, the two texts in the
// third and fourth 32-bit words (here: named fields). Either text may be null.
struct EngineErrorRecord {
  int32_t code;
  int32_t reserved;
  const char* text1;
  const char* text2;
};
// Appends the record to EngineErrors; never throws.
void EngineErrorCallback(const EngineErrorRecord* record);

// Raises EKDExpt with the detail followed directly by the pending engine report.
[[noreturn]] void RaiseQueryError(int32_t code, const std::string& detail);
[[noreturn]] void RaiseQueryErrorCode(int32_t code);

// The built-in text of a code (empty when the code has none); also strings 10 and 20.
std::string builtInMessage(int32_t code);

}  // namespace mxesql
