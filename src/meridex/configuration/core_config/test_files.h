/*
 * Gives each test a fresh directory under the system's temporary path and removes it afterwards.
 * The two configuration paths lie inside it, but neither file is created here, so a test sets its
 * starting state with write() before open() and then inspects the outcome through read(),
 * topKeys() and errors_.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "meridex/configuration/core_config/repository.h"

namespace core_config {

// A temporary host home with the two configuration files and a repository
// over them whose error handler records what it hears.
class ConfigFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "core_config_XXXXXX").string();
    // mkdtemp replaces the six X's in place, so tmpl names the real directory only after this
    // call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    home_ = tmpl;
    mxPath_ = home_ / ".meridex" / "config.json";
    cfPath_ = home_ / ".meridex" / ".cf" / "config.json";
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // The handler captures `this`, so the repository must not report errors once the fixture is
  // gone.
  std::unique_ptr<ReadWriter> open() {
    return NewCoreConfigFromPath(cfPath_.string(), mxPath_.string(),
                                 [this](platform::error err) { errors_.push_back(err.Error()); });
  }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  static void write(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // The keys of a file's top-level object, in file order.
  static std::vector<std::string> topKeys(const std::string& text) {
    std::vector<std::string> keys;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // Relies on two-space indentation: `  "A": 1` yields A, while a key indented by four spaces
      // is skipped.
      if (line.rfind("  \"", 0) == 0) keys.push_back(line.substr(3, line.find('"', 3) - 3));
    }
    return keys;
  }

  std::filesystem::path home_;
  std::filesystem::path mxPath_;
  std::filesystem::path cfPath_;
  std::vector<std::string> errors_;
};

}  // namespace core_config
