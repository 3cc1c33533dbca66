/*
 * Checks the JSON reader's results and error texts to the letter, mostly through tables that pair
 * an input with the text wanted. Text takes one of three ways in: Parse builds a generic Document,
 * ParseValue gives a value from which FieldReader fills typed fields, and DecodeStream takes the
 * first value off bytes that may have been cut short. Documents are compared by writing them back
 * with Marshal, so a change in the writer can fail these tests too. The FieldReader tests share
 * Inner, Outer and Decode; there a mismatch is remembered while reading goes on, and it surfaces
 * when err() is asked for at the end.
 */
#include "platform/json_reader.h"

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
  // A number written without fraction or exponent is held as an integer, so asking for int64_t
  // loses nothing.
  EXPECT_TRUE(doc["a"][0].is_number_integer());
  EXPECT_EQ(doc["a"][0].get<int64_t>(), 1);
  EXPECT_EQ(doc["a"][1].get<double>(), 2.5);
  EXPECT_EQ(doc["a"][3].get<double>(), 100);
  EXPECT_TRUE(doc["a"][6].is_null());
  EXPECT_EQ(doc["b"]["c"], "d");
  // The minus of -0 has to survive, which an integer zero could not carry. 1e2 is not kept as
  // written: it comes back as 100.
  EXPECT_EQ(Marshal(doc).first, R"({"a":[1,2.5,-0,100,true,false,null],"b":{"c":"d"}})");
}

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

// In a generic document a later member overwrites an earlier one of the same name without an
// error.
TEST(ParseTest, RepeatedKeysLastWins) {
  EXPECT_EQ(Parse(R"({"a":1,"a":2})").first["a"].get<double>(), 2);
}

// Input that stops inside a container or a string is an unexpected end, but input that stops
// inside a number, a literal or an escape is reported as if a space came next, as with "-" or
// "tru". "01" fails at the top level because 0 is already a whole value. A stray byte is named as
// a code point: c3 is read as U+00C3, which the message spells c3 83. In the last two cases arrays
// and objects count toward the same depth limit.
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
    // A syntax error must not hand out the part that was read before it, so the document is null
    // even for "{} x", where a whole value came first.
    EXPECT_TRUE(doc.is_null()) << c.in;
  }
}

// A generic document keeps every number's value, and writes back exactly
// what it read unless the double it holds writes shorter.
TEST(ParseTest, GenericNumbersKeepTheirValue) {
  // 18446744073709551615 is 2^64 - 1 and still fits uint64_t; integers outside the 64-bit types
  // come back digit for digit. 1e400 would be infinity as a double, so its spelling is kept, down
  // to the capital E and the plus in -1.5E+400. 1e-400 does go through a double and ends as 0, and
  // 12345678901234567890.0 comes back with the shortest digits that name its double, padded with
  // zeros.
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
    // IsNumber has to hold for 1e400 as well, although no finite double has that value.
    EXPECT_TRUE(IsNumber(doc["a"])) << c.in;
    EXPECT_EQ(Marshal(doc).first, R"({"a":)" + c.want + "}") << c.in;
  }
  auto [doc, err] = Parse(R"([18446744073709551615, 1e400, 2.5])");
  ASSERT_FALSE(err);
  EXPECT_EQ(doc[0].get<uint64_t>(), 18446744073709551615u);
  // Asking for a double is where the range is lost: 1e400 becomes infinity here, with no error.
  EXPECT_EQ(NumberAsDouble(doc[1]), std::numeric_limits<double>::infinity());
  EXPECT_EQ(NumberAsDouble(doc[2]), 2.5);
}

