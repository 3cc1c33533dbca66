/*
 * Feeds literal JSON text to the reader and compares exact values, exact error texts and, through
 * Marshal, the exact text written back. The tests share no state, and most run a table of cases in
 * a loop, printing the input, position or case name when one fails. Whole buffers go through
 * Parse, or through ParseValue where the test needs the parsed value itself. The stream cases use
 * DecodeStream, where the same bytes can succeed or fail depending on how the stream ended.
 */
#include "platform/json_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

#include "platform/json_writer.h"

namespace platform::json {
namespace {

TEST(ParseTest, Values) {
  auto [doc, err] = Parse(R"( {"a": [1, 2.5, -0, 1e2, true, false, null], "b": {"c": "d"}} )");
  ASSERT_FALSE(err) << err.Error();
  // The kind counts as well as the value: a whole number that 64 bits hold must arrive as an
  // integer, not a double.
  EXPECT_TRUE(doc["a"][0].is_number_integer());
  EXPECT_EQ(doc["a"][0].get<int64_t>(), 1);
  EXPECT_EQ(doc["a"][1].get<double>(), 2.5);
  EXPECT_EQ(doc["a"][3].get<double>(), 100);
  EXPECT_TRUE(doc["a"][6].is_null());
  EXPECT_EQ(doc["b"]["c"], "d");
  // Blanks between tokens are dropped and 1e2 returns as 100, since the document holds its value,
  // yet -0 must keep its sign.
  EXPECT_EQ(Marshal(doc).first, R"({"a":[1,2.5,-0,100,true,false,null],"b":{"c":"d"}})");
}

// A surrogate pair joins into one character: d83d and de00 give 0x10000 + 0x3d * 0x400 + 0x200 =
// U+1F600, four bytes in UTF-8. A half without its partner becomes U+FFFD, and so does a stray
// byte such as 0xff. The repair consumes only the bad part, so the x after a lone d83d survives.
TEST(ParseTest, StringsDecodeEscapesAndRepairUTF8) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"("a\"\\\/\b\f\n\r\t")", "a\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u4E2D")", "\xc3\xa9\xe4\xb8\xad"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\ud83dx")", "\xef\xbf\xbdx"},
      {R"("\ude00")", "\xef\xbf\xbd"},
      {"\"a\xff\"", "a\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    auto [doc, err] = Parse(c.in);
    EXPECT_FALSE(err) << c.in;
    EXPECT_EQ(doc.get<std::string>(), c.want) << c.in;
  }
}

// Long runs of plain bytes are scanned a word at a time: whatever ends the
// run must be seen at every position within and across words.
TEST(ParseTest, StringRunsEndWhereverTheStopperSits) {
  // An empty `err` marks a stopper the string accepts, with `decoded` as its result. The space and
  // 0x1f sit on either side of the control character limit, so one must pass and the other fail;
  // 0x7f is allowed.
  struct Stopper {
    std::string raw, decoded, err;
  } stoppers[] = {
      {"\\n", "\n", ""},
      {"\\\"", "\"", ""},
      {"\xc3\xa9", "\xc3\xa9", ""},
      {"\xff", "\xef\xbf\xbd", ""},
      {"\x7f", "\x7f", ""},
      {" ", " ", ""},
      {"\x1f", "", "invalid character '\\x1f' in string literal"},
      {"\t", "", "invalid character '\\t' in string literal"},
  };
  // Twenty starting points cover each offset in two eight-byte words and the first part of a
  // third.
  for (size_t at = 0; at < 20; ++at) {
    for (const Stopper& stop : stoppers) {
      std::string before(at, 'a');
      // Eleven bytes exceed one eight-byte word, so scanning has to resume properly after the
      // stopper without losing or repeating anything.
      std::string after(11, 'b');
      auto [value, err] = ParseValue("\"" + before + stop.raw + after + "\"");
      if (!stop.err.empty()) {
        EXPECT_EQ(err.Error(), stop.err) << at;
        continue;
      }
      ASSERT_FALSE(err) << at << " " << err.Error();
      EXPECT_EQ(value.text(), before + stop.decoded + after) << at;
    }
    // The closing quote itself, at every position.
    auto [value, err] = ParseValue("[\"" + std::string(at, 'a') + "\",1]");
    // The element after the string exposes a scan that runs past the quote: it would swallow `,1]`
    // and find no end.
    ASSERT_FALSE(err) << at;
    EXPECT_EQ(value.elements()[0].text(), std::string(at, 'a'));
  }
}

// The parsed value keeps both members; the conversion to a document is where the later one
// replaces the earlier.
TEST(ParseTest, RepeatedKeysLastWins) {
  EXPECT_EQ(Parse(R"({"a":1,"a":2})").first["a"].get<double>(), 2);
}

