/*
 * Pins the exact text the JSON writer produces and what comes back when text is read through
 * Parse. The writer tests give Marshal and MarshalIndent values built in code, either a Record,
 * which keeps its order, or a Document, which sorts its keys. On the way back Parse turns the text
 * into a Document with its numbers held as doubles, and FieldReader copies members from that
 * Document into Outer, the sample record. Both directions return a result together with an error,
 * and FieldReader collects its error until err() is called after the last read.
 */
#include "platform/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace platform::json {
namespace {

TEST(MarshalTest, EscapesStrings) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {"\b\f\x01\x1f", R"("\u0008\u000c\u0001\u001f")"},
      {"<a>&", R"("\u003ca\u003e\u0026")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"a\xffz\xc3", R"("a\ufffdz\ufffd")"},
      {"\x7f/'\xc3\xa9\xf0\x9f\x98\x80", "\"\x7f/'\xc3\xa9\xf0\x9f\x98\x80\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Marshal(Record(c.in)).first, c.want);
}

// Doubles are written in the fewest digits that give the same double back. Plain digits are used
// up to 1e20 and an exponent from 1e21 on, and 1e-7 has one as well, without a padding zero.
// 12345678901234567890.0 needs 17 digits, and three zeros fill the rest. The 64-bit integers do
// not pass through a double, so the largest uint64_t keeps its last digit.
TEST(MarshalTest, NumbersAndScalars) {
  struct Case {
    Document in;
    std::string want;
  } cases[] = {
      {5.0, "5"},
      {2.5, "2.5"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1e-7, "1e-7"},
      {-0.0, "-0"},
      {12345678901234567890.0, "12345678901234567000"},
      {int64_t{-42}, "-42"},
      {uint64_t{18446744073709551615u}, "18446744073709551615"},
      {true, "true"},
      {nullptr, "null"},
      {Document::array(), "[]"},
      {Document::object(), "{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Marshal(c.in).first, c.want);
}

// JSON has no spelling for these values, so writing fails instead of giving text that no parser
// would take. The check also has to reach a value deep inside, here an array within an object, and
// it holds for the indented form too.
TEST(MarshalTest, NonFiniteNumbersFail) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Marshal(Document(std::nan(""))).second.Error(), "json: unsupported value: NaN");
  EXPECT_EQ(Marshal(Record{{"a", {1, inf}}}).second.Error(), "json: unsupported value: +Inf");
  EXPECT_EQ(MarshalIndent(Document(-inf), "", "  ").second.Error(),
            "json: unsupported value: -Inf");
}

// Use a Record where the order of members matters in the output. A Document sorts by byte value,
// which puts capitals first: B is 0x42 and a is 0x61.
TEST(MarshalTest, RecordsKeepOrderDocumentsSortKeys) {
  Record record;
  record["z"] = 1;
  record["a"] = "x";
  EXPECT_EQ(Marshal(record).first, R"({"z":1,"a":"x"})");
  Document doc;
  doc["z"] = 1.0;
  doc["a"] = "x";
  doc["B"] = nullptr;
  EXPECT_EQ(Marshal(doc).first, R"({"B":null,"a":"x","z":1})");
}

// Empty arrays and objects stay on one line at any depth. A space follows the colon here, unlike
// in the compact form.
TEST(MarshalTest, Indented) {
  Record record;
  record["name"] = "k";
  record["list"] = {1, 2};
  record["empty"] = Record::array();
  record["obj"] = Record::object();
  record["nested"] = {{"a", true}};
  EXPECT_EQ(MarshalIndent(record, "", "  ").first,
            "{\n"
            "  \"name\": \"k\",\n"
            "  \"list\": [\n"
            "    1,\n"
            "    2\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"obj\": {},\n"
            "  \"nested\": {\n"
            "    \"a\": true\n"
            "  }\n"
            "}");
  // The prefix goes after each line break and before the indent, so the first line has none;
  // whoever prints the text has to supply it there.
  EXPECT_EQ(MarshalIndent(Record{{"a", 1}}, ">", "\t").first, "{\n>\t\"a\": 1\n>}");
  // A scalar has no line breaks, so neither prefix nor indent shows.
  EXPECT_EQ(MarshalIndent(Document("x"), ">", "\t").first, "\"x\"");
  EXPECT_EQ(MarshalIndent(Document::object(), "", "  ").first, "{}");
}

TEST(ParseTest, Values) {
  auto [doc, err] = Parse(R"( {"a": [1, 2.5, -0, 1e2, true, false, null], "b": {"c": "d"}} )");
  ASSERT_FALSE(err) << err.Error();
  // Even a number written as a whole one is held as a double, so integers above 2^53 may lose
  // their last digits on this path.
  EXPECT_TRUE(doc["a"][0].is_number_float());
  EXPECT_EQ(doc["a"][0].get<double>(), 1);
  EXPECT_EQ(doc["a"][1].get<double>(), 2.5);
  EXPECT_EQ(doc["a"][3].get<double>(), 100);
  EXPECT_TRUE(doc["a"][6].is_null());
  EXPECT_EQ(doc["b"]["c"], "d");
  // Holding 1 as a double does not show in the output, which has no ".0". The sign of -0 survives
  // because a double has a negative zero.
  EXPECT_EQ(Marshal(doc).first, R"({"a":[1,2.5,-0,100,true,false,null],"b":{"c":"d"}})");
}

// Hex digits may be of either case. U+00E9 takes two bytes in UTF-8, c3 a9, and U+4E2D three, e4
// b8 ad. Broken input is repaired, not refused: a lone surrogate of either half and a raw ff byte
// each become one U+FFFD.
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

TEST(ParseTest, RepeatedKeysLastWins) {
  EXPECT_EQ(Parse(R"({"a":1,"a":2})").first["a"].get<double>(), 2);
}

// The message says what the parser was waiting for, so the same character can be wrong in
// different ways: after a comma, ] is a missing value but } is a missing key. In a literal the
// expected letter is named, so "trx" wants u and "tru" wants e. "[truex]" is past that point: the
// literal is whole and x is wrong for the array. The 10001 open brackets must fail on depth, not
// on the missing end.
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
      {std::string(10001, '['), "invalid character '[' exceeded max depth"},
  };
  for (const Case& c : cases) {
    auto [doc, err] = Parse(c.in);
    EXPECT_EQ(err.Error(), c.want) << c.in;
    // After a syntax error the caller gets null, not the members read so far.
    EXPECT_TRUE(doc.is_null()) << c.in;
  }
}