// The exponent is worked into the digits by moving the decimal point: 1.50e3 moves it three places
// right to give 1500, and 12e-3 moves it left to give 0.012. Zeros at the end of a fraction go,
// those of a whole number stay, and the sign of -0 is kept. However large the exponent, the result
// has none: 1e21 is a 1 and 21 zeros.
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
  // Nothing closes these brackets, so the depth limit has to be hit before the end of the input is
  // noticed; otherwise the error would be about the end instead.
  const std::string deep(100000, '[');
  // Every {"a": opens one more object, since the value of each member is the next object.
  const std::string deep_objects = [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += R"({"a":)";
    return s;
  }();
  const std::string want = "invalid character '[' exceeded max depth";
  EXPECT_EQ(Parse(deep).second.Error(), want);
  EXPECT_EQ(ParseValue(deep_objects).second.Error(), "invalid character '{' exceeded max depth");
  EXPECT_EQ(DecodeStream(deep, true).second.Error(), want);
  std::string in_thread;
  // Here the brackets are balanced, and the document is still refused. The thread writes in_thread
  // by reference, so it has to be joined before the string is compared.
  std::thread([&] { in_thread = Parse(deep + std::string(100000, ']')).second.Error(); }).join();
  EXPECT_EQ(in_thread, want);

  // The deepest document allowed is read, decoded and written back.
  const std::string deepest = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  auto [doc, err] = Parse(deepest);
  ASSERT_FALSE(err) << err.Error();
  // Exactly kMaxDepth levels are allowed, which fixes the limit from below; one more is an error
  // in SyntaxErrors. The writer has to cope with the same depth.
  EXPECT_EQ(Marshal(doc).first, deepest);
  auto [value, verr] = ParseValue(deepest);
  ASSERT_FALSE(verr);
  // Making a reader over an array reports nothing by itself. Compare TopLevelMismatch, where "[]"
  // fails once Decode has read fields from it.
  FieldReader reader(value, "R", "vx.R");
  EXPECT_EQ(reader.err().Error(), "");
}

// What follows the first value is not looked at, so "01" gives 0 and "nullx" gives null, while
// "trux" breaks inside the literal and fails. A number has no closing mark: "12" is whole if the
// stream ended there, but if the read failed more digits might have come, so the read error is
// returned. "12 " is whole either way. A syntax error already seen wins over the cut.
TEST(DecodeStreamTest, ReadsTheFirstValueOnly) {
  // This error is passed in every case of the table, also where the stream ended normally. There
  // it must not show, and the result is EOF or unexpected EOF.
  const error cut = error::New("read tcp: connection reset by peer");
  struct Case {
    std::string name, in;
    // True means the stream came to its end after these bytes, false that reading more of it
    // failed with the error above.
    bool ended;
    // Empty means the decode must succeed; want_value is compared in that case alone.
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
    auto [value, err] = DecodeStream(c.in, c.ended, cut);
    EXPECT_EQ(err.Error(), c.want_error) << c.name;
    if (!err) {
      EXPECT_EQ(Marshal(value.ToDocument()).first, c.want_value) << c.name;
    }
  }
  // A stream with no value in it can be told from other failures by the error's type, without
  // comparing its text.
  EXPECT_TRUE(DecodeStream("", true).second.As<EndOfStreamError>());
}

// The capital in Default cannot be dropped, since default is a reserved word in C++.
struct Inner {
  bool Default = false;
  std::string name;
};

// Covers the kinds of field the reader fills: signed, unsigned and narrower integers, a double, a
// list, an optional time, a nested record, a list of records and a free-form document. The zero
// defaults matter, because tests take an unchanged zero as proof that a refused member wrote
// nothing.
struct Outer {
  std::string name;
  int64_t count = 0;
  uint64_t big = 0;
  int small = 0;
  double ratio = 0;
  bool flag = false;
  std::vector<std::string> tags;
  std::optional<Time> when;
  Inner in;
  std::vector<Inner> items;
  Document extra;
};

// Serves both the single record and the list elements, as the reader it gets already stands on the
// nested value. It returns no error: a mismatch in here comes out of the outer reader's err().
void ReadInner(FieldReader& r, Inner* inner) {
  r.Read("Default", &inner->Default);
  r.Read("name", &inner->name);
}

// Text with a syntax error returns before out is touched. Otherwise out is filled over what it
// already holds, not reset first, which the null test relies on.
error Decode(std::string_view text, Outer* out) {
  auto [doc, err] = ParseValue(text);
  if (err) return err;
  // The first name leads field errors, as in "Outer.count"; the second is the type named when the
  // whole value has the wrong kind.
  FieldReader r(doc, "Outer", "vx.Outer");
  r.Read("name", &out->name);
  r.Read("count", &out->count);
  r.Read("big", &out->big);
  r.Read("small", &out->small);
  r.Read("ratio", &out->ratio);
  r.Read("flag", &out->flag);
  r.Read("tags", &out->tags);
  r.Read("when", &out->when);
  // The nested reader adds to the path in messages: a bad Default is reported as Inner.in.Default,
  // with the innermost record's name in front.
  r.Object("in", "Inner", "vx.Inner", [out](FieldReader& n) { ReadInner(n, &out->in); });
  // The first callback empties the list before elements arrive, and also when the member is null;
  // without it old items would stay.
  r.Array(
      "items", "Inner", "vx.Inner", [out] { out->items.clear(); },
      [out](FieldReader& n, size_t) {
        // The item is added before it is read, so an element of the wrong kind still takes its
        // place: ["x",{"name":"y"}] gives two items with y at index 1. The pointer from back() is
        // used up before the next element can move the vector's storage.
        out->items.emplace_back();
        ReadInner(n, &out->items.back());
      });
  r.ReadAny("extra", &out->extra);
  return r.err();
}

