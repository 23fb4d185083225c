// A copy of a parsed statement model, so that a statement whose text is run
// again need not be parsed again: the analyser rewrites the lists of its own
// model as it runs, and a copy taken right after the parse stays as the
// grammar left it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format_settings.h"
#include "statement_model.h"

namespace mxesql {

// Copies the model `from` holds right after a parse into `to`, a model no
// grammar action has filled yet, and returns true; returns false with `to`
// untouched when `from` holds what the copy does not take over (sub-statements
// of any kind, CREATE or ALTER TABLE items). What the analyser fills in
// later (tables, compiled expressions) is not copied: after a parse it is empty.
bool CopyParsedStatement(const SqlStatement& from, SqlStatement& to);

// The parsed model of a query's last statement text, with everything else the
// parse reads (the number and date formats, the boolean markers), so that the
// same text under the same settings is copied instead of parsed. A text is
// kept once it has been parsed twice in a row: a query that runs a new text
// each time pays no copy. One model per query, and only of a short text
// without date literals (they may be read with the current year).
class ParsedStatementCache {
 public:
  static constexpr size_t kLongestText = 16 * 1024;

  // The kept model when it was parsed from `text` under these settings; else null.
  const SqlStatement* Find(const std::string& text, const FormatSettings& format, const std::string& dateFormat,
                           bool booleanMarkers) const;
  // Records a successful parse of `text` under these settings into `parsed`,
  // which charged `chargedBytes` to the statement's memory on the way.
  void Parsed(const std::string& text, const FormatSettings& format, const std::string& dateFormat,
              bool booleanMarkers, const SqlStatement& parsed, uint64_t chargedBytes);
  // What the parse of the kept model charged to its statement's memory: a
  // statement copied from it is charged the same.
  uint64_t ChargedBytes() const { return chargedBytes_; }
  // Forgets the text: a parse of it failed.
  void Forget();

  // The texts an analyser resolved from a copy of the kept model: its
  // columns' and its WHERE's, and the field names it looked for in the one
  // table the statement reads. Beside the model they depend only on those
  // fields being in that table, which a statement taking them checks.
  struct ResolvedTexts {
    std::vector<std::string> Columns;
    std::string Where;
    std::vector<std::string> Fields;
  };
  // The texts resolved from `model` when it is still the kept one; else null.
  const ResolvedTexts* ResolvedFrom(const SqlStatement* model) const {
    return model != nullptr && model == model_.get() && resolved_ ? &*resolved_ : nullptr;
  }
  // Keeps `texts` when `model` is still the kept one.
  void KeepResolved(const SqlStatement* model, ResolvedTexts texts) {
    if (model != nullptr && model == model_.get()) resolved_ = std::move(texts);
  }

 private:
  bool sameKey(const std::string& text, const FormatSettings& format, const std::string& dateFormat,
               bool booleanMarkers) const;

  bool seen_ = false;
  std::string text_;
  FormatSettings format_;
  std::string dateFormat_;
  bool booleanMarkers_ = false;
  bool uncopyable_ = false;
  uint64_t chargedBytes_ = 0;  // parsed twice, but its model is not one the copy takes
  std::unique_ptr<SqlStatement> model_;
  std::optional<ResolvedTexts> resolved_;  // of model_, dropped with it
};

}  // namespace mxesql
