/*
 * Holds an ini as a list of sections of trimmed lines and converts between that list and the two
 * file forms. CreateFromFile and CreateFromTEXT pass text to load. load uses countsAsEnciphered to
 * decide whether the text is ciphertext, deciphers it or narrows it to cp1252 lines, and hands the
 * lines to takeLines, which rebuilds sections_. Reads and writes touch sections_ only; Save
 * rebuilds the whole text through SaveText and contentLines. isEncrypted_ records the loaded form
 * so stWithoutChange can repeat it.
 */
#include "config/osl_ini.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "config/cipher.h"
#include "config/config_password.h"
#include "config/utf16_text.h"
#include "os/code_page.h"
#include "os/file.h"
#include "os/os_error.h"

namespace surva {
namespace {

const std::u16string_view kLineBreak = u"\r\n";

template <typename Char>
bool isBlankOrControl(Char c) {
  // Every code unit up to space counts, control characters and CR and LF included; the unsigned
  // cast keeps cp1252 bytes from 0x80 up, which are negative as plain char, from counting.
  return uint32_t(std::make_unsigned_t<Char>(c)) <= 0x20;
}

template <typename Char>
std::basic_string_view<Char> trimmed(std::basic_string_view<Char> s) {
  while (!s.empty() && isBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

// Lines as a string list splits them: at CR, LF or CR LF; a break at the very
// end gives no empty last line.
std::vector<std::u16string> splitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // A CR followed by LF ends one line, so "a\r\nb" gives two lines, while "a\r\r\nb" gives "a",
    // an empty line and "b".
    if (text[end] == u'\r' && start < text.size() && text[start] == u'\n') ++start;
  }
  return lines;
}

// A plain text shows itself by at least one empty line, section line or
// comment; a ciphertext has none of these (and no lines at all counts as one).
bool countsAsEnciphered(const std::vector<std::u16string>& lines) {
  for (const std::u16string& line : lines) {
    std::u16string_view t = trimmed(std::u16string_view(line));
    if (t.empty() || t.front() == u'[' || t.front() == u';') return false;
  }
  // Also reached for empty text, so an empty or missing file loads as enciphered, and
  // stWithoutChange then saves it enciphered.
  return true;
}

// The file's text by its byte-order mark; without one the bytes are cp1252.
std::u16string decodeByByteOrderMark(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return unitsFromLittleEndian(bytes.substr(2));
  if (bytes.starts_with("\xFE\xFF")) {
    std::string swapped(bytes.substr(2));
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    return unitsFromLittleEndian(swapped);
  }
  // A UTF-8 text is first narrowed to cp1252, then widened one unit per byte, like a text without
  // a mark.
  if (bytes.starts_with("\xEF\xBB\xBF")) return ansiToUtf16(os::utf8ToAnsi(bytes.substr(3)));
  return ansiToUtf16(bytes);
}

std::u16string withoutOneTrailingBreak(std::u16string_view text) {
  // Only one CR LF goes; a ciphertext unit just before it that is itself CR or LF stays.
  if (text.ends_with(kLineBreak)) text.remove_suffix(kLineBreak.size());
  return std::u16string(text);
}

std::u16string passwordUnits(std::string_view password) {
  // The password's cp1252 characters become code units, which runText turns into the key bytes; an
  // empty password selects the legacy one.
  return ansiToUtf16(password.empty() ? std::string_view(kLegacyConfigPassword) : password);
}

bool isSectionLine(std::string_view line) {
  std::string_view t = trimmed(line);
  return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// Content lines are those the ini keeps: not empty, not comments.
bool isContentLine(std::string_view line) {
  std::string_view t = trimmed(line);
  return !t.empty() && t.front() != ';';
}

std::string_view namePart(std::string_view line) {
  size_t eq = line.find('=');
  // A line that starts with '=' also yields an empty name, which importFrom treats like a plain
  // line.
  return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

std::optional<int32_t> parseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.starts_with('$')) {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Parsing into an unsigned value refuses a second sign, so "+-5" and "--5" are not numbers; any
  // trailing character refuses the whole text.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Hexadecimal may use all 32 bits (as $FFFFFFFF for -1); decimal must fit.
  uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  if (value > limit) return std::nullopt;
  // Hexadecimal reinterprets the 32 bits: "$FFFFFFFF" gives -1 and "-$FF" gives -255. Decimal
  // "-2147483648" passes its limit of 0x80000000 and negates to the lowest int32.
  int64_t signedValue = base == 16 ? int64_t(int32_t(uint32_t(value))) : int64_t(value);
  return int32_t(negative ? -signedValue : signedValue);
}

void refuseLineBreaks(std::string_view text, const char* what) {
  if (text.find_first_of("\r\n") != std::string_view::npos) {
    throw std::invalid_argument(std::string("ini ") + what + " holds a line break");
  }
}

}  // namespace

TOSLini TOSLini::CreateFromFile(const std::filesystem::path& fileName, std::string_view password) {
  TOSLini ini;
  ini.fileName_ = fileName;
  std::optional<std::u16string> fileText;
  if (!fileName.empty() && os::fileExists(fileName)) {
    // Kept as bytes until the form is known: an enciphered file is read
    // again as UTF-16LE whatever its first decoding made of it.
    std::string bytes = os::readWholeFile(fileName);
    std::u16string text = decodeByByteOrderMark(bytes);
    if (countsAsEnciphered(splitLines(text))) {
      // Only an FF FE mark is skipped; any other file is read as UTF-16LE from its first byte.
      fileText = unitsFromLittleEndian(bytes.starts_with("\xFF\xFE") ? std::string_view(bytes).substr(2)
                                                                     : std::string_view(bytes));
    } else {
      fileText = std::move(text);
    }
  }
  ini.load(fileText ? std::u16string_view(*fileText) : std::u16string_view(), password);
  return ini;
}

TOSLini TOSLini::CreateFromTEXT(std::u16string_view text, std::string_view password) {
  TOSLini ini;
  ini.load(text, password);
  return ini;
}

namespace {

// hasContent and hasSection sum up all lines, so load can tell a plain configuration from
// deciphered garbage.
struct PlainContent {
  std::vector<std::string> lines;
  bool hasContent = false;
  bool hasSection = false;
};

PlainContent plainContent(std::u16string_view units) {
  PlainContent content;
  for (const std::u16string& unitsLine : splitLines(units)) {
    std::string line = utf16ToAnsi(unitsLine);
    content.hasContent = content.hasContent || isContentLine(line);
    content.hasSection = content.hasSection || isSectionLine(line);
    content.lines.push_back(std::move(line));
  }
  return content;
}

PlainContent decipheredContent(std::u16string_view text, const std::vector<std::u16string>& lines,
                               std::string_view password) {
  // The ciphertext may hold CR and LF units of its own: it is the whole
  // text less the one line break that the file form adds after it.
  std::u16string ciphertext = lines.size() > 1 ? withoutOneTrailingBreak(text)
                              : lines.empty()  ? std::u16string()
                                               : lines.front();
  return plainContent(CipherDecryptText(ciphertext, passwordUnits(password)));
}

}  // namespace

void TOSLini::load(std::u16string_view text, std::string_view password) {
  std::vector<std::u16string> lines = splitLines(text);
  isEncrypted_ = countsAsEnciphered(lines);
  PlainContent content = isEncrypted_ ? decipheredContent(text, lines, password) : plainContent(text);
  if (!isEncrypted_ && content.hasContent && !content.hasSection) {
    // A ciphertext whose units happen to form an empty line (a CR unit at
    // its end, two breaks in a row) looks plain; as plain it has no section.
    PlainContent deciphered = decipheredContent(text, lines, password);
    // Taken as enciphered only if deciphering yields a section; otherwise the plain reading stands
    // and the check below refuses it.
    if (deciphered.hasSection) {
      isEncrypted_ = true;
      content = std::move(deciphered);
    }
  }
  // Text that has content but not one section line is not a configuration:
  // a wrong password or a damaged file. Reading it as empty would hand every
  // caller its defaults and let later saves overwrite the real settings.
  if (content.hasContent && !content.hasSection) {
    std::string name = fileName_.empty() ? std::string("(Text)") : os::utf8ToAnsi(fileName_.filename().string());
    throw EConfigFile(os::utf8ToAnsi("Die Konfigurationsdatei \"") + name +
                      os::utf8ToAnsi("\" kann nicht gelesen werden: sie ist beschädigt oder mit einem "
                                     "anderen Kennwort verschlüsselt."));
  }
  takeLines(content.lines);
}

void TOSLini::takeLines(const std::vector<std::string>& lines) {
  sections_.clear();
  Section* current = nullptr;
  for (const std::string& raw : lines) {
    std::string_view line = trimmed(std::string_view(raw));
    if (!isContentLine(line)) continue;
    if (isSectionLine(line)) {
      // "[ A ]" becomes the section "A". A repeated name gets a second section, which lookups
      // never reach because they stop at the first match.
      sections_.push_back({std::string(trimmed(line.substr(1, line.size() - 2))), {}});
      // Taken after each push_back, so a reallocation of sections_ never leaves it pointing at an
      // old element.
      current = &sections_.back();
      continue;
    }
    if (!current) continue;  // lines before the first section are not part of any
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      current->lines.emplace_back(line);
    } else {
      // " a = b " is stored as "a=b"; only the first '=' splits, so the value may hold more of
      // them.
      current->lines.push_back(std::string(trimmed(line.substr(0, eq))) + "=" +
                               std::string(trimmed(line.substr(eq + 1))));
    }
  }
}

const TOSLini::Section* TOSLini::findSection(std::string_view name) const {
  for (const Section& section : sections_) {
    if (os::equalsIgnoringCase(section.name, name)) return &section;
  }
  return nullptr;
}

TOSLini::Section* TOSLini::findSection(std::string_view name) {
  // Shares the const search; the result points into sections_ and becomes invalid after any
  // push_back or erase.
  return const_cast<Section*>(std::as_const(*this).findSection(name));
}

std::string TOSLini::ReadString(std::string_view section, std::string_view ident,
                                std::string_view defaultValue) const {
  if (const Section* found = findSection(section)) {
    for (const std::string& line : found->lines) {
      if (line.find('=') != std::string::npos && os::equalsIgnoringCase(namePart(line), ident)) {
        // The value after the first '=': reading "a" from "a=b=c" gives "b=c".
        return line.substr(line.find('=') + 1);
      }
    }
  }
  return std::string(defaultValue);
}

int32_t TOSLini::ReadInteger(std::string_view section, std::string_view ident, int32_t defaultValue) const {
  // Missing, empty and non-numeric values all fall back to the default, since each one parses to
  // nothing.
  return parseInteger(ReadString(section, ident, "")).value_or(defaultValue);
}

bool TOSLini::ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const {
  // Any nonzero number is true, so "2" and "$FF" read as true; text that is not a number gives the
  // default.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> TOSLini::ReadSectionValues(std::string_view section) const {
  const Section* found = findSection(section);
  return found ? found->lines : std::vector<std::string>();
}

std::vector<std::string> TOSLini::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& section : sections_) names.push_back(section.name);
  return names;
}

