#include "survey/table_capture_record.h"

#include <cstdio>

#include "os/clock.h"
#include "os/code_page.h"
#include "survey/new_questionnaire.h"
#include "survey/table_messages.h"
#include "ui/user_error.h"

namespace surva {

CaptureRecord::Begun TableCaptureRecord::begin(bool newRecord, int32_t id) {
  if (!newRecord) {
    // Another workstation changing this questionnaire holds its record lock.
    explainFailure(kQuestionnaireInUse, [this] { table_.Edit(); });
    newValues_.reset();
    return stillStored(id) ? Begun::Change : Begun::Gone;
  }
  os::LocalDateTime now = os::now();
  char today[16];
  std::snprintf(today, sizeof today, "%02d.%02d.%04d", now.day, now.month, now.year);
  newValues_.emplace();
  (*newValues_)["EDATUM"] = today;
  return Begun::New;
}

// A questionnaire deleted at another workstation since it was shown still
// lets itself be edited: the deletion leaves its record, with -1 for its
// identifier and the deletion mark, until a reorganisation. Now that its
// lock is held, the engine reads the record anew for the expression, and
// nobody can delete it any more before it is saved. When it is gone, the
// edit is taken back: nothing may be written into the deleted record.
bool TableCaptureRecord::stillStored(int32_t id) {
  bool stored = false;
  try {
    stored = explainFailure(kQuestionnaireNotRead, [&] {
      return table_.EvalLogical("ID = " + std::to_string(id) + " .and. .not. deleted()");
    });
  } catch (...) {
    cancelQuietly();
    throw;
  }
  if (!stored) explainFailure(kQuestionnaireNotRead, [this] { table_.Cancel(); });
  return stored;
}

void TableCaptureRecord::cancelQuietly() noexcept {
  // The failure the user is told of is the one that led here.
  try {
    table_.Cancel();
  } catch (...) {
  }
}

std::string TableCaptureRecord::value(std::string_view field) const {
  if (!newValues_) return table_.FieldText(field);
  auto found = newValues_->find(os::toUpper(field));
  return found == newValues_->end() ? std::string() : found->second;
}

void TableCaptureRecord::setValue(std::string_view field, std::string_view text) {
  if (newValues_) {
    (*newValues_)[os::toUpper(field)] = std::string(text);
  } else {
    table_.SetFieldText(field, text);
  }
}

int32_t TableCaptureRecord::post() {
  if (!newValues_) {
    explainFailure(questionnaireNotStored, [this] { table_.Post(); });
    return 0;
  }
  const int32_t id = appendQuestionnaire(table_, [this] {
    for (const auto& [field, text] : *newValues_) table_.SetFieldText(field, text);
  });
  newValues_.reset();
  return id;
}

void TableCaptureRecord::cancel() {
  if (newValues_) {
    newValues_.reset();
  } else {
    table_.Cancel();
  }
}

int32_t TableCaptureRecord::highestId() {
  table_.GoBottom();
  return table_.GetInteger("ID");
}

}  // namespace surva