TEST(FieldReaderTest, ReadsMembers) {
  Outer out;
  error err = Decode(R"({"name":"k","count":-7,"small":3,"ratio":0.5,"flag":true,
      "tags":["a","b"],"when":"2019-03-04T10:20:30.5Z","in":{"Default":true,"name":"i"},
      "items":[{"name":"x"},{"name":"y"}],"extra":{"z":[1]},"unknown":1})",
                     &out);
  // A failed decode ends the test here, as the checks below would only repeat the failure. The
  // unknown member in the text must not cause one.
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(out.name, "k");
  EXPECT_EQ(out.count, -7);
  EXPECT_EQ(out.small, 3);
  EXPECT_EQ(out.ratio, 0.5);
  EXPECT_TRUE(out.flag);
  EXPECT_EQ(out.tags, (std::vector<std::string>{"a", "b"}));
  // This has to be an ASSERT, since dereferencing an empty optional below would be undefined; the
  // size check on items guards its index in the same way.
  ASSERT_TRUE(out.when.has_value());
  EXPECT_EQ(FormatRFC3339(*out.when), "2019-03-04T10:20:30.5Z");
  EXPECT_TRUE(out.in.Default);
  EXPECT_EQ(out.in.name, "i");
  ASSERT_EQ(out.items.size(), 2u);
  EXPECT_EQ(out.items[1].name, "y");
  EXPECT_EQ(Marshal(out.extra).first, R"({"z":[1]})");
}

// The whole key has to match, so neither "nam" nor "name_" reaches the field. An exact spelling
// beats the others wherever it stands, even between two variants.
TEST(FieldReaderTest, KeysMatchIgnoringCase) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"({"NAME":"a"})", "a"},
      {R"({"Name":"a"})", "a"},
      {R"({"nam":"a"})", ""},
      {R"({"name_":"a"})", ""},
      // Members apply in the order written, so the last one wins...
      {R"({"NAME":"a","Name":"c"})", "c"},
      {R"({"name":"a","name":"b"})", "b"},
      // ...but a member spelled like the field wins over any case variant.
      {R"({"name":"b","NAME":"a"})", "b"},
      {R"({"NAME":"a","name":"b"})", "b"},
      {R"({"NAME":"a","name":"b","nAME":"c"})", "b"},
  };
  for (const Case& c : cases) {
    Outer out;
    EXPECT_FALSE(Decode(c.in, &out));
    EXPECT_EQ(out.name, c.want) << c.in;
  }
  // The Kelvin sign folds to k, the long s to s; nothing else beyond ASCII.
  auto [doc, err] =
      ParseValue("{\"\xe2\x84\xaaind\":\"k\",\"\xc5\xbfort\":\"s\",\"\xc3\xa9\":\"e\"}");
  ASSERT_FALSE(err);
  FieldReader r(doc, "R", "vx.R");
  // The starting text of e shows whether anything was written: an accented letter must not count
  // as a match for E.
  std::string kind, sort, e = "unset";
  r.Read("kind", &kind);
  r.Read("sort", &sort);
  r.Read("E", &e);
  EXPECT_EQ(kind, "k");
  EXPECT_EQ(sort, "s");
  EXPECT_EQ(e, "unset");
}

