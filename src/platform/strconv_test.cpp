/*
 * Runs the quoting, parsing and formatting functions over tables of inputs and compares exact
 * texts and values. Error rows compare the whole message, so the function name, the quoted input
 * and the wording after it are all fixed here. The quoting tests also support the parsing ones,
 * since the expected ParseFloat messages are built with Quote.
 */
#include "platform/strconv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace platform {
namespace {

TEST(QuoteTest, EscapesLikeThePlatform) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"abc", R"("abc")"},
      {"a\"b\\c'", R"("a\"b\\c'")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x7f", 3), R"("\x00\x01\x7f")"},
      {"\xff", R"("\xff")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xc2\xad", R"("\u00ad")"},              // soft hyphen: format character
      {"\xe2\x80\x8b", R"("\u200b")"},          // zero-width space
      {"\xe2\x80\xa8", R"("\u2028")"},          // line separator
      {"\xc2\xa0", R"("\u00a0")"},              // no-break space
      {"\xe3\x80\x80", R"("\u3000")"},          // ideographic space
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // language tag
      {"\xe4\xb8\xad\xf0\x9f\x98\x80", "\"\xe4\xb8\xad\xf0\x9f\x98\x80\""},  // CJK, emoji
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // encoded surrogate is invalid
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},   // a real U+FFFD stays
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

