#include "survey/new_questionnaire.h"

#include <optional>
#include <string>

#include "survey/identifier_lock.h"
#include "survey/table_messages.h"
#include "ui/user_error.h"

namespace surva {

namespace {

// A store holds the lock for as long as one append takes, a fraction of a
// second even over a network share; waiting longer helps nobody.
constexpr uint32_t kIdentifierLockWaitSeconds = 5;

}  // namespace

IdentifierLock lockIdentifiers(SurveyTable& table) {
  std::optional<IdentifierLock> lock = explainFailure(questionnaireNotStored, [&] {
    return IdentifierLock::take(table.GetFullTableName(), kIdentifierLockWaitSeconds);
  });
  if (!lock) throw UserError(kIdentifiersBusy);
  return std::move(*lock);
}

int32_t appendQuestionnaire(SurveyTable& table, const IdentifierLock&,
                            const std::function<void(int32_t id)>& fillFields) {
  bool inserted = false;
  try {
    // The table's controlling order is the ID tag and deleted records are
    // hidden, so its last record holds the highest identifier in use.
    const int32_t id = explainFailure(questionnaireNotStored, [&] {
      table.GoBottom();
      const int32_t next = table.GetInteger("ID") + 1;
      table.Insert();
      inserted = true;
      table.SetFieldText("ID", std::to_string(next));
      return next;
    });
    fillFields(id);
    explainFailure(questionnaireNotStored, [&] { table.Post(); });
    return id;
  } catch (...) {
    // The failure the user is told of is the one above, not a second one
    // while its record is taken back.
    try {
      if (inserted) table.Cancel();
    } catch (...) {
    }
    throw;
  }
}

int32_t appendQuestionnaire(SurveyTable& table, const std::function<void()>& fillFields) {
  // Released as it goes out of scope: after the Post, or with the failure.
  const IdentifierLock lock = lockIdentifiers(table);
  return appendQuestionnaire(table, lock, [&](int32_t) { fillFields(); });
}

}  // namespace surva
