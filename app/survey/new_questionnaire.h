// A new questionnaire gets its identifier when it is stored, not when its
// capture starts: under the identifier lock (survey/identifier_lock.h) the
// highest stored identifier is read and the record appended with the next
// one, so that workstations capturing at the same time never store one
// identifier twice, while others go on changing stored questionnaires.
#pragma once

#include <cstdint>
#include <functional>

#include "survey/identifier_lock.h"
#include "survey/survey_table.h"

namespace surva {

// Takes the identifier lock of the table, for a caller that must check
// something under it before it stores (an import: that no other
// workstation stored the same questionnaire meanwhile). Throws a UserError
// when another workstation keeps it for longer than a store takes, or it
// cannot be had at all.
IdentifierLock lockIdentifiers(SurveyTable& table);

// As below, while the caller holds the identifier lock; `fillFields` is
// given the identifier the record gets, for what must be written with the
// record (an import's entry in the list of imported questionnaires).
int32_t appendQuestionnaire(SurveyTable& table, const IdentifierLock& held,
                            const std::function<void(int32_t id)>& fillFields);

// Appends a record with the next identifier; `fillFields` sets the other
// fields of the new record (the table is inserting). Returns the identifier
// given. Throws a UserError when another workstation keeps the identifier
// lock for longer than a store takes, or the table refuses the record (a
// full disk named as such), and passes on what `fillFields` throws; the
// record is then cancelled and the lock released.
int32_t appendQuestionnaire(SurveyTable& table, const std::function<void()>& fillFields);

}  // namespace surva