// A number too large for a double is not a syntax error: the document is returned along with the
// error, with null in place of that number and the members after it intact. Testing the error
// alone would throw away a usable document.
TEST(ParseTest, NumberBeyondDoubleRange) {
  auto [doc, err] = Parse(R"({"a":1e400,"b":2})");
  EXPECT_EQ(err.Error(), "json: cannot unmarshal number 1e400 into Go value of type float64");
  EXPECT_TRUE(doc["a"].is_null());
  EXPECT_EQ(doc["b"].get<double>(), 2);
}

struct Inner {
  bool Default = false;
  std::string name;
};

// The defaults double as expected values: a test that finds a field unchanged relies on them.
struct Outer {
  std::string name;
  int64_t count = 0;
  int small = 0;
  double ratio = 0;
  bool flag = false;
  std::vector<std::string> tags;
  std::optional<Time> when;
  Inner in;
  std::vector<Inner> items;
  Document extra;
};

// Reports nothing itself; the reader passed in carries a mismatch back to the reader that opened
// the nested value.
void ReadInner(FieldReader& r, Inner* inner) {
  r.Read("Default", &inner->Default);
  r.Read("name", &inner->name);
}

// Gives up before touching out if Parse reports anything, and that includes a number beyond double
// range under a key no field asks for.
error Decode(std::string_view text, Outer* out) {
  auto [doc, err] = Parse(text);
  if (err) return err;
  FieldReader r(doc, "Outer", "vx.Outer");
  r.Read("name", &out->name);
  // The number arrives as a double, so the reader has to check that it is whole and in range: -7
  // passes, while 1.5 and 1e30 are refused.
  r.Read("count", &out->count);
  r.Read("small", &out->small);
  r.Read("ratio", &out->ratio);
  r.Read("flag", &out->flag);
  r.Read("tags", &out->tags);
  r.Read("when", &out->when);
  r.Object("in", "Inner", "vx.Inner", [out](FieldReader& n) { ReadInner(n, &out->in); });
  // Emptying and filling are separate callbacks because a null member empties the list without
  // having any elements.
  r.Array(
      "items", "Inner", "vx.Inner", [out] { out->items.clear(); },
      [out](FieldReader& n, size_t) {
        // Adding the item comes first, so a bad element leaves a default one and later items keep
        // their index.
        out->items.emplace_back();
        ReadInner(n, &out->items.back());
      });
  r.ReadAny("extra", &out->extra);
  return r.err();
}

// The member called unknown has no field and is passed over without an error.
TEST(FieldReaderTest, ReadsMembers) {
  Outer out;
  error err = Decode(R"({"name":"k","count":-7,"small":3,"ratio":0.5,"flag":true,
      "tags":["a","b"],"when":"2019-03-04T10:20:30.5Z","in":{"Default":true,"name":"i"},
      "items":[{"name":"x"},{"name":"y"}],"extra":{"z":[1]},"unknown":1})",
                     &out);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(out.name, "k");
  EXPECT_EQ(out.count, -7);
  EXPECT_EQ(out.small, 3);
  EXPECT_EQ(out.ratio, 0.5);
  EXPECT_TRUE(out.flag);
  EXPECT_EQ(out.tags, (std::vector<std::string>{"a", "b"}));
  // The test has to stop here if the time is missing, since the next line dereferences it.
  ASSERT_TRUE(out.when.has_value());
  EXPECT_EQ(FormatRFC3339(*out.when), "2019-03-04T10:20:30.5Z");
  EXPECT_TRUE(out.in.Default);
  EXPECT_EQ(out.in.name, "i");
  ASSERT_EQ(out.items.size(), 2u);
  EXPECT_EQ(out.items[1].name, "y");
  EXPECT_EQ(Marshal(out.extra).first, R"({"z":[1]})");
}

