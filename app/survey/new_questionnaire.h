// A new questionnaire gets its identifier when it is stored, not when its
// capture starts: under the table's lock the highest stored identifier is
// read and the record appended with the next one, so that workstations
// capturing at the same time never store one identifier twice.
#pragma once

#include <cstdint>
#include <functional>

#include "survey/survey_table.h"

namespace surva {

// Appends a record with the next identifier; `fillFields` sets the other
// fields of the new record (the table is inserting). Returns the identifier
// given. Throws a UserError when the table is locked elsewhere or refuses
// the record, and passes on what `fillFields` throws; the record is then
// cancelled and the table unlocked.
int32_t appendQuestionnaire(SurveyTable& table, const std::function<void()>& fillFields);

}  // namespace surva
