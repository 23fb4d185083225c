/*
 * Tests installationRoot and the portable copy: which files a plan copies, which targets it
 * refuses, that a link in the target is replaced or refused rather than written through, and which
 * exchange files are offered for deletion. The fixture builds an installation whose PRG folder
 * holds the program, both configuration files, three matching libraries and files that must stay
 * behind, plus a starter in the root and an empty usb folder to copy into.
 */
#include "files/portable_copy.h"

#include "files/install_paths.h"
#include "os/file.h"
#include "testing/temp_folder.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

TEST(InstallPaths, RootIsTheParentOfAFolderNamedPrg) {
  struct Case {
    const char* programFolder;
    const char* root;
  };
  // Only a last component spelled PRG in any case, with or without a trailing slash, is dropped;
  // PRG2, APRG and bin stay as they are, and /PRG gives /.
  const Case cases[] = {{"/x/PRG", "/x"},      {"/x/prg/", "/x"},          {"/x/Prg", "/x"},
                        {"/x/bin", "/x/bin"},  {"/x/PRG2", "/x/PRG2"},     {"/x/PRG/PRG", "/x/PRG"},
                        {"/PRG", "/"},         {"/x/APRG", "/x/APRG"}};
  for (const Case& c : cases) EXPECT_EQ(installationRoot(c.programFolder), fs::path(c.root)) << c.programFolder;
}

class PortableCopyTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    source_.programFolder = dir_ / "install" / "PRG";
    source_.programFile = file("install/PRG/surva", "program");
    fs::permissions(source_.programFile, fs::perms(0755));
    // Surva.conf is capitalized so the case-blind search must find it and keep that spelling in
    // the copy.
    file("install/PRG/Surva.conf", "questionnaire");
    file("install/PRG/survau.conf", "user");
    file("install/PRG/libmxe7.so", "engine");
    file("install/PRG/libmxecdx7.so", "driver");
    // This library is named by no list, so only the libmxe*.so pattern, matched in any case, can
    // bring it along; libother.so, surva.osb and SurvaAus.owk must stay behind.
    file("install/PRG/LIBMXEZZ9.SO", "a library a later version adds");
    file("install/PRG/libother.so", "not ours to copy");
    file("install/PRG/surva.osb", "table");
    file("install/PRG/SurvaAus.owk", "template");
    // The starter in the root differs from the program file, so it is copied into the copy's root.
    file("install/surva", "starter");
    fs::create_directories(dir_ / "usb");
  }

  PortableCopySource source_;
};

