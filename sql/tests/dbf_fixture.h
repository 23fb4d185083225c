// Test fixtures on disk: a temporary folder that is removed afterwards, and
// tables written into it by python3-dbf, the independent writer of FoxPro
// tables the interop tests compare with.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace mxesql::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mxesql-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a Python program (with python3-dbf at hand) in `folder`; true when it succeeded.
inline bool runPython(const std::string& folder, const std::string& program) {
  const std::string script = folder + "/fixture.py";
  {
    std::ofstream out(script);
    out << "import dbf, datetime, os, sys\nos.chdir(" << '"' << folder << '"' << ")\n" << program;
  }
  const int status = std::system(("/usr/bin/python3 " + script + " > " + folder + "/fixture.log 2>&1").c_str());
  std::remove(script.c_str());
  return status == 0;
}

}  // namespace mxesql::testing
