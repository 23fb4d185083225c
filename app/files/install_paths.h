// Where an installation keeps its parts. The program, its configuration
// files, the questionnaire table and the evaluation template lie in the
// program's folder, normally named PRG; its parent, the installation root,
// holds the export and evaluation folders and a portable copy's exchange file.
#pragma once

#include <filesystem>

namespace surva {

// The installation root: the parent of a program folder named PRG (in any
// case), otherwise the program folder itself. One rule for every caller.
std::filesystem::path installationRoot(const std::filesystem::path& programFolder);

// The folder of the running program (from /proc/self/exe), absolute.
std::filesystem::path runningProgramFolder();
std::filesystem::path runningProgramFile();

}  // namespace surva
