#include "meridex/terminal/ansi_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace terminal {
namespace {

// Records what reaches the console: text as is, attribute changes as <hex>.
class FakeConsole : public ConsoleSink {
 public:
  void SetAttributes(std::uint16_t attributes) override {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "<%02x>", attributes);
    log += buffer;
  }
  void WriteText(std::string_view text) override { log.append(text); }
  std::string log;
};

constexpr std::uint16_t kGrey = 0x07;  // the console's usual white on black

TEST(AnsiConsoleWriterTest, ColourSequencesBecomeAttributeChanges) {
  struct Case {
    std::vector<std::string> writes;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {{"plain text\n"}, "plain text\n"},
           // What the colour helpers write: bold colour, then reset.
           {{"\x1b[1;31mFAILED\x1b[0m\n"}, "<0c>FAILED<07>\n"},
           {{"\x1b[1;32mOK\x1b[0m"}, "<0a>OK<07>"},
           {{"\x1b[1;33mcmd\x1b[0m"}, "<0e>cmd<07>"},
           {{"\x1b[1;35mwarn\x1b[0m"}, "<0d>warn<07>"},
           {{"\x1b[1;36mprompt\x1b[0m"}, "<0b>prompt<07>"},
           {{"\x1b[1;39mheader\x1b[0m"}, "<0f>header<07>"},
           {{"\x1b[34mblue\x1b[m"}, "<01>blue<07>"},
           {{"\x1b[44mon blue\x1b[49m"}, "<17>on blue<07>"},
           {{"\x1b[92mbright\x1b[39;22m"}, "<0a>bright<07>"},
           // Nothing changes: no call.
           {{"\x1b[0mtext\x1b[0m"}, "text"},
           // Erasing the line shows nothing on a console.
           {{"a\x1b[Kb"}, "ab"},
           // A sequence cut between two writes still applies once.
           {{"x\x1b[1;3", "1my\x1b", "[0m"}, "x<0c>y<07>"},
           // A lone escape byte is dropped; UTF-8 passes unchanged.
           {{"\x1bé日本"}, "é日本"},
       }) {
    FakeConsole console;
    AnsiConsoleWriter writer(console, kGrey);
    for (const std::string& w : c.writes) writer.Write(w);
    EXPECT_EQ(console.log, c.want) << ::testing::PrintToString(c.writes);
  }
}

TEST(AnsiConsoleWriterTest, RestoreGivesBackTheOriginalAttributes) {
  FakeConsole console;
  AnsiConsoleWriter writer(console, 0x1E);  // yellow on blue
  writer.Write("\x1b[1;31mred");
  writer.Restore();
  writer.Restore();
  EXPECT_EQ(console.log, "<1c>red<1e>");
}

}  // namespace
}  // namespace terminal
