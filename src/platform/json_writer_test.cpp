/*
 * Pins the exact text the JSON writer produces for strings, numbers, key order, indentation and
 * kept number literals, and the error messages for numbers that JSON cannot hold. The tests build
 * Record or Document values in memory and compare the first part of the result, or the second
 * part's message when failure is expected.
 */
#include "platform/json_writer.h"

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
  // The input is wrapped in a Record so that a bare string is written as a top-level value.
  for (const Case& c : cases) EXPECT_EQ(Marshal(Record(c.in)).first, c.want);
}

TEST(MarshalTest, NumbersAndScalars) {
  // The doubles sit around the change of layout: 1e20 is still written out in full, while 1e21
  // switches to an exponent. The 20-digit double shows its 17 shortest digits padded with zeros.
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

TEST(MarshalTest, NonFiniteNumbersFail) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Marshal(Document(std::nan(""))).second.Error(), "json: unsupported value: NaN");
  // The infinity lies in an array inside an object, so the error has to pass up through both
  // levels.
  EXPECT_EQ(Marshal(Record{{"a", {1, inf}}}).second.Error(), "json: unsupported value: +Inf");
  EXPECT_EQ(MarshalIndent(Document(-inf), "", "  ").second.Error(),
            "json: unsupported value: -Inf");
}

TEST(MarshalTest, RecordsKeepOrderDocumentsSortKeys) {
  Record record;
  record["z"] = 1;
  record["a"] = "x";
  EXPECT_EQ(Marshal(record).first, R"({"z":1,"a":"x"})");
  Document doc;
  doc["z"] = 1.0;
  doc["a"] = "x";
  doc["B"] = nullptr;
  // Keys sort by byte value, which puts the capital B before a.
  EXPECT_EQ(Marshal(doc).first, R"({"B":null,"a":"x","z":1})");
}

TEST(MarshalTest, Indented) {
  Record record;
  record["name"] = "k";
  record["list"] = {1, 2};
  record["empty"] = Record::array();
  record["obj"] = Record::object();
  // A list of pairs that start with a string becomes an object, whereas {1, 2} above becomes an
  // array.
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
  EXPECT_EQ(MarshalIndent(Record{{"a", 1}}, ">", "\t").first, "{\n>\t\"a\": 1\n>}");
  // A top-level scalar starts no new line, so neither prefix nor indent appears.
  EXPECT_EQ(MarshalIndent(Document("x"), ">", "\t").first, "\"x\"");
  EXPECT_EQ(MarshalIndent(Document::object(), "", "  ").first, "{}");
}

TEST(MarshalTest, KeptLiteralsAreWrittenAsRead) {
  Document doc = Document::object();
  doc["big"] = NumberLiteral("1e400");
  // The explicit array() keeps a one-element list an array.
  doc["list"] = Document::array({NumberLiteral("-123456789012345678901234567890")});
  EXPECT_EQ(Marshal(doc).first, R"({"big":1e400,"list":[-123456789012345678901234567890]})");
  Record record = Record::object();
  // The literal must also survive the conversion from a Document into a Record.
  record["n"] = Document(NumberLiteral("2E+999"));
  EXPECT_EQ(MarshalIndent(record, "", " ").first, "{\n \"n\": 2E+999\n}");
}

}  // namespace
}  // namespace platform::json