TEST_F(PortableCopyTest, CopiesTheListedFilesOnly) {
  PortableCopyPlan plan = planPortableCopy(dir_ / "usb", source_);
  // An empty result means no file failed to copy.
  EXPECT_TRUE(runPortableCopy(plan).empty());
  fs::path copy = fs::canonical(dir_ / "usb") / "Surva";
  std::vector<std::string> copied;
  for (const auto& entry : fs::recursive_directory_iterator(copy)) {
    if (entry.is_regular_file()) copied.push_back(fs::relative(entry.path(), copy).string());
  }
  std::sort(copied.begin(), copied.end());
  // Exactly these seven files, sorted bytewise, so uppercase names come first.
  EXPECT_EQ(copied, (std::vector<std::string>{"PRG/LIBMXEZZ9.SO", "PRG/Surva.conf", "PRG/libmxe7.so", "PRG/libmxecdx7.so", "PRG/surva",
                                              "PRG/survau.conf", "surva"}));
  EXPECT_EQ(os::readWholeFile(copy / "PRG" / "Surva.conf"), "questionnaire");
  // The program keeps its execute bit in the copy.
  EXPECT_EQ(fs::status(copy / "PRG" / "surva").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  // A second copy into the same folder replaces every file.
  file("install/PRG/survau.conf", "user, changed");
  // Planning and running again over an existing copy succeed and replace survau.conf with its
  // changed text.
  EXPECT_TRUE(runPortableCopy(planPortableCopy(dir_ / "usb", source_)).empty());
  EXPECT_EQ(os::readWholeFile(copy / "PRG" / "survau.conf"), "user, changed");
}

TEST_F(PortableCopyTest, RefusesTargetsInTheInstallationAndLinkedFolders) {
  // The installation root, its PRG folder and any folder below the root are all refused.
  EXPECT_THROW(planPortableCopy(dir_ / "install", source_), EPortableCopy);
  EXPECT_THROW(planPortableCopy(dir_ / "install" / "PRG", source_), EPortableCopy);
  fs::create_directories(dir_ / "install" / "Auswertung");
  EXPECT_THROW(planPortableCopy(dir_ / "install" / "Auswertung", source_), EPortableCopy);
  // The installation itself named Surva, its parent chosen: the copy would land on it.
  fs::path named = dir_ / "named";
  fs::create_directories(named);
  // Renaming the installation to Surva under named makes named/Surva both the target and the
  // installation.
  fs::rename(dir_ / "install", named / "Surva");
  source_.programFolder = named / "Surva" / "PRG";
  source_.programFile = source_.programFolder / "surva";
  EXPECT_THROW(planPortableCopy(named, source_), EPortableCopy);
  // A linked folder leads inside: the check looks at where the path really goes.
  fs::create_directory_symlink(named / "Surva", dir_ / "link");
  // Through the link, canonical resolves to named/Surva, which lies inside the installation.
  EXPECT_THROW(planPortableCopy(dir_ / "link", source_), EPortableCopy);
  EXPECT_THROW(planPortableCopy(dir_ / "missing", source_), EPortableCopy);

  fs::create_directories(dir_ / "victim");
  // A Surva that links to another folder is refused, and so is a linked PRG inside a real Surva;
  // victim stays empty, so nothing was written before the refusal.
  fs::create_directory_symlink(dir_ / "victim", dir_ / "usb" / "Surva");
  EXPECT_THROW(planPortableCopy(dir_ / "usb", source_), EPortableCopy);
  fs::remove(dir_ / "usb" / "Surva");
  fs::create_directories(dir_ / "usb" / "Surva");
  fs::create_directory_symlink(dir_ / "victim", dir_ / "usb" / "Surva" / "PRG");
  EXPECT_THROW(planPortableCopy(dir_ / "usb", source_), EPortableCopy);
  EXPECT_TRUE(fs::is_empty(dir_ / "victim"));
}

TEST_F(PortableCopyTest, ALinkInAFilesPlaceIsReplacedNotWrittenThrough) {
  fs::path victim = file("victim.txt", "keep me");
  fs::create_directories(dir_ / "usb" / "Surva" / "PRG");
  // A link already sitting at survau.conf ends up replaced by a regular file, while the file it
  // pointed to keeps its text.
  fs::create_symlink(victim, dir_ / "usb" / "Surva" / "PRG" / "survau.conf");
  EXPECT_TRUE(runPortableCopy(planPortableCopy(dir_ / "usb", source_)).empty());
  EXPECT_EQ(os::readWholeFile(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir_ / "usb" / "Surva" / "PRG" / "survau.conf"));
}

TEST_F(PortableCopyTest, OnlyRegularExchangeFilesAreOfferedForDeletion) {
  fs::path copy = dir_ / "usb" / "Surva";
  // Only regular files with a .sur extension in any case are found: notes.txt, a file named sur
  // with no extension, the folder folder.sur and the link link.sur are not.
  file("usb/Surva/22.12.2011 - 14-18-00.sur");
  file("usb/Surva/ALT.SUR");
  file("usb/Surva/notes.txt");
  file("usb/Surva/sur");
  fs::create_directories(copy / "folder.sur");
  fs::path victim = file("victim.sur", "keep me");
  fs::create_symlink(victim, copy / "link.sur");
  std::vector<fs::path> found = exchangeFilesIn(copy);
  EXPECT_EQ(found, (std::vector<fs::path>{copy / "22.12.2011 - 14-18-00.sur", copy / "ALT.SUR"}));
  deleteExchangeFiles(found);
  EXPECT_TRUE(exchangeFilesIn(copy).empty());
  // Deleting the found files leaves the link's target and the other files in place.
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(fs::exists(copy / "notes.txt"));
}

}  // namespace
}  // namespace surva