// The exact spelling has no priority here: with "name":"b" and "NAME":"a" both present, the field
// ends as a. Shorter and longer keys do not match at all.
TEST(FieldReaderTest, KeysMatchIgnoringCase) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"({"NAME":"a"})", "a"}, {R"({"Name":"a"})", "a"}, {R"({"name":"b","NAME":"a"})", "a"},
      {R"({"nam":"a"})", ""},   {R"({"name_":"a"})", ""},
  };
  for (const Case& c : cases) {
    Outer out;
    EXPECT_FALSE(Decode(c.in, &out));
    EXPECT_EQ(out.name, c.want) << c.in;
  }
  // The Kelvin sign folds to k, the long s to s; nothing else beyond ASCII.
  auto [doc, err] = Parse("{\"\xe2\x84\xaaind\":\"k\",\"\xc5\xbfort\":\"s\",\"\xc3\xa9\":\"e\"}");
  ASSERT_FALSE(err);
  FieldReader r(doc, "R", "vx.R");
  // A value other than empty is needed for e, so that a wrong match or a cleared string would
  // show.
  std::string kind, sort, e = "unset";
  r.Read("kind", &kind);
  r.Read("sort", &sort);
  r.Read("E", &e);
  EXPECT_EQ(kind, "k");
  EXPECT_EQ(sort, "s");
  EXPECT_EQ(e, "unset");
}

TEST(FieldReaderTest, NullLeavesScalarsAndEmptiesLists) {
  Outer out;
  out.name = "keep";
  out.count = 9;
  out.tags = {"x"};
  // A default Time still makes the optional hold something, so the check that null empties it has
  // something to prove.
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

// By the time a field refuses a number its original spelling is gone, and the message writes the
// double anew: 1e30 is reported as 1e+30. Paths start at the innermost record, as in
// Inner.items.name, and with two mismatches name is the one reported.
TEST(FieldReaderTest, MismatchesAreSkippedAndTheFirstIsReported) {
  const std::string prefix = "json: cannot unmarshal ";
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"({"name":5})", "number into Go struct field Outer.name of type string"},
      {R"({"count":1.5})", "number 1.5 into Go struct field Outer.count of type int64"},
      {R"({"count":1e30})", "number 1e+30 into Go struct field Outer.count of type int64"},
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
  // The error is covered by the table above; what counts here is that count and the second item
  // are still read after two mismatches.
  Decode(R"({"name":1,"count":3,"items":["x",{"name":"y"}]})", &out);
  EXPECT_EQ(out.count, 3);
  ASSERT_EQ(out.items.size(), 2u);
  EXPECT_EQ(out.items[1].name, "y");
}

// Unlike a mismatch, a time that does not parse ends the reading, and its error takes the place of
// one recorded earlier. A number where a time belongs gets the time type's own message as well.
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
  auto [doc, perr] = Parse(R"({"in":{"when":"x"},"count":1})");
  ASSERT_FALSE(perr);
  FieldReader r(doc, "Outer", "vx.Outer");
  // Both readers have to share the stop: the time fails inside the nested one, and the next read
  // on r must then leave count at 0.
  r.Object("in", "Inner", "vx.Inner", [&](FieldReader& n) { n.Read("when", &nested.when); });
  r.Read("count", &nested.count);
  EXPECT_EQ(nested.count, 0);
  EXPECT_EQ(r.err().Error(),
            R"(parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006")");
}

TEST(FieldReaderTest, TopLevelMismatch) {
  Outer out;
  EXPECT_EQ(Decode("[]", &out).Error(),
            "json: cannot unmarshal array into Go value of type vx.Outer");
  // Null for the whole record is no mismatch, just as it is none for a member.
  EXPECT_FALSE(Decode("null", &out));

  auto [doc, err] = Parse(R"({"a":1})");
  FieldReader r(doc, "", "");
  std::vector<std::string> names;
  // Elements names the list type when the value is no list, and the element type when a single
  // element is wrong, as in the second half below.
  r.Elements("[]vx.Locker", "Locker", "vx.Locker", [&](FieldReader&, size_t) {});
  EXPECT_EQ(r.err().Error(), "json: cannot unmarshal object into Go value of type []vx.Locker");

  auto [list, lerr] = Parse(R"([{"id":"a"},"x",{"id":"b"}])");
  FieldReader top(list, "", "");
  top.Elements("[]vx.Locker", "Locker", "vx.Locker", [&](FieldReader& e, size_t) {
    // Runs for the element "x" as well, and reading id then leaves the new name empty, so b stays
    // at index 2.
    names.emplace_back();
    e.Read("id", &names.back());
  });
  EXPECT_EQ(names, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(top.err().Error(), "json: cannot unmarshal string into Go value of type vx.Locker");
}

}  // namespace
}  // namespace platform::json