// Input cut inside a number, a literal or an escape is reported as though a space came next, so
// `1.` names ' '. A cut between tokens or in plain string contents gives "unexpected end of JSON
// input" instead. `01` is a complete 0 followed by a stray 1. Bad bytes are named singly: 0xc3 is
// shown as U+00C3, which is c3 83 in UTF-8.
TEST(ParseTest, SyntaxErrors) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"  \n", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {R"({"a")", "unexpected end of JSON input"},
      {R"("abc)", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"'a'", R"(invalid character '\'' looking for beginning of value)"},
      {"{} x", "invalid character 'x' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {R"({"a" 1})", "invalid character '1' after object key"},
      {R"({"a":1 "b":2})", R"(invalid character '"' after object key:value pair)"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"\"a\x01\"", R"(invalid character '\x01' in string literal)"},
      {"\"a\nb\"", R"(invalid character '\n' in string literal)"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"-", "invalid character ' ' in numeric literal"},
      {"1.x", "invalid character 'x' after decimal point in numeric literal"},
      {"1.", "invalid character ' ' after decimal point in numeric literal"},
      {"1e", "invalid character ' ' in exponent of numeric literal"},
      {"1e+x", "invalid character 'x' in exponent of numeric literal"},
      {"tru", "invalid character ' ' in literal true (expecting 'e')"},
      {"trx", "invalid character 'x' in literal true (expecting 'u')"},
      {"fals", "invalid character ' ' in literal false (expecting 'e')"},
      {"nul", "invalid character ' ' in literal null (expecting 'l')"},
      {"[nx]", "invalid character 'x' in literal null (expecting 'u')"},
      {"[truex]", "invalid character 'x' after array element"},
      {R"("\x")", "invalid character 'x' in string escape code"},
      {R"("\u12x4")", R"(invalid character 'x' in \u hexadecimal character escape)"},
      {"\"\\", "invalid character ' ' in string escape code"},
      {"\xc3\xa9", "invalid character '\xc3\x83' looking for beginning of value"},
      {std::string(kMaxDepth + 1, '['), "invalid character '[' exceeded max depth"},
      {std::string(kMaxDepth, '[') + "{", "invalid character '{' exceeded max depth"},
  };
  for (const Case& c : cases) {
    auto [doc, err] = Parse(c.in);
    EXPECT_EQ(err.Error(), c.want) << c.in;
    // No partial result may come back, even when elements were read before the error, as in `[1
    // 2]`.
    EXPECT_TRUE(doc.is_null()) << c.in;
  }
}

// A generic document keeps every number's value, and writes back exactly
// what it read unless the double it holds writes shorter.
TEST(ParseTest, GenericNumbersKeepTheirValue) {
  // 18446744073709551615 is the largest unsigned 64-bit value and stays an integer; integers
  // beyond 64 bits and 1e400, too big for a double, keep their literal. The `.0` in the last case
  // forces a double, which loses the final digits, although the same digits alone would fit 64
  // bits.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-18446744073709551616", "-18446744073709551616"},
      {"1e400", "1e400"},
      {"-1.5E+400", "-1.5E+400"},
      {"1e2", "100"},
      {"1.50", "1.5"},
      {"-0", "-0"},
      {"1e-400", "0"},
      {"12345678901234567890.0", "12345678901234567000"},
  };
  for (const Case& c : cases) {
    auto [doc, err] = Parse(R"({"a":)" + c.in + "}");
    ASSERT_FALSE(err) << c.in << ": " << err.Error();
    // A number kept as its literal, such as 1e400, must still count as a number.
    EXPECT_TRUE(IsNumber(doc["a"])) << c.in;
    EXPECT_EQ(Marshal(doc).first, R"({"a":)" + c.want + "}") << c.in;
    // The literal form writes every number back as it was written.
    auto [value, verr] = ParseValue(R"({"a":[)" + c.in + "]}");
    ASSERT_FALSE(verr);
    // Here `1.50` stays `1.50` and `1e2` stays `1e2`, unlike in the generic form above.
    EXPECT_EQ(Marshal(value.ToLiteralDocument()).first, R"({"a":[)" + c.in + "]}") << c.in;
  }
  auto [doc, err] = Parse(R"([18446744073709551615, 1e400, 2.5])");
  ASSERT_FALSE(err);
  EXPECT_EQ(doc[0].get<uint64_t>(), 18446744073709551615u);
  // The document keeps 1e400 as written, but asking for it as a double gives infinity.
  EXPECT_EQ(NumberAsDouble(doc[1]), std::numeric_limits<double>::infinity());
  EXPECT_EQ(NumberAsDouble(doc[2]), 2.5);
}

