// A fresh directory of a test's own under the system's temporary directory, removed with everything
// in it when the test is done with it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class ScratchDir {
 public:
  // The directory is named prefix followed by six random characters.
  explicit ScratchDir(const std::string& prefix = "tolvex-") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()))
      path_ = pattern;
    else
      ADD_FAILURE() << "no scratch directory";
    // A death test's child runs the test again and leaves by exit(), past every destructor.
    if (!path_.empty() && ::testing::internal::InDeathTestChild()) removeAtExit(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  static void removeAtExit(const std::string& path) {
    static std::vector<std::string> paths;
    if (paths.empty())
      std::atexit([] {
        std::error_code ec;
        for (const std::string& p : paths) std::filesystem::remove_all(p, ec);
      });
    paths.push_back(path);
  }

  std::string path_;
};