// Each number is decoded by the field it meets: integers exactly at their
// width, and a number a field refuses costs that field alone.
TEST(FieldReaderTest, NumbersDecodeByTheirField) {
  const std::string prefix = "json: cannot unmarshal number ";
  // A value left at zero means either that zero was read or that the field stayed untouched after
  // a refusal. Integers go by how the number is written, so 1.0 and 1e3 are refused though they
  // are whole. 9223372036854775808 is 2^63, one more than int64_t holds. For a double, too small
  // is fine (1e-400 gives 0) and too large is an error. A number under an unknown key is not
  // judged.
  struct Case {
    std::string member;
    int64_t count = 0;
    uint64_t big = 0;
    int small = 0;
    double ratio = 0;
    std::string want_error = "";
  } cases[] = {
      {R"("count":9223372036854775807)", 9223372036854775807},
      {R"("count":-9223372036854775808)", INT64_MIN},
      {R"("count":-0)", 0},
      {R"("big":18446744073709551615)", 0, 18446744073709551615u},
      {R"("small":-2147483648)", 0, 0, INT32_MIN},
      {R"("ratio":1e-400)", 0, 0, 0, 0},
      {R"("ratio":1.7976931348623157e308)", 0, 0, 0, 1.7976931348623157e308},
      {R"("unknown":1e400)"},
      {R"("unknown":[123456789012345678901234567890])"},
      {R"("count":9223372036854775808)", 0, 0, 0, 0,
       "9223372036854775808 into Go struct field Outer.count of type int64"},
      {R"("count":1e3)", 0, 0, 0, 0, "1e3 into Go struct field Outer.count of type int64"},
      {R"("count":1.0)", 0, 0, 0, 0, "1.0 into Go struct field Outer.count of type int64"},
      {R"("big":18446744073709551616)", 0, 0, 0, 0,
       "18446744073709551616 into Go struct field Outer.big of type uint64"},
      {R"("big":-1)", 0, 0, 0, 0, "-1 into Go struct field Outer.big of type uint64"},
      {R"("small":2147483648)", 0, 0, 0, 0,
       "2147483648 into Go struct field Outer.small of type int"},
      {R"("ratio":1e400)", 0, 0, 0, 0, "1e400 into Go struct field Outer.ratio of type float64"},
      {R"("ratio":-1e400)", 0, 0, 0, 0, "-1e400 into Go struct field Outer.ratio of type float64"},
  };
  for (const Case& c : cases) {
    Outer out;
    // The member under test sits between two good ones, to show that reading neither stops before
    // it nor after it.
    error err = Decode(R"({"name":"before",)" + c.member + R"(,"flag":true})", &out);
    EXPECT_EQ(err.Error(), c.want_error.empty() ? "" : prefix + c.want_error) << c.member;
    EXPECT_EQ(out.count, c.count) << c.member;
    EXPECT_EQ(out.big, c.big) << c.member;
    EXPECT_EQ(out.small, c.small) << c.member;
    EXPECT_EQ(out.ratio, c.ratio) << c.member;
    // The members around it still decode.
    EXPECT_EQ(out.name, "before") << c.member;
    EXPECT_TRUE(out.flag) << c.member;
  }
  // A generic member keeps the number exactly.
  Outer out;
  EXPECT_FALSE(Decode(R"({"extra":{"n":9223372036854775807,"m":1e400}})", &out));
  // The keys come out sorted, m before n, whatever their order in the text.
  EXPECT_EQ(Marshal(out.extra).first, R"({"m":1e400,"n":9223372036854775807})");
}

// The fields start with values that are not their defaults, so keeping and clearing can be told
// apart. Null leaves a string, a number or a nested record as it was, but empties a list and an
// optional, and turns a free-form document into null.
TEST(FieldReaderTest, NullLeavesScalarsAndEmptiesLists) {
  Outer out;
  out.name = "keep";
  out.count = 9;
  out.tags = {"x"};
  out.when = Time{};
  out.in.name = "keep";
  out.items = {Inner{}};
  out.extra = 1.0;
  EXPECT_FALSE(Decode(R"({"name":null,"count":null,"tags":null,"when":null,"in":null,
                         "items":null,"extra":null})",
                      &out));
  EXPECT_EQ(out.name, "keep");
  EXPECT_EQ(out.count, 9);
  EXPECT_TRUE(out.tags.empty());
  EXPECT_FALSE(out.when.has_value());
  EXPECT_EQ(out.in.name, "keep");
  EXPECT_TRUE(out.items.empty());
  EXPECT_TRUE(out.extra.is_null());
}

