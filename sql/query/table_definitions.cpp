/*
 * Turns the per-table options a statement carries into TVantorTableListItem records.
 * ParseInlineTables finds each "[*" ... "*]" bracket and passes its body to ParseInlineTableDef,
 * which splits the body at '|' and reads each key with GetInlineValue. ParseTableList reads the
 * caller's fixed-width table-list string instead. FindDefByAlias looks a definition up by alias,
 * and StatementSecrets reuses the inline parser to collect the passwords that messages must leave
 * out.
 */
#include "table_definitions.h"

#include "convert_error.h"
#include "os/code_page.h"
#include "sql_utils.h"

namespace mxesql {
namespace {

// Width of one table-list entry before its extra-index text: 64 for the name, 64 for the alias, 1
// for the type, 8 for the password, 1 for the translate flag and 8 for the hex length, 146 in all.
constexpr size_t kEntryFixedSize = 146;

// Gives empty text instead of throwing when the offset lies past the end; substr also shortens a
// field that runs past the end.
std::string field(const std::string& text, size_t offset, size_t length) {
  if (offset >= text.size()) return {};
  return text.substr(offset, length);
}

// Compares in upper case; an empty or unknown name gives 0, which the item reads as no type given.
int32_t inlineTableType(const std::string& value) {
  const std::string v = os::toUpper(value);
  if (v == "CLIPPER" || v == "TTZRNTX") return 1;
  if (v == "FOXPRO" || v == "TTZRFOX") return 2;
  if (v == "ZORBEX" || v == "TTZRNZR") return 3;
  if (v == "TTZRNZR_DBT") return 4;
  return 0;
}

}  // namespace

std::string GetInlineValue(const std::string& key, const std::string& segment) {
  // The segment is searched as written, so only a key written in upper case is found. For example,
  // " TABLENAME: orders , ALIAS: o" gives "orders" for TABLENAME and "o" for ALIAS.
  const size_t at = segment.find(os::toUpper(key));
  if (at == std::string::npos) return {};
  std::string rest = trimBlanks(segment.substr(at + key.size()));
  size_t start = 0;
  while (start < rest.size() && (rest[start] == ' ' || rest[start] == ':')) ++start;
  const size_t comma = rest.find(',', start);
  return trimBlanks(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
}

void ParseInlineTableDef(const std::string& body, TVantorInLineDef& defs) {
  size_t start = 0;
  while (true) {
    const size_t bar = body.find('|', start);
    const std::string segment = body.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    TVantorTableListItem item;
    item.TableName = GetInlineValue("TABLENAME", segment);
    item.Alias = GetInlineValue("ALIAS", segment);
    item.TableType = inlineTableType(GetInlineValue("TABLETYPE", segment));
    item.Password = trimBlanks(GetInlineValue("PASSWORD", segment));
    const std::string translate = GetInlineValue("OEMTRANSLATE", segment);
    // The match is exact and case-sensitive: "true" or any other text gives -1, not given.
    item.OEMTranslate = translate == "TRUE" ? 1 : translate == "FALSE" ? 0 : -1;
    item.ExtraIndexes = GetInlineValue("EXTRAINDEXES", segment);
    // ';' separates index files inline, while the item keeps one file per line.
    for (char& c : item.ExtraIndexes)
      if (c == ';') c = '\n';
    item.CommitLevel = GetInlineValue("COMMITLEVEL", segment);
    defs.push_back(std::move(item));
    // A body without '|' yields one item; a trailing '|' adds one more item whose fields are all
    // empty.
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
}

void ParseInlineTables(const std::string& text, TVantorInLineDef& defs) {
  size_t from = 0;
  while (true) {
    const size_t open = text.find("[*", from);
    if (open == std::string::npos) return;
    const size_t close = text.find("*]", open + 2);
    // An unclosed bracket takes the rest of the text as its body, and scanning then stops.
    const std::string body = text.substr(open + 2, close == std::string::npos ? std::string::npos : close - open - 2);
    ParseInlineTableDef(body, defs);
    if (close == std::string::npos) return;
    from = close + 2;
  }
}

void ParseTableList(const std::string& tableList, TVantorInLineDef& defs) {
  // Text shorter than the 16-character header adds nothing; the first 8 characters are never read.
  if (tableList.size() < 16) return;
  const int32_t count = HexToInt(trimBlanks(field(tableList, 8, 8)));
  size_t offset = 16;
  // The loop stops once a whole fixed part no longer fits, so a count larger than the entries
  // present reads only those present.
  for (int32_t n = 0; n < count && offset + kEntryFixedSize <= tableList.size(); ++n) {
    TVantorTableListItem item;
    item.TableName = os::toUpper(trimBlanks(field(tableList, offset, 64)));
    item.Alias = os::toUpper(trimBlanks(field(tableList, offset + 64, 64)));
    const std::string type = field(tableList, offset + 128, 1);
    item.TableType = HexDigitValue(type.empty() ? ' ' : type[0]);
    item.Password = trimBlanks(field(tableList, offset + 129, 8));
    item.OEMTranslate = field(tableList, offset + 137, 1) == "Y" ? 1 : 0;
    const int32_t extra = HexToInt(trimBlanks(field(tableList, offset + 138, 8)));
    // The extra-index text directly follows the fixed part, and its length comes from the hex
    // field at offset 138.
    if (extra > 0) item.ExtraIndexes = trimBlanks(field(tableList, offset + kEntryFixedSize, static_cast<size_t>(extra)));
    // Turns CRLF into LF by dropping the '\r', so "a\r\nb" becomes "a\nb".
    for (size_t i = 0; i + 1 < item.ExtraIndexes.size(); ++i)
      if (item.ExtraIndexes[i] == '\r' && item.ExtraIndexes[i + 1] == '\n') item.ExtraIndexes.erase(i, 1);
    item.CommitLevel = "clNormal";
    defs.push_back(std::move(item));
    // Advances by the stated extra length even when that text was cut short; a negative length
    // counts as 0.
    offset += kEntryFixedSize + (extra > 0 ? static_cast<size_t>(extra) : 0);
  }
}

int32_t FindDefByAlias(const std::string& name, const TVantorInLineDef& defs) {
  for (size_t i = 0; i < defs.size(); ++i)
    if (os::equalsIgnoringCase(defs[i].Alias, name)) return static_cast<int32_t>(i);
  return -1;
}

std::vector<std::string> StatementSecrets(const std::string& text) {
  std::vector<std::string> secrets;
  TVantorInLineDef defs;
  ParseInlineTables(text, defs);
  for (const auto& def : defs)
    if (!def.Password.empty()) secrets.push_back(def.Password);
  // PASSWORD 'value' of CREATE DATABASE.
  const std::string upper = os::toUpper(text);
  size_t from = 0;
  // Only a value in quotes after PASSWORD and blanks is taken, so an inline "PASSWORD: x" is
  // skipped here and comes from the first pass instead.
  while ((from = upper.find("PASSWORD", from)) != std::string::npos) {
    from += 8;
    size_t i = from;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    if (i >= text.size() || text[i] != '\'') continue;
    const size_t close = text.find('\'', i + 1);
    if (close == std::string::npos) continue;
    // Empty quotes add nothing.
    if (close > i + 1) secrets.push_back(text.substr(i + 1, close - i - 1));
  }
  return secrets;
}

}  // namespace mxesql