// Exponents are worked out by moving the decimal point: 1.50e3 becomes 1500 and 12e-3 becomes
// 0.012. A fraction of zeros vanishes, -0 keeps its sign, and 1e21 is spelled out in full.
TEST(ParseTest, PlainLiteral) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"1e3", "1000"}, {"1.50e3", "1500"}, {"-2.5E+2", "-250"},
      {"1.0", "1"},    {"12e-3", "0.012"}, {"0.0", "0"},
      {"-0", "-0"},    {"120", "120"},     {"1e21", "1" + std::string(21, '0')},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainLiteral(c.in), c.want) << c.in;
}

// Nesting never reaches the stack: a document far deeper than the limit is
// refused, in the main thread and in a thread of its own alike.
TEST(ParseTest, DeepNestingIsRefusedWithoutCrashing) {
  const std::string deep(100000, '[');
  const std::string deep_objects = [] {
    std::string s;
    // Each round opens another object as the value of `a`; none is closed, since the depth limit
    // must refuse the text long before its end.
    for (int i = 0; i < 100000; ++i) s += R"({"a":)";
    return s;
  }();
  const std::string want = "invalid character '[' exceeded max depth";
  EXPECT_EQ(Parse(deep).second.Error(), want);
  EXPECT_EQ(ParseValue(deep_objects).second.Error(), "invalid character '{' exceeded max depth");
  EXPECT_EQ(DecodeStream(deep, true).second.Error(), want);
  std::string in_thread;
  // The brackets are balanced here, so depth is the only reason to refuse. Joining before the
  // comparison makes `in_thread` ready to read.
  std::thread([&] { in_thread = Parse(deep + std::string(100000, ']')).second.Error(); }).join();
  EXPECT_EQ(in_thread, want);

  // The deepest document allowed is read, decoded and written back.
  const std::string deepest = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  // The limit is inclusive: 500 levels pass, while the syntax cases show the 501st bracket being
  // refused.
  auto [doc, err] = Parse(deepest);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(Marshal(doc).first, deepest);
}

TEST(DecodeStreamTest, ReadsTheFirstValueOnly) {
  // A text the reader would not produce itself, so a match proves the caller's error was passed
  // through.
  const error cut = error::New("read tcp: connection reset by peer");
  struct Case {
    std::string name, in;
    bool ended;
    std::string want_error;
    std::string want_value = "";  // the value as a generic document
  } cases[] = {
      {"object then more", R"( {"a":1} trailing)", true, "", R"({"a":1})"},
      {"two values", "[1][2]", true, "", "[1]"},
      {"literal then bytes", "nullx", true, "", "null"},
      {"number then comma", "1,", true, "", "1"},
      {"leading zero", "01", true, "", "0"},
      {"number at the end", "12", true, "", "12"},
      {"empty", "", true, "EOF"},
      {"blank", " \r\n", true, "EOF"},
      {"cut in an object", R"({"a":)", true, "unexpected EOF"},
      {"cut in a literal", "tru", true, "unexpected EOF"},
      {"cut after a decimal point", "1.", true, "unexpected EOF"},
      {"syntax error before the cut", R"({"a":x)", true,
       "invalid character 'x' looking for beginning of value"},
      {"bad literal", "trux", true, "invalid character 'x' in literal true (expecting 'e')"},
      // The stream failed after the bytes shown.
      {"object before a failed read", R"({"a":1})", false, "", R"({"a":1})"},
      {"cut before a failed read", R"({"a":1)", false, cut.Error()},
      {"nothing before a failed read", " ", false, cut.Error()},
      {"bare number before a failed read", "12", false, cut.Error()},
      {"bare number ended before a failed read", "12 ", false, "", "12"},
      {"syntax error before a failed read", "[x", false,
       "invalid character 'x' looking for beginning of value"},
  };
  for (const Case& c : cases) {
    // `cut` is handed over even when the stream ended normally, where it must not show up in the
    // result. A bare `12` shows the difference: at a normal end it is 12, but after a failed read
    // it might have been the start of 123, so `cut` is returned. `{"a":1}` closes itself and
    // succeeds either way.
    auto [value, err] = DecodeStream(c.in, c.ended, cut);
    EXPECT_EQ(err.Error(), c.want_error) << c.name;
    if (!err) {
      EXPECT_EQ(Marshal(value.ToDocument()).first, c.want_value) << c.name;
    }
  }
  // Callers can recognise the end of a stream by the error's type, without comparing its text.
  EXPECT_TRUE(DecodeStream("", true).second.As<EndOfStreamError>());
}

}  // namespace
}  // namespace platform::json
