// Exchange files (*.sur): one questionnaire of a portable copy as a data
// packet. Loading refuses files that are too large to be one (the cap keeps
// a hostile file from sizing our memory) and anything but a regular file;
// saving replaces the file in one step (a temporary file in the same folder,
// renamed over it), so a pulled USB stick leaves the old file or the new one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "config/questionnaire.h"
#include "exchange/data_packet.h"

namespace surva {

inline constexpr size_t kMaxExchangeFileSize = size_t(4) << 20;

// Throws EDataPacket (naming the file) or os::OsError.
DataPacket loadExchangeFile(const std::filesystem::path& path);
// The packet in an exchange file's bytes; refuses too many bytes as
// loadExchangeFile does. `fileName` (cp1252) names the file in a refusal.
DataPacket readExchangeBytes(std::string_view fileName, std::string_view bytes);
void saveExchangeFile(const std::filesystem::path& path, const DataPacket& packet);

// The capture form's field list in a portable copy: ID (i4), EDatum and
// ADatum (date), then each visible question in list order, a rating as a
// string of 1, free text as a memo of 150.
DataPacket newQuestionnairePacket(const Questionnaire& questionnaire);

}  // namespace surva
