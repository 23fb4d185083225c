#include "survey/new_questionnaire.h"

#include <string>

#include "survey/table_messages.h"
#include "ui/user_error.h"

namespace surva {

int32_t appendQuestionnaire(SurveyTable& table, const std::function<void()>& fillFields) {
  if (!table.FLock()) throw UserError(kTableBusy);
  bool inserted = false;
  try {
    // The table's controlling order is the ID tag and deleted records are
    // hidden, so its last record holds the highest identifier in use.
    const int32_t id = explainFailure(kQuestionnaireNotStored, [&] {
      table.GoBottom();
      const int32_t next = table.GetInteger("ID") + 1;
      table.Insert();
      inserted = true;
      table.SetFieldText("ID", std::to_string(next));
      return next;
    });
    fillFields();
    explainFailure(kQuestionnaireNotStored, [&] { table.Post(); });
    table.Unlock();
    return id;
  } catch (...) {
    // The failure the user is told of is the one above, not a second one
    // while its record is taken back.
    try {
      if (inserted) table.Cancel();
      table.Unlock();
    } catch (...) {
    }
    throw;
  }
}

}  // namespace surva
