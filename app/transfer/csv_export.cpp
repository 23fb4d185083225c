/*
 * Exports the table's records as delimited text. Each value is turned into text by its field type,
 * and delimiters and line breaks inside values are replaced. The lines are gathered in memory and
 * written in one go, and the table then goes back to the record it stood on.
 */
#include "transfer/csv_export.h"

#include <vector>

#include "os/file.h"

namespace surva {

namespace {

void replaceChar(std::string& text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
}

}  // namespace

bool ExportiereCsv(SurveyTable& table, const std::filesystem::path& fileName, char delimiter, bool header,
                   const std::string& trueText, const std::string& falseText) {
  // A delimiter inside a value becomes '_', or '|' when '_' is the delimiter itself, so a
  // replacement never splits a column.
  const char replacement = delimiter == '_' ? '|' : '_';
  // Line breaks become '|', or ',' when '|' is the delimiter; with ';', a value "a", line break,
  // "b" is written as a|b.
  const char lineBreak = delimiter == '|' ? ',' : '|';
  const int32_t recNo = table.RecNo();
  bool ok = true;
  try {
    std::vector<std::string> lines;
    const int count = table.FieldCount();
    auto finish = [&](std::string line) {
      replaceChar(line, '\n', lineBreak);
      replaceChar(line, '\r', lineBreak);
      lines.push_back(std::move(line));
    };
    if (header) {
      std::string line;
      for (int i = 0; i < count; ++i) {
        std::string name = table.FieldName(i);
        replaceChar(name, delimiter, replacement);
        if (i > 0) line += delimiter;
        line += name;
      }
      finish(std::move(line));
    }
    for (table.First(); !table.Eof(); table.Next()) {
      std::string line;
      for (int i = 0; i < count; ++i) {
        const std::string name = table.FieldName(i);
        std::string value = table.FieldText(name);
        switch (table.FieldType(i)) {
          // The field text "True" gives trueText; anything else, blank included, gives falseText.
          case 'L': value = value == "True" ? trueText : falseText; break;
          case 'C': {
            replaceChar(value, delimiter, replacement);
            value = "\"" + value + "\"";
            break;
          }
          default: replaceChar(value, delimiter, replacement); break;
        }
        if (i > 0) line += delimiter;
        line += value;
      }
      finish(std::move(line));
    }
    // Applies to whatever the first line is, header or record: a leading "ID" becomes "Id".
    if (!lines.empty() && lines.front().starts_with("ID")) lines.front().replace(0, 2, "Id");
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    os::writeFileReplacing(fileName, text);
  } catch (const std::exception&) {
    ok = false;
  }
  // Runs even after a failed export; a record number of 0 or less leaves the position unchanged.
  try {
    if (recNo > 0) table.Go(recNo);
  } catch (const std::exception&) {
    ok = false;
  }
  return ok;
}

}  // namespace surva
