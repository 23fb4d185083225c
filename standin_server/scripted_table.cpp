/*
 * Loads a text script that maps four-character request codes to fixed answers, and turns it into a
 * request handler. Blank lines and lines starting with '#' are skipped. An answer of "-" marks a
 * code to leave unanswered, and any other answer is unescaped first. The handler captures copies
 * of both tables.
 */
#include "scripted_table.h"

#include <fstream>
#include <stdexcept>

namespace standin {
namespace {

std::string unescape(const std::string& text, int line) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end of the text is kept as a literal backslash.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == '\\') out += '\\';
    else if (c == 'x' && i + 2 < text.size()) {
      out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      throw std::runtime_error("script line " + std::to_string(line) + ": unknown escape");
    }
  }
  return out;
}

}  // namespace

ScriptedTable ScriptedTable::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read script " + file.string());
  ScriptedTable table;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.size() < 4) throw std::runtime_error("script line " + std::to_string(number) + ": no code");
    const std::string code = line.substr(0, 4);
    // The fifth character is treated as a separator and skipped, so the answer starts at the
    // sixth; a line of exactly four or five characters gives an empty answer.
    const std::string rest = line.size() > 5 ? line.substr(5) : "";
    if (rest == "-")
      table.noAnswer(code);
    else
      table.answer(code, unescape(rest, number));
  }
  return table;
}

RequestHandler ScriptedTable::handler() const {
  return [answers = answers_, silent = silent_](ServerSession& session, const RequestFrame& request) {
    // Silent codes get no reply, and a code missing from the script gets an empty answer.
    if (silent.count(request.code)) return;
    const auto found = answers.find(request.code);
    session.send(request.code, found == answers.end() ? std::string() : found->second);
  };
}

}  // namespace standin