bool TOSLini::SectionExists(std::string_view section) const { return findSection(section) != nullptr; }

void TOSLini::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  refuseLineBreaks(section, "section");
  refuseLineBreaks(ident, "name");
  refuseLineBreaks(value, "value");
  // A name holding '=' would split at the wrong place when read back.
  if (ident.find('=') != std::string_view::npos) throw std::invalid_argument("ini name holds '='");
  Section* target = findSection(section);
  if (!target) {
    sections_.push_back({std::string(section), {}});
    target = &sections_.back();
  }
  std::string line = std::string(ident) + "=" + std::string(value);
  // Only the first line of that name is replaced, the same line ReadString returns.
  for (std::string& existing : target->lines) {
    if (existing.find('=') != std::string::npos && os::equalsIgnoringCase(namePart(existing), ident)) {
      existing = std::move(line);
      return;
    }
  }
  target->lines.push_back(std::move(line));
}

void TOSLini::WriteInteger(std::string_view section, std::string_view ident, int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

void TOSLini::EraseSection(std::string_view section) {
  // Removes every section of that name, duplicates included, unlike lookups, which take the first.
  std::erase_if(sections_, [&](const Section& s) { return os::equalsIgnoringCase(s.name, section); });
}

std::vector<std::string> TOSLini::contentLines() const {
  std::vector<std::string> lines;
  for (const Section& section : sections_) {
    lines.push_back("[" + section.name + "]");
    lines.insert(lines.end(), section.lines.begin(), section.lines.end());
    // Each section is followed by one empty line, which also marks a saved plain file as plain to
    // countsAsEnciphered.
    lines.emplace_back();
  }
  return lines;
}

std::u16string TOSLini::SaveText(bool blnMitVerschluesselung, std::string_view password) const {
  std::string joined;
  for (const std::string& line : contentLines()) joined += line + "\r\n";
  // Each cp1252 byte becomes one code unit; Save narrows them back.
  if (!blnMitVerschluesselung) return ansiToUtf16(joined);
  while (!joined.empty() && (joined.back() == '\r' || joined.back() == '\n')) joined.pop_back();
  return CipherEncryptText(ansiToUtf16(joined), passwordUnits(password)) + std::u16string(kLineBreak);
}

void TOSLini::Save(TSaveType saveType, std::string_view password, const std::filesystem::path& fileName) const {
  const std::filesystem::path& target = fileName.empty() ? fileName_ : fileName;
  if (target.empty()) throw std::invalid_argument("ini has no file to save to");
  // stPlainText always saves plain; stWithoutChange follows the form last loaded, including the
  // enciphered form given to empty or missing files.
  bool encipher = saveType == stEncryptedText || (saveType == stWithoutChange && isEncrypted_);
  std::u16string text = SaveText(encipher, password);
  // Enciphered text is written as FF FE plus UTF-16LE units, the form CreateFromFile reads again;
  // plain text goes back to one cp1252 byte per unit.
  os::writeFileReplacing(target, encipher ? "\xFF\xFE" + unitsToLittleEndian(text) : utf16ToAnsi(text));
}

// Counts every line of the other ini, including plain lines that are already present and so not
// added again.
int TOSLini::importFrom(const TOSLini& other) {
  int count = 0;
  for (const Section& section : other.sections_) {
    for (const std::string& line : section.lines) {
      std::string_view name = namePart(line);
      if (name.empty()) {
        // A plain line (a list entry) is taken over as it stands, once.
        Section* target = findSection(section.name);
        if (!target) {
          sections_.push_back({section.name, {}});
          target = &sections_.back();
        }
        if (std::find(target->lines.begin(), target->lines.end(), line) == target->lines.end()) {
          target->lines.push_back(line);
        }
      } else {
        // The value comes through ReadString, so for a name repeated in the other ini, the first
        // line's value is copied each time.
        WriteString(section.name, name, other.ReadString(section.name, name, ""));
      }
      ++count;
    }
  }
  return count;
}

int TOSLini::ImportFromFile(const std::filesystem::path& fileName, std::string_view password) {
  return importFrom(CreateFromFile(fileName, password));
}

int TOSLini::ImportFromTEXT(std::u16string_view text, std::string_view password) {
  return importFrom(CreateFromTEXT(text, password));
}

}  // namespace surva
