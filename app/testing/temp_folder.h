// A fresh folder per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace surva {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep folders of separate runs and tests apart; remove_all
    // first clears anything a run with the same id left.
    dir_ = std::filesystem::temp_directory_path() /
           ("surva_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Creates missing parent folders under dir_, overwrites an existing file and returns the full
  // path.
  std::filesystem::path file(const std::filesystem::path& relative, const std::string& content = "x") {
    std::filesystem::path path = dir_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path dir_;
};

}  // namespace surva