// Only the surrounding quote needs a backslash: a single quote is escaped here and a double quote
// is not, the reverse of Quote.
TEST(QuoteTest, QuoteRune) {
  EXPECT_EQ(QuoteRune('x'), "'x'");
  EXPECT_EQ(QuoteRune(1), R"('\x01')");
  EXPECT_EQ(QuoteRune('\''), R"('\'')");
  EXPECT_EQ(QuoteRune('"'), R"('"')");
  EXPECT_EQ(QuoteRune(0xC3), "'\xc3\x83'");  // a byte shown as Latin-1
  EXPECT_EQ(QuoteRune(' '), "' '");
  EXPECT_EQ(QuoteRune(0xD800), "'\xef\xbf\xbd'");  // not a character: U+FFFD
  EXPECT_EQ(QuoteRune(0x200B), R"('\u200b')");
}

// Nothing can be escaped between back quotes, so a back quote, a newline, invalid UTF-8 or U+FEFF
// forces the double-quoted form. A tab is allowed and stays as it is.
TEST(QuoteTest, Backquoted) {
  EXPECT_EQ(QuoteBackquoted("foo"), "`foo`");
  EXPECT_EQ(QuoteBackquoted("a\tb"), "`a\tb`");
  EXPECT_EQ(QuoteBackquoted("a`b"), R"("a`b")");
  EXPECT_EQ(QuoteBackquoted("a\nb"), R"("a\nb")");
  EXPECT_EQ(QuoteBackquoted("\xff"), R"("\xff")");
  EXPECT_EQ(QuoteBackquoted("\xef\xbb\xbf"), R"("\ufeff")");
}

TEST(ParseIntTest, BaseZero) {
  // A leading 0 followed by digits means octal, so 012 is 1*8 + 2 = 10. An underscore may also
  // follow the prefix, as in 0x_1F and 0_1. The magnitude of INT64_MIN is one more than INT64_MAX,
  // so the last row fails if the digits are gathered in a positive int64_t and negated afterwards.
  struct Case {
    std::string in;
    int64_t want;
  } cases[] = {
      {"0", 0},
      {"10", 10},
      {"+7", 7},
      {"-3", -3},
      {"0x10", 16},
      {"0X1f", 31},
      {"012", 10},
      {"0o17", 15},
      {"0b101", 5},
      {"1_000", 1000},
      {"0x_1F", 31},
      {"0_1", 1},
      {"-0x10", -16},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
  };
  for (const Case& c : cases) {
    auto [v, err] = ParseInt(c.in, 0, 64);
    EXPECT_FALSE(err) << c.in << ": " << err.Error();
    EXPECT_EQ(v, c.want) << c.in;
  }
}

TEST(ParseIntTest, Errors) {
  // 08 fails because the leading 0 selects octal, which has no digit 8. 0x10 and 1_0 are fine in
  // base 0 but not in base 10, where prefixes and underscores are not taken. The range rows lie
  // just outside int64_t on both sides, and the last row shows that the input is escaped inside
  // the message.
  struct Case {
    std::string in;
    int base;
    std::string want;
  } cases[] = {
      {"abc", 0, R"(strconv.ParseInt: parsing "abc": invalid syntax)"},
      {"", 0, R"(strconv.ParseInt: parsing "": invalid syntax)"},
      {"-", 0, R"(strconv.ParseInt: parsing "-": invalid syntax)"},
      {"08", 0, R"(strconv.ParseInt: parsing "08": invalid syntax)"},
      {"_1", 0, R"(strconv.ParseInt: parsing "_1": invalid syntax)"},
      {"1__0", 0, R"(strconv.ParseInt: parsing "1__0": invalid syntax)"},
      {"1_", 0, R"(strconv.ParseInt: parsing "1_": invalid syntax)"},
      {"0x", 0, R"(strconv.ParseInt: parsing "0x": invalid syntax)"},
      {" 1", 0, R"(strconv.ParseInt: parsing " 1": invalid syntax)"},
      {"1.5", 0, R"(strconv.ParseInt: parsing "1.5": invalid syntax)"},
      {"0x10", 10, R"(strconv.ParseInt: parsing "0x10": invalid syntax)"},
      {"1_0", 10, R"(strconv.ParseInt: parsing "1_0": invalid syntax)"},
      {"99999999999999999999", 0,
       R"(strconv.ParseInt: parsing "99999999999999999999": value out of range)"},
      {"9223372036854775808", 10,
       R"(strconv.ParseInt: parsing "9223372036854775808": value out of range)"},
      {"-9223372036854775809", 0,
       R"(strconv.ParseInt: parsing "-9223372036854775809": value out of range)"},
      {"\x01", 0, R"(strconv.ParseInt: parsing "\x01": invalid syntax)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseInt(c.in, c.base, 64).second.Error(), c.want) << c.in;
  }
}

TEST(ParseBoolTest, Words) {
  for (const char* w : {"1", "t", "T", "TRUE", "true", "True"}) {
    auto [v, err] = ParseBool(w);
    EXPECT_TRUE(v && !err) << w;
  }
  for (const char* w : {"0", "f", "F", "FALSE", "false", "False"}) {
    auto [v, err] = ParseBool(w);
    // The error has to be checked as well: a false value alone would not tell a parsed word from a
    // failure.
    EXPECT_TRUE(!v && !err) << w;
  }
  EXPECT_EQ(ParseBool("maybe").second.Error(),
            R"(strconv.ParseBool: parsing "maybe": invalid syntax)");
  // Mixed case is matched against the listed spellings only, not folded.
  EXPECT_TRUE(ParseBool("tRUE").second);
  EXPECT_TRUE(ParseBool("").second);
}

TEST(ParseFloatTest, Accepted) {
  // 0x1p-2 is 1 * 2^-2 = 0.25. 1e-400 is too small for a double and becomes 0 without an error,
  // whereas the overflow of 1e400 is reported as out of range in the Errors test.
  struct Case {
    std::string in;
    double want;
  } cases[] = {
      {"1.5", 1.5},        {".5", 0.5},      {"5.", 5}, {"-2e3", -2000}, {"1E-2", 0.01},
      {"1_000.5", 1000.5}, {"0x1p-2", 0.25}, {"+3", 3}, {"1e-400", 0},
  };
  for (const Case& c : cases) {
    auto [v, err] = ParseFloat(c.in, 64);
    EXPECT_FALSE(err) << c.in << ": " << err.Error();
    EXPECT_EQ(v, c.want) << c.in;
  }
  EXPECT_EQ(ParseFloat("-Infinity", 64).first, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseFloat("inf", 64).first, std::numeric_limits<double>::infinity());
  // NaN compares unequal to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(ParseFloat("NaN", 64).first));
}

TEST(ParseFloatTest, Errors) {
  // A hexadecimal float needs its p exponent, so 0x10 and 0x1.8 fail. NaN takes no sign, and
  // "infin" is neither "inf" nor "infinity".
  for (const char* in : {"", "abc", "0x10", "0x1.8", "+nan", "1e", "1..2", "_1", "1__0", ".", "1e+",
                         "infin", " 1"}) {
    EXPECT_EQ(ParseFloat(in, 64).second.Error(),
              "strconv.ParseFloat: parsing " + Quote(in) + ": invalid syntax")
        << in;
  }
  EXPECT_EQ(ParseFloat("1e400", 64).second.Error(),
            R"(strconv.ParseFloat: parsing "1e400": value out of range)");
}

TEST(FormatFloatTest, Forms) {
  // The rows sit on both sides of the switch to exponent form: 1e6 and 1e-5 for `g`, 1e21 and 1e-7
  // for `json`. The 20-digit row shows that zeros follow the shortest digits instead of the
  // double's exact value. Negative zero keeps its sign in all three forms.
  struct Case {
    double v;
    std::string plain, g, json;
  } cases[] = {
      {5, "5", "5", "5"},
      {2.5, "2.5", "2.5", "2.5"},
      {0, "0", "0", "0"},
      {-0.0, "-0", "-0", "-0"},
      {1e21, "1000000000000000000000", "1e+21", "1e+21"},
      {1e20, "100000000000000000000", "1e+20", "100000000000000000000"},
      {12345678901234567890.0, "12345678901234567000", "1.2345678901234567e+19",
       "12345678901234567000"},
      {1e-7, "0.0000001", "1e-07", "1e-7"},
      {1e-6, "0.000001", "1e-06", "0.000001"},
      {1e6, "1000000", "1e+06", "1000000"},
      {1234567, "1234567", "1.234567e+06", "1234567"},
      {123456, "123456", "123456", "123456"},
      {99999.9, "99999.9", "99999.9", "99999.9"},
      {1e-5, "0.00001", "1e-05", "0.00001"},
      {0.0001, "0.0001", "0.0001", "0.0001"},
      {-1.5e-10, "-0.00000000015", "-1.5e-10", "-1.5e-10"},
      {1e100, std::string("1") + std::string(100, '0'), "1e+100", "1e+100"},
      {0.1, "0.1", "0.1", "0.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloatPlain(c.v), c.plain);
    EXPECT_EQ(FormatFloatG(c.v), c.g);
    EXPECT_EQ(FormatFloatJSON(c.v), c.json);
  }
  // FormatFloatJSON is not asked here, as JSON has no number for NaN or the infinities.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(FormatFloatPlain(std::nan("")), "NaN");
  EXPECT_EQ(FormatFloatPlain(inf), "+Inf");
  EXPECT_EQ(FormatFloatG(-inf), "-Inf");
  EXPECT_EQ(FormatInt(-42), "-42");
}

}  // namespace
}  // namespace platform
