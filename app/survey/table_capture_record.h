// The central installation's questionnaire: a record of the questionnaire
// table, edited in place for a change, once its lock is held and it is
// known to be still there. A new questionnaire's answers are
// kept here until it is saved, when the record is appended with the next
// free identifier (survey/new_questionnaire.h): its identifier is not known
// before.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "survey/capture_record.h"
#include "survey/survey_table.h"

namespace surva {

class TableCaptureRecord : public CaptureRecord {
 public:
  explicit TableCaptureRecord(SurveyTable& table) : table_(table) {}

  Begun begin(bool newRecord, int32_t id) override;
  std::string value(std::string_view field) const override;
  void setValue(std::string_view field, std::string_view text) override;
  int32_t post() override;
  void cancel() override;
  int32_t highestId() override;

 private:
  // Whether the record being edited is still questionnaire `id`; edits
  // nothing any more when it is not, or when that cannot be told.
  bool stillStored(int32_t id);
  void cancelQuietly() noexcept;

  SurveyTable& table_;
  // A new questionnaire's values by field name (upper case), until saved.
  std::optional<std::map<std::string, std::string>> newValues_;
};

}  // namespace surva
