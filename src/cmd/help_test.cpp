/*
 * Compares the help output of each listed command with stored text. Goldens splits the stored file
 * into pairs of path and expected text, and the test runs a newly built root command for each pair
 * with output captured.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/fake_context.h"
#include "cmd/root.h"
#include "platform/stdio.h"

namespace cmd {
namespace {

// Every command's --help, as users see it, kept in testdata/help.txt: a line
// "== <path>" and then the exact text.
std::vector<std::pair<std::string, std::string>> Goldens() {
  std::ifstream in(std::string(VX_SOURCE_DIR) + "/src/cmd/testdata/help.txt");
  std::stringstream all;
  all << in.rdbuf();
  std::vector<std::pair<std::string, std::string>> goldens;
  std::istringstream lines(all.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("== ", 0) == 0) {
      goldens.push_back({line.substr(3), ""});
    } else if (!goldens.empty()) {
      // getline drops the line feed, so it is put back to keep the text exact.
      goldens.back().second += line + "\n";
    }
  }
  return goldens;
}

TEST(HelpTest, EveryCommandsHelpMatchesItsLayout) {
  testing::FakeContext context;
  auto goldens = Goldens();
  // Without this count, an unreadable file would give no pairs and the loop would pass vacuously.
  ASSERT_EQ(goldens.size(), 16u);
  for (const auto& [path, expected] : goldens) {
    SCOPED_TRACE(path);
    std::vector<std::string> args;
    std::istringstream words(path);
    for (std::string w; words >> w;) args.push_back(w);
    args.erase(args.begin());  // the root's own word
    args.push_back("--help");
    // This variable is shared, so a value from one run must not reach the next.
    vxInstanceID.clear();
    platform::CapturedStdio io;
    auto root = VxRoot(context);
    int status = platform::RunUntilExit([&] { root->ExecuteWithArgs(args); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(io.out(), expected);
    EXPECT_EQ(io.err(), "");
  }
}

}  // namespace
}  // namespace cmd
