// The program's ini files: an in-memory ini (sections of lines, names and
// values trimmed, plain lines without '=' kept in their section) that loads
// its text from a file or a string, tells by itself whether that text is
// enciphered, deciphers it, and saves it plain or enciphered. Changes reach
// the file only through Save.
//
// Plain form: cp1252 lines, each ended by CR LF: per section "[name]", its
// lines and one empty line. Enciphered form: UTF-16LE with its byte-order
// mark, one line of ciphertext (as many code units as the plain text, any
// value, CR and LF included) and CR LF.
//
// A text that deciphers to content without any section line (a wrong
// password, a damaged file) is refused with EConfigFile rather than read as
// an empty configuration. An empty or missing file is an empty configuration.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace surva {

class EConfigFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TSaveType { stWithoutChange = 0, stPlainText = 1, stEncryptedText = 2 };

class TOSLini {
 public:
  TOSLini() = default;

  // An empty password means the legacy password. Reading failures throw
  // os::OsError; content that cannot be the file's own throws EConfigFile.
  static TOSLini CreateFromFile(const std::filesystem::path& fileName, std::string_view password);
  static TOSLini CreateFromTEXT(std::u16string_view text, std::string_view password);

  const std::filesystem::path& FileName() const { return fileName_; }
  bool IsEncrypted() const { return isEncrypted_; }

  // The value after '=' of the section's first line with that name (names
  // and sections compare without regard to case), else the default.
  std::string ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) const;
  // Decimal, or hexadecimal after "$" or "0x"; the default when missing or not a number.
  int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const;
  // The section's lines as stored ("name=value" and plain lines); empty when missing.
  std::vector<std::string> ReadSectionValues(std::string_view section) const;
  std::vector<std::string> ReadSections() const;
  bool SectionExists(std::string_view section) const;

  // Sets "ident=value", replacing the first line of that name or adding one
  // (and the section) at the end. Refuses names and values with line breaks
  // and names with '=' (std::invalid_argument): they would change the file's lines.
  void WriteString(std::string_view section, std::string_view ident, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view ident, int32_t value);
  void EraseSection(std::string_view section);

  // Writes to fileName, or to FileName() when empty, replacing the file in
  // one step. stWithoutChange repeats the form the text was loaded in.
  void Save(TSaveType saveType, std::string_view password, const std::filesystem::path& fileName = {}) const;
  // The file's content as text: the ciphertext and CR LF, or the plain lines
  // each ended by CR LF (as code units of their cp1252 characters).
  std::u16string SaveText(bool blnMitVerschluesselung, std::string_view password) const;

  // Copies every section and line of another ini into this one; returns the
  // number of lines copied.
  int ImportFromFile(const std::filesystem::path& fileName, std::string_view password);
  int ImportFromTEXT(std::u16string_view text, std::string_view password);

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };

  void load(std::u16string_view text, std::string_view password);
  void takeLines(const std::vector<std::string>& lines);
  std::vector<std::string> contentLines() const;
  int importFrom(const TOSLini& other);
  const Section* findSection(std::string_view name) const;
  Section* findSection(std::string_view name);

  std::filesystem::path fileName_;
  bool isEncrypted_ = false;
  std::vector<Section> sections_;
};

}  // namespace surva
