#pragma once

#include <filesystem>
#include <string>

#include "emulator/crypto.h"

namespace emulator {

// A fresh directory for one test, removed with everything in it when the
// test ends. Its random name keeps runs that share a temporary directory apart.
class TestDir {
 public:
  TestDir() {
    // Hex, not base64: the name must not hold "/".
    std::string tag;
    for (unsigned char ch : RandomBytes(8)) tag += "0123456789abcdef"[ch % 16];
    path_ = std::filesystem::temp_directory_path() / ("emulator-test-" + tag);
    std::filesystem::create_directories(path_);
  }
  ~TestDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace emulator