// A number refused by a numeric field is quoted as it was written, 1e30 included, but one that
// meets a string field is just called "number". A bad element of a list is reported with the
// element's type: string for an item of tags, []string when tags itself is no list.
TEST(FieldReaderTest, MismatchesAreSkippedAndTheFirstIsReported) {
  const std::string prefix = "json: cannot unmarshal ";
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"({"name":5})", "number into Go struct field Outer.name of type string"},
      {R"({"count":1.5})", "number 1.5 into Go struct field Outer.count of type int64"},
      {R"({"count":1e30})", "number 1e30 into Go struct field Outer.count of type int64"},
      {R"({"count":"1"})", "string into Go struct field Outer.count of type int64"},
      {R"({"small":2.5})", "number 2.5 into Go struct field Outer.small of type int"},
      {R"({"ratio":true})", "bool into Go struct field Outer.ratio of type float64"},
      {R"({"flag":"true"})", "string into Go struct field Outer.flag of type bool"},
      {R"({"tags":"a"})", "string into Go struct field Outer.tags of type []string"},
      {R"({"tags":["a",1]})", "number into Go struct field Outer.tags of type string"},
      {R"({"in":{"Default":"x"}})", "string into Go struct field Inner.in.Default of type bool"},
      {R"({"in":[]})", "array into Go struct field Outer.in of type vx.Inner"},
      {R"({"items":{}})", "object into Go struct field Outer.items of type []vx.Inner"},
      {R"({"items":[{"name":1}]})", "number into Go struct field Inner.items.name of type string"},
      {R"({"items":["x"]})", "string into Go struct field Outer.items of type vx.Inner"},
      {R"({"name":1,"count":"x"})", "number into Go struct field Outer.name of type string"},
  };
  for (const Case& c : cases) {
    Outer out;
    EXPECT_EQ(Decode(c.in, &out).Error(), prefix + c.want) << c.in;
  }
  // Decoding goes on past a mismatch.
  Outer out;
  Decode(R"({"name":1,"count":3,"items":["x",{"name":"y"}]})", &out);
  EXPECT_EQ(out.count, 3);
  ASSERT_EQ(out.items.size(), 2u);
  EXPECT_EQ(out.items[1].name, "y");
}

// A bad time is graver than a mismatch: it replaces the error already recorded for name and ends
// all further reading. Its text is the time parser's own, without the "cannot unmarshal" prefix.
TEST(FieldReaderTest, BadTimestampStopsAtOnce) {
  Outer out;
  // It wins over an earlier mismatch.
  error err = Decode(R"({"name":1,"when":"bad"})", &out);
  EXPECT_EQ(err.Error(),
            R"(parsing time "bad" as "2006-01-02T15:04:05Z07:00": cannot parse "bad" as "2006")");
  EXPECT_EQ(Decode(R"({"when":5})", &out).Error(),
            "Time.UnmarshalJSON: input is not a JSON string");
  // Nothing is read after it, also outside the nested record.
  Outer nested;
  auto [doc, perr] = ParseValue(R"({"in":{"when":"x"},"count":1})");
  ASSERT_FALSE(perr);
  FieldReader r(doc, "Outer", "vx.Outer");
  // The failure happens in the nested reader but has to stop the outer one too, so the count of 1
  // that follows is not read.
  r.Object("in", "Inner", "vx.Inner", [&](FieldReader& n) { n.Read("when", &nested.when); });
  r.Read("count", &nested.count);
  EXPECT_EQ(nested.count, 0);
  // Nor in a repeated member after the one that stopped it.
  auto [twice, terr] = ParseValue(R"({"in":{"when":"x"},"in":{"count":1}})");
  ASSERT_FALSE(terr);
  FieldReader again(twice, "Outer", "vx.Outer");
  // Both members named in would be visited in turn. The first stops the reader, so the second must
  // not deliver its count; nested.count is still 0 from the check above.
  again.Object("in", "Inner", "vx.Inner", [&](FieldReader& n) {
    n.Read("when", &nested.when);
    n.Read("count", &nested.count);
  });
  EXPECT_EQ(nested.count, 0);
  EXPECT_EQ(r.err().Error(),
            R"(parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006")");
}

// With no field around it, a mismatch is worded as "Go value of type" and not as a struct field.
// Null at the top is accepted like a null member.
TEST(FieldReaderTest, TopLevelMismatch) {
  Outer out;
  EXPECT_EQ(Decode("[]", &out).Error(),
            "json: cannot unmarshal array into Go value of type vx.Outer");
  EXPECT_FALSE(Decode("null", &out));

  auto [doc, err] = ParseValue(R"({"a":1})");
  FieldReader r(doc, "", "");
  std::vector<std::string> names;
  // The list type has to be passed in, as the message for a value that is no list names it whole.
  r.Elements("[]vx.Locker", "Locker", "vx.Locker", [&](FieldReader&, size_t) {});
  EXPECT_EQ(r.err().Error(), "json: cannot unmarshal object into Go value of type []vx.Locker");

  auto [list, lerr] = ParseValue(R"([{"id":"a"},"x",{"id":"b"}])");
  FieldReader top(list, "", "");
  top.Elements("[]vx.Locker", "Locker", "vx.Locker", [&](FieldReader& e, size_t) {
    // The callback runs for the string "x" too, where reading id writes nothing. Adding the name
    // first keeps positions in step with the input: a, empty, b.
    names.emplace_back();
    e.Read("id", &names.back());
  });
  EXPECT_EQ(names, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(top.err().Error(), "json: cannot unmarshal string into Go value of type vx.Locker");
}

}  // namespace
}  // namespace platform::json
