#include "platform/cli/flag_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::cli {
namespace {

// The flags of a key listing plus an integer, in the shapes the commands use.
struct Vars {
  std::string output;
  bool crn = false;
  bool standard = false;
  int64_t policy = 0;
  int64_t expiration = 0;
  FlagSet flags;

  // The set keeps pointers to the members above, so a Vars has to stay where it was built; the
  // tests create each one in place.
  Vars() {
    flags.StringVar(&output, "output", "o", "", "Used to designate the output as JSON");
    flags.BoolVar(&crn, "crn", "c", false, "Used to designate that the output include the CRN");
    flags.BoolVar(&standard, "standard-key", "s", false, "Create a standard key.");
    // The default is 1 rather than zero, which is why rows that leave policy alone expect 1.
    flags.IntVar(&policy, "policy", "p", 1, "Rotation interval.");
    flags.IntVar(&expiration, "expiration", "", 600, "Seconds.");
  }
};

struct SyntaxCase {
  std::vector<std::string> args;
  std::string output;
  bool crn;
  bool standard;
  int64_t policy;
  std::vector<std::string> positional;
};

TEST(FlagSetTest, ParsesEverySyntax) {
  const std::vector<SyntaxCase> cases = {
      {{"--output=json"}, "json", false, false, 1, {}},
      {{"--output="}, "", false, false, 1, {}},
      {{"--output=a=b"}, "a=b", false, false, 1, {}},
      {{"--output", "json"}, "json", false, false, 1, {}},
      {{"--output", "--crn"}, "--crn", false, false, 1, {}},
      {{"--output", ""}, "", false, false, 1, {}},
      {{"-o", "json"}, "json", false, false, 1, {}},
      {{"-ojson"}, "json", false, false, 1, {}},
      {{"-o=json"}, "json", false, false, 1, {}},
      {{"-o="}, "=", false, false, 1, {}},
      {{"--crn"}, "", true, false, 1, {}},
      {{"--crn", "false"}, "", true, false, 1, {"false"}},
      {{"--crn=false"}, "", false, false, 1, {}},
      {{"-c=false"}, "", false, false, 1, {}},
      {{"-cs"}, "", true, true, 1, {}},
      {{"-cojson"}, "json", true, false, 1, {}},
      {{"-co", "json"}, "json", true, false, 1, {}},
      {{"-o", "a", "--output", "b"}, "b", false, false, 1, {}},
      {{"a", "-c", "b", "-o", "x", "c"}, "x", true, false, 1, {"a", "b", "c"}},
      {{"--", "-c", "--output=x"}, "", false, false, 1, {"-c", "--output=x"}},
      {{"-", ""}, "", false, false, 1, {"-", ""}},
      {{"-p", "0x10"}, "", false, false, 16, {}},
      {{"-p", "010"}, "", false, false, 8, {}},
      {{"--policy=1_0"}, "", false, false, 10, {}},
      {{"-p=-3"}, "", false, false, -3, {}},
      {{"-p-3"}, "", false, false, -3, {}},
      // Integers hold 64 bits and pass unchanged.
      {{"-p", "2147483648"}, "", false, false, 2147483648, {}},
      {{"--policy=9223372036854775807"}, "", false, false, INT64_MAX, {}},
      {{"-p", "-9223372036854775808"}, "", false, false, INT64_MIN, {}},
      {{"-p", "-0x8000000000000000"}, "", false, false, INT64_MIN, {}},
  };
  for (const SyntaxCase& c : cases) {
    Vars vars;
    const std::string line = ::testing::PrintToString(c.args);
    ASSERT_FALSE(vars.flags.Parse(c.args)) << line;
    EXPECT_EQ(vars.output, c.output) << line;
    EXPECT_EQ(vars.crn, c.crn) << line;
    EXPECT_EQ(vars.standard, c.standard) << line;
    EXPECT_EQ(vars.policy, c.policy) << line;
    EXPECT_EQ(vars.flags.Args(), c.positional) << line;
  }
}

// The mark follows the act of parsing, not the value: expiration goes from 600 to 0 and still
// counts as changed.
TEST(FlagSetTest, MarksOnlyParsedFlagsChanged) {
  Vars vars;
  ASSERT_FALSE(vars.flags.Parse({"-c", "--expiration", "0"}));
  EXPECT_TRUE(vars.flags.Lookup("crn")->changed);
  EXPECT_TRUE(vars.flags.Lookup("expiration")->changed);
  EXPECT_EQ(vars.expiration, 0);
  EXPECT_FALSE(vars.flags.Lookup("output")->changed);
}

TEST(FlagSetTest, ReportsEachErrorText) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--nope"}, "unknown flag: --nope"},
      {{"--nope=1"}, "unknown flag: --nope"},
      {{"--Output=x"}, "unknown flag: --Output"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-cx"}, "unknown shorthand flag: 'x' in -x"},
      {{"-cxy"}, "unknown shorthand flag: 'x' in -xy"},
      {{"-\xc3\xa9"}, "unknown shorthand flag: '\xc3\x83' in -\xc3\xa9"},
      {{"--output"}, "flag needs an argument: --output"},
      {{"-o"}, "flag needs an argument: 'o' in -o"},
      {{"-co"}, "flag needs an argument: 'o' in -o"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      // Control characters of the user's words show as escapes.
      {{"--no\x1b[2Jpe"}, "unknown flag: --no\\x1b[2Jpe"},
      {{"---\r"}, "bad flag syntax: ---\\x0d"},
      {{"-cx\x1b"}, "unknown shorthand flag: 'x' in -x\\x1b"},
      {{"-p", "abc"},
       "invalid argument \"abc\" for \"-p, --policy\" flag: strconv.ParseInt: parsing \"abc\": "
       "invalid syntax"},
      {{"--policy=99999999999999999999"},
       "invalid argument \"99999999999999999999\" for \"-p, --policy\" flag: strconv.ParseInt: "
       "parsing \"99999999999999999999\": value out of range"},
      {{"-p", "9223372036854775808"},
       "invalid argument \"9223372036854775808\" for \"-p, --policy\" flag: strconv.ParseInt: "
       "parsing \"9223372036854775808\": value out of range"},
      {{"-p=-9223372036854775809"},
       "invalid argument \"-9223372036854775809\" for \"-p, --policy\" flag: strconv.ParseInt: "
       "parsing \"-9223372036854775809\": value out of range"},
      {{"--expiration", "1.5"},
       "invalid argument \"1.5\" for \"--expiration\" flag: strconv.ParseInt: parsing \"1.5\": "
       "invalid syntax"},
      {{"--crn=maybe"},
       "invalid argument \"maybe\" for \"-c, --crn\" flag: strconv.ParseBool: parsing \"maybe\": "
       "invalid syntax"},
      {{"-c=yes"},
       "invalid argument \"yes\" for \"-c, --crn\" flag: strconv.ParseBool: parsing \"yes\": "
       "invalid syntax"},
  };
  for (const auto& [args, text] : cases) {
    Vars vars;
    EXPECT_EQ(vars.flags.Parse(args).Error(), text) << ::testing::PrintToString(args);
  }
}

TEST(FlagSetTest, StopsAtTheFirstError) {
  Vars vars;
  // The words before the unknown flag take effect and stay; "-o b" after it is not read, so output
  // remains "a".
  EXPECT_TRUE(vars.flags.Parse({"-o", "a", "--nope", "-o", "b"}));
  EXPECT_EQ(vars.output, "a");
}

TEST(FlagSetTest, DefiningSetsTheDefault) {
  Vars vars;
  EXPECT_EQ(vars.policy, 1);
  EXPECT_EQ(vars.expiration, 600);
  EXPECT_EQ(vars.flags.Lookup("policy")->def_value, "1");
}

TEST(FlagSetTest, ListsFlagsSortedWithAlignedHelp) {
  std::string output;
  bool crn = false;
  FlagSet flags;
  // Although output is defined before crn, the expected listing has crn first, in name order.
  flags.StringVar(&output, "output", "o", "", "Used to designate the output as JSON");
  flags.BoolVar(&crn, "crn", "c", false, "Used to designate that the output include the CRN");
  EXPECT_EQ(flags.FlagUsages(),
            "  -c, --crn             Used to designate that the output include the CRN\n"
            "  -o, --output string   Used to designate the output as JSON\n");
}

TEST(FlagSetTest, ListingShowsNonZeroDefaultsAndHidesHiddenFlags) {
  std::string quoted, empty, secret;
  bool on = false, off = false;
  int64_t retrievals = 0;
  int64_t expiration = 0;
  FlagSet flags;
  flags.IntVar(&expiration, "expiration", "e", 600, "Seconds.");
  flags.IntVar(&retrievals, "max-retrievals", "m", 0, "Count.");
  flags.StringVar(&quoted, "name", "", "a\"b", "Two\nlines.");
  flags.StringVar(&empty, "set-type", "", "", "Type.");
  flags.BoolVar(&on, "yes", "y", true, "On.");
  flags.BoolVar(&off, "no", "", false, "Off.");
  flags.StringVar(&secret, "secret", "", "", "Hidden.");
  ASSERT_FALSE(flags.MarkHidden("secret"));
  EXPECT_EQ(flags.MarkHidden("absent").Error(), "flag \"absent\" does not exist");

  EXPECT_EQ(flags.FlagUsages(),
            "  -e, --expiration int       Seconds. (default 600)\n"
            "  -m, --max-retrievals int   Count.\n"
            "      --name string          Two\n"
            "                             lines. (default \"a\\\"b\")\n"
            "      --no                   Off.\n"
            "      --set-type string      Type.\n"
            "  -y, --yes                  On. (default true)\n");
  EXPECT_TRUE(flags.HasAvailableFlags());
}

TEST(FlagSetTest, SharedFlagsSeeTheParse) {
  std::string output;
  FlagSet own;
  own.StringVar(&output, "output", "o", "", "Out.");
  FlagSet merged;
  merged.AddFlagSet(own);
  merged.AddFlagSet(own);  // Names already present are left alone.
  // Parsing goes through merged, yet own sees the change, because both sets hold the same Flag
  // object.
  ASSERT_FALSE(merged.Parse({"-o", "json"}));
  EXPECT_EQ(output, "json");
  EXPECT_TRUE(own.Lookup("output")->changed);
}

}  // namespace
}  // namespace platform::cli
