// The portable copy's questionnaire: one record in an exchange file in the
// copy's root. The file is loaded when there is one, created with the first
// save otherwise (named after the date and time of that save), and every
// later save of the run writes the same file.
#pragma once

#include <filesystem>
#include <optional>

#include "config/questionnaire.h"
#include "exchange/data_packet.h"
#include "survey/capture_record.h"

namespace surva {

class ExchangeCaptureRecord : public CaptureRecord {
 public:
  // exchangeFile is the program's one exchange file (empty while there is
  // none); a save that creates the file sets it.
  ExchangeCaptureRecord(const Questionnaire& questionnaire, std::filesystem::path rootFolder,
                        std::filesystem::path& exchangeFile);

  Begun begin(bool newRecord, int32_t id) override;
  std::string value(std::string_view field) const override;
  void setValue(std::string_view field, std::string_view text) override;
  // The exchange file is UTF-8: a free text keeps every letter typed.
  bool keepsEveryLetter() const override { return true; }
  std::string typedText(std::string_view field) const override;
  void setTypedText(std::string_view field, std::string_view utf8) override;
  int32_t post() override;
  void cancel() override;
  int32_t highestId() override { return 0; }

 private:
  PacketRecord& record();
  const PacketField& field(std::string_view name, int* index) const;

  const Questionnaire& questionnaire_;
  std::filesystem::path rootFolder_;
  std::filesystem::path& exchangeFile_;
  std::optional<DataPacket> packet_;  // the open dataset
  std::optional<PacketRecord> before_;  // the record as it was before editing; none for a new one
  bool editing_ = false;
};

// The exchange file's name for a first save at the given moment:
// "22.12.2011 - 14-18-00.sur".
std::string exchangeFileName(int year, int month, int day, int hour, int minute, int second);

}  // namespace surva
