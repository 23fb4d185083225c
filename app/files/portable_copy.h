// The portable copy: the program, its two configuration files and the engine
// libraries copied into <chosen folder>/Surva/PRG, and the installation's
// starter into <chosen folder>/Surva, so the copy starts without the
// questionnaire table as a capture-only copy.
//
// The copy never writes into the installation it comes from (a target that
// is the installation root or lies inside it is refused), never writes
// through a symbolic link (each file is written aside and renamed over its
// name; a linked target folder is refused), copies the listed files and the
// engine libraries (every file named libmxe*.so, in any case), and deletes
// only regular exchange files.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace surva {

class EPortableCopy : public std::runtime_error {  // text in cp1252
 public:
  using std::runtime_error::runtime_error;
};

struct PortableCopySource {
  std::filesystem::path programFolder;  // where the program and its files lie
  std::filesystem::path programFile;    // the program itself
};

// The file names copied into the copy's root (the installation's starter)
// and its program folder, in copy order.
struct PortableCopyPlan {
  std::filesystem::path targetRoot;  // <chosen>/Surva
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files;  // source, target
  std::filesystem::path libraryPattern;  // the engine libraries, copied into <chosen>/Surva/PRG
};

// Checks the chosen folder and lists what to copy. Throws EPortableCopy when
// the folder is missing, lies in the installation, or Surva or Surva/PRG in
// it is a link or no folder.
PortableCopyPlan planPortableCopy(const std::filesystem::path& chosenFolder, const PortableCopySource& source);

// Creates the folders and copies the files; a file that cannot be copied is
// left out and named in the result (the libraries by their pattern).
std::vector<std::filesystem::path> runPortableCopy(const PortableCopyPlan& plan);

// The exchange files (*.sur, any case) in a folder: regular files only.
std::vector<std::filesystem::path> exchangeFilesIn(const std::filesystem::path& folder);
// Deletes them; a file that cannot be deleted is passed over.
void deleteExchangeFiles(const std::vector<std::filesystem::path>& files);

}  // namespace surva
