// The program's file and folder dialogs, each modal over the active window
// and in German once the program has installed Qt's German texts and set its
// German locale, their dates and sizes too. Each returns nothing when the
// user cancels.
#pragma once

#include <QFileDialog>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

namespace surva {

// A folder, starting in `start`.
std::optional<std::filesystem::path> chooseFolder(const QString& caption, const std::filesystem::path& start);

// An existing file in `folder` that matches `filter`.
std::optional<std::filesystem::path> chooseOpenFile(const std::filesystem::path& folder, const QString& filter);

// A name to save under, `proposed` in `folder` at first. An existing file is
// not confirmed here: the caller asks in its own words.
std::optional<std::filesystem::path> chooseSaveFile(const std::filesystem::path& folder, const QString& filter,
                                                    const QString& proposed);

// The dialog the functions above show, over the active window and opened in
// `start`, for them to set up.
std::unique_ptr<QFileDialog> newFileDialog(const QString& caption, const std::filesystem::path& start);

}  // namespace surva
