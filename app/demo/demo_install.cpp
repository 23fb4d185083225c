// Lays out a demo installation for trying the program: <root>/PRG with the
// questionnaire and user configuration in their enciphered form and the
// evaluation template, the questionnaire table as an installation ships it
// (identifier and dates only: the program's schema update adds a field for
// every question at its first start), and a starter in <root>. Files
// already there are kept, so what a user changed in the demo survives the
// next start.
//
//   surva_demo_install <folder with the demo's plain files> <root>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "config/config_password.h"
#include "config/osl_ini.h"
#include "testing/questionnaire_table.h"

namespace fs = std::filesystem;

namespace {

void encipherOnce(const fs::path& plain, const fs::path& target) {
  if (fs::exists(target)) return;
  surva::TOSLini::CreateFromFile(plain, "").Save(surva::stEncryptedText, surva::kLegacyConfigPassword, target);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: surva_demo_install <demo files> <installation root>\n";
    return 2;
  }
  try {
    fs::path source = argv[1];
    fs::path root = argv[2];
    fs::create_directories(root / "PRG");
    encipherOnce(source / "surva.conf", root / "PRG" / "surva.conf");
    encipherOnce(source / "survau.conf", root / "PRG" / "survau.conf");
    if (!fs::exists(root / "PRG" / "surva.osb")) surva::createQuestionnaireTable(root / "PRG" / "surva.osb");
    if (!fs::exists(root / "PRG" / "SurvaAus.owk")) fs::copy_file(source / "SurvaAus.owk", root / "PRG" / "SurvaAus.owk");
    fs::path starter = root / "surva";
    if (!fs::exists(starter)) {
      std::ofstream(starter) << "#!/bin/sh\n# Starts the program of this installation.\nexec \"$(dirname \"$0\")/PRG/surva\" \"$@\"\n";
      fs::permissions(starter, fs::perms(0755));
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "surva_demo_install: " << e.what() << "\n";
    return 1;
  }
}
