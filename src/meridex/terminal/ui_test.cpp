/*
 * Runs the interface over string streams and compares everything it writes. Colour is off unless a
 * test turns it on, and expected strings with escape sequences belong to those tests. The last
 * test goes through NewStdUI with the process's standard streams captured.
 */
#include "meridex/terminal/ui.h"

#include <gtest/gtest.h>

#include <sstream>

#include "i18n/i18n.h"
#include "meridex/terminal/color_scope_for_test.h"
#include "platform/stdio.h"

namespace terminal {
namespace {

class UITest : public ::testing::Test {
 protected:
  // The translation function is global and one test swaps it for German, so it is set up again
  // both before and after a test.
  void SetUp() override { i18n::Init(); }
  void TearDown() override { i18n::Init(); }

  ColorScope colors_{false};
  std::istringstream in_;
  std::ostringstream out_;
  terminalUI ui_{in_, out_};
};

TEST_F(UITest, SayWithoutArgumentsPrintsTheMessageAsItIs) {
  ui_.Say("100%");
  ui_.Say("%d keys, %s", {3, "done"});
  ui_.Say("");
  EXPECT_EQ(out_.str(), "100%\n3 keys, done\n\n");
}

TEST_F(UITest, WarnFillsTheFormatAndColoursIt) {
  ColorScope on(true);
  ui_.Warn("careful: %q", {"x"});
  // Warn reads its text as a format even without arguments, so the doubled percent sign comes out
  // single.
  ui_.Warn("50%% done");
  EXPECT_EQ(out_.str(), "\x1b[1;35mcareful: \"x\"\x1b[0m\n\x1b[1;35m50% done\x1b[0m\n");
}

TEST_F(UITest, OkAndFailedUseTheTranslatedMarkers) {
  ColorScope on(true);
  ui_.Ok();
  ui_.Failed("could not %s", {"save"});
  ui_.Failed("100%");
  EXPECT_EQ(out_.str(),
            "\x1b[1;32mOK\x1b[0m\n"
            "\x1b[1;31mFAILED\x1b[0m\ncould not save\n\n"
            "\x1b[1;31mFAILED\x1b[0m\n100%\n\n");

  out_.str("");
  i18n::T = i18n::Tfunc({"de_DE"});
  ui_.Failed("x");
  EXPECT_EQ(out_.str(), "\x1b[1;31mFEHLGESCHLAGEN\x1b[0m\nx\n\n");
}

TEST_F(UITest, TableAndWriterUseTheOutput) {
  EXPECT_EQ(&ui_.Writer(), &out_);
  auto table = ui_.Table({"Key", "Value"});
  table->Add({"a", "bb"});
  table->Print();
  EXPECT_EQ(out_.str(), "Key   Value   \na     bb   \n");
}

TEST(NewStdUITest, WritesToStandardOutputAndReadsStandardInput) {
  ColorScope off(false);
  platform::CapturedStdio io("typed answer\n");
  // The capture comes first because NewStdUI fetches both streams when it is called.
  auto ui = NewStdUI();
  ui->Say("hello");
  auto [answer, err] = ui->Ask("Name");
  EXPECT_FALSE(err);
  EXPECT_EQ(answer, "typed answer");
  EXPECT_EQ(io.out(), "hello\nName> typed answer\n");
}

}  // namespace
}  // namespace terminal
