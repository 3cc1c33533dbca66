/*
 * Checks three things: how the colour decision weighs its inputs, what the colour roles write, and
 * which sequences Decolorize removes. The decision tests set environment variables and globals,
 * then call ColorsEnabled directly, which reads them afresh. The role tests go through the choice
 * that InitColorSupport stored, so a changed variable counts there only after another call. A
 * ColorScope in each test puts the shared colour settings back at its end.
 */
#include "meridex/terminal/color.h"

#include <gtest/gtest.h>

#include "meridex/terminal/color_scope_for_test.h"

namespace terminal {
namespace {

TEST(ColorsEnabledTest, DecisionTable) {
  struct Case {
    std::string current;  // VIDUDIZIZIR_COLOR
    std::string former;   // MERIDEX_COLOR
    std::string user;     // UserAskedForColors
    bool terminal;
    bool want;
  };
  // Wanted for its destructor: the rows overwrite both colour variables and both globals, and it
  // restores them even if the test ends early.
  ColorScope restore(false);
  platform::Unsetenv("NO_COLOR");
  platform::Setenv("TERM", "xterm");
  // Each row sets all four inputs, so no row depends on the one before. With current "true" and
  // user "false", the user's "false" is passed over because the variable says "true", and the next
  // check returns true.
  for (const Case& c : std::vector<Case>{
           {"", "", "", false, false},
           {"", "", "", true, true},
           {"false", "", "", true, false},
           {"true", "", "", false, true},
           {"True", "", "", false, false},  // not recognised: the terminal decides
           {"True", "", "", true, true},
           {"1", "", "", false, false},
           {"", "false", "", true, false},  // an empty variable counts as unset
           {"", "true", "", false, true},
           {"true", "false", "", false, true},  // the current name wins
           {"", "", "false", true, false},
           {"true", "", "false", false, true},
           {"", "", "true", false, true},
           {"false", "", "true", true, false},
       }) {
    platform::Setenv("VIDUDIZIZIR_COLOR", c.current);
    platform::Setenv("MERIDEX_COLOR", c.former);
    UserAskedForColors = c.user;
    TerminalSupportsColors = c.terminal;
    EXPECT_EQ(ColorsEnabled(), c.want) << "current=" << c.current << " former=" << c.former
                                       << " user=" << c.user << " terminal=" << c.terminal;
  }
}

TEST(ColorsEnabledTest, NoColorAndDumbTerminalsYieldOnlyToAnExplicitWish) {
  struct Case {
    std::string no_color;
    std::string term;
    std::string current;  // VIDUDIZIZIR_COLOR
    std::string user;     // UserAskedForColors
    bool want;
  };
  ColorScope restore(false);
  // The rows leave the current name empty at times, which counts as unset, so a leftover value
  // under the former name would decide instead.
  platform::Unsetenv("MERIDEX_COLOR");
  // With a terminal present the fallback answer is true, so a false result must come from one of
  // the switches.
  TerminalSupportsColors = true;
  for (const Case& c : std::vector<Case>{
           {"1", "xterm", "", "", false},
           {"", "xterm", "", "", true},  // set but empty: no effect
           {"", "dumb", "", "", false},
           {"", "Dumb", "", "", true},
           {"1", "dumb", "true", "", true},  // the host's own switch wins
           {"1", "xterm", "", "true", true},
           {"1", "xterm", "false", "", false},
       }) {
    platform::Setenv("NO_COLOR", c.no_color);
    platform::Setenv("TERM", c.term);
    platform::Setenv("VIDUDIZIZIR_COLOR", c.current);
    UserAskedForColors = c.user;
    EXPECT_EQ(ColorsEnabled(), c.want) << "NO_COLOR=" << c.no_color << " TERM=" << c.term
                                       << " current=" << c.current << " user=" << c.user;
  }
  // ColorScope does not save these two, so the last row's values would otherwise stay set for
  // later tests in this process.
  platform::Unsetenv("NO_COLOR");
  platform::Unsetenv("TERM");
}

TEST(ColorizeTest, RolesWithColoursOn) {
  ColorScope on(true);
  EXPECT_EQ(FailureColor("FAILED"), "\x1b[1;31mFAILED\x1b[0m");
  EXPECT_EQ(HeaderColor("h"), "\x1b[1;39mh\x1b[0m");
  EXPECT_EQ(CommandColor("c"), "\x1b[1;33mc\x1b[0m");
  EXPECT_EQ(SuccessColor("s"), "\x1b[1;32ms\x1b[0m");
  EXPECT_EQ(PromptColor(">"), "\x1b[1;36m>\x1b[0m");
  EXPECT_EQ(TableContentHeaderColor("t"), "\x1b[1;36mt\x1b[0m");
  EXPECT_EQ(WarningColor("w"), "\x1b[1;35mw\x1b[0m");
  // A colour number without a role works too, and the percent sign stays as it is because the text
  // is appended, not used as a format.
  EXPECT_EQ(ColorizeBold("100%", 34), "\x1b[1;34m100%\x1b[0m");
}

TEST(ColorizeTest, ColoursOffLeaveTheTextAlone) {
  ColorScope off(false);
  EXPECT_EQ(FailureColor("FAILED"), "FAILED");
  EXPECT_EQ(ColorizeBold("100%", 34), "100%");
}

TEST(ColorizeTest, TheChoiceHoldsUntilInitColorSupportRunsAgain) {
  ColorScope on(true);
  platform::Setenv("VIDUDIZIZIR_COLOR", "false");
  EXPECT_EQ(SuccessColor("OK"), "\x1b[1;32mOK\x1b[0m");
  InitColorSupport();
  EXPECT_EQ(SuccessColor("OK"), "OK");
}

TEST(DecolorizeTest, Cases) {
  struct Case {
    std::string in;
    std::string want;
  };
  ColorScope off(false);  // works whatever the colour choice
  // The unchanged rows fail at different points: in "123m" the scan takes two digits and then
  // meets "3" instead of a final character, while "1;2;3m" has a second semicolon there. The
  // escape byte is then copied like ordinary text.
  for (const Case& c : std::vector<Case>{
           {"plain", "plain"},
           {"\x1b[m", ""},
           {"a\x1b[1mb", "ab"},
           {"\x1b[1;31mFAILED\x1b[0m", "FAILED"},
           {"\x1b[12;34mx", "x"},
           {"\x1b[2K", ""},
           {"\x1b[31|", ""},
           {"\x1b[1;2;3m", "\x1b[1;2;3m"},
           {"\x1b[123m", "\x1b[123m"},
           {"\x1b[1;31x", "\x1b[1;31x"},
           {"[1m", "[1m"},
       }) {
    EXPECT_EQ(Decolorize(c.in), c.want);
  }
}

}  // namespace
}  // namespace terminal
