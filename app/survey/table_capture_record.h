// The central installation's questionnaire: the current record of the
// questionnaire table, inserted for a new questionnaire and edited for a
// change, through the table component's dataset operations.
#pragma once

#include "survey/capture_record.h"
#include "survey/survey_table.h"

namespace surva {

class TableCaptureRecord : public CaptureRecord {
 public:
  explicit TableCaptureRecord(SurveyTable& table) : table_(table) {}

  bool begin(bool newRecord, int32_t id) override;
  std::string value(std::string_view field) const override { return table_.FieldText(field); }
  void setValue(std::string_view field, std::string_view text) override { table_.SetFieldText(field, text); }
  void post() override { table_.Post(); }
  void cancel() override { table_.Cancel(); }
  int32_t highestId() override;

 private:
  SurveyTable& table_;
};

}  // namespace surva
