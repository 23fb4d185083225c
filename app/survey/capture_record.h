// The record the capture form edits: a row of the questionnaire table in the
// central installation, the exchange file's one questionnaire in a portable
// copy. Values are texts as the form shows them: a rating "0" to "5", free
// text, dates as dd.MM.yyyy; field names compare without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/code_page.h"

namespace surva {

class CaptureRecord {
 public:
  virtual ~CaptureRecord() = default;

  // What begin started: a change of the stored questionnaire; a new one,
  // whose answers the form then resets; or nothing, because the stored
  // questionnaire is gone (deleted at another workstation since it was
  // shown), whose answers are then only on the form.
  enum class Begun { Change, New, Gone };

  // Starts editing. newRecord asks for a new questionnaire, id is the
  // identifier the form shows: the new one's, or the stored one's.
  virtual Begun begin(bool newRecord, int32_t id) = 0;
  virtual std::string value(std::string_view field) const = 0;
  virtual void setValue(std::string_view field, std::string_view text) = 0;
  // Free text as typed, in UTF-8. A store that keeps every letter (an
  // exchange file) keeps it so; one in cp1252 (the questionnaire table)
  // makes '?' of each character cp1252 lacks, which the form asks about first.
  virtual bool keepsEveryLetter() const { return false; }
  virtual std::string typedText(std::string_view field) const { return os::ansiToUtf8(value(field)); }
  virtual void setTypedText(std::string_view field, std::string_view utf8) { setValue(field, os::utf8ToAnsi(utf8)); }
  // Stores the record; throws and stays editing when it cannot. Returns the
  // identifier a new questionnaire was stored under, which is given only
  // now; 0 for a change and where the store gives none.
  virtual int32_t post() = 0;
  virtual void cancel() = 0;
  // The highest identifier stored, so that a new questionnaire gets one no
  // record has; 0 where there is nothing else to count (the one record of
  // an exchange file). May move the table: call it only while not editing.
  virtual int32_t highestId() = 0;
};

}  // namespace surva
