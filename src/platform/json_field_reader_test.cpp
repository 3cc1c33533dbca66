/*
 * Decodes small JSON texts into a sample record through FieldReader and compares the resulting
 * fields and the exact error texts. Most tests go through one helper that parses the text, reads
 * each field of the record in a fixed order and returns the error the reader remembered. Tests
 * that need another order of reads, a bare list or a repeated member build their own reader over a
 * parsed value. Since the reader only refers to that value, the parsed document stays in scope for
 * as long as the reader is used.
 */
#include "platform/json_field_reader.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/json_writer.h"

namespace platform::json {
namespace {

// Serves both as a single nested record and as the element of a list, so the same reads are tried
// under two different paths.
struct Inner {
  bool Default = false;
  std::string name;
};

// Has a field for each kind of read the reader offers. The zero defaults let a test tell a field
// that was left alone from one that was set.
struct Outer {
  std::string name;
  int64_t count = 0;
  uint64_t big = 0;
  int64_t small = 0;  // Go type int
  double ratio = 0;
  bool flag = false;
  std::vector<std::string> tags;
  std::optional<Time> when;
  Inner in;
  std::vector<Inner> items;
  Document extra;
};

// Mismatches found here name the nested record and then the path from the top: a string for
// `Default` gives "Inner.in.Default" under `in`, and a number for `name` gives "Inner.items.name"
// under `items`.
void ReadInner(FieldReader& r, Inner* inner) {
  r.Read("Default", &inner->Default);
  r.Read("name", &inner->name);
}

// A syntax error returns before any field is touched; a mismatch comes back at the end, with the
// other fields already filled. The order of the reads below, not the order of the text, decides
// which mismatch is first: {"count":"x","name":1} would report `name`.
error Decode(std::string_view text, Outer* out) {
  auto [doc, err] = ParseValue(text);
  if (err) return err;
  FieldReader r(doc, "Outer", "vx.Outer");
  r.Read("name", &out->name);
  r.Read("count", &out->count);
  r.Read("big", &out->big);
  r.ReadInt("small", &out->small);
  r.Read("ratio", &out->ratio);
  r.Read("flag", &out->flag);
  r.Read("tags", &out->tags);
  r.Read("when", &out->when);
  // Reads straight into the existing `in`, so a null or absent member keeps what was there.
  r.Object("in", "Inner", "vx.Inner", [out](FieldReader& n) { ReadInner(n, &out->in); });
  // The reset takes no count, so the reader calls it without one. It runs for null as well as for
  // an array, which is why null empties the list.
  r.Array(
      "items", "Inner", "vx.Inner", [out] { out->items.clear(); },
      [out](FieldReader& n, size_t) {
        // The entry is added before anything is read, so an element of the wrong kind still takes
        // its place: ["x",{"name":"y"}] gives two items, the first with defaults.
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
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(out.name, "k");
  EXPECT_EQ(out.count, -7);
  EXPECT_EQ(out.small, 3);
  EXPECT_EQ(out.ratio, 0.5);
  EXPECT_TRUE(out.flag);
  EXPECT_EQ(out.tags, (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(out.when.has_value());
  EXPECT_EQ(FormatRFC3339(*out.when), "2019-03-04T10:20:30.5Z");
  EXPECT_TRUE(out.in.Default);
  EXPECT_EQ(out.in.name, "i");
  ASSERT_EQ(out.items.size(), 2u);
  EXPECT_EQ(out.items[1].name, "y");
  EXPECT_EQ(Marshal(out.extra).first, R"({"z":[1]})");
}

TEST(FieldReaderTest, KeysMatchIgnoringCase) {
  // An empty `want` means no member matched and the name kept its default.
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
    // A fresh record per case, or a key that fails to match would show the name left by the case
    // before.
    Outer out;
    EXPECT_FALSE(Decode(c.in, &out));
    EXPECT_EQ(out.name, c.want) << c.in;
  }
  // The Kelvin sign folds to k, the long s to s; nothing else beyond ASCII.
  auto [doc, err] =
      ParseValue("{\"\xe2\x84\xaaind\":\"k\",\"\xc5\xbfort\":\"s\",\"\xc3\xa9\":\"e\"}");
  ASSERT_FALSE(err);
  FieldReader r(doc, "R", "vx.R");
  // `e` starts as "unset" so that a missed key differs from an empty string. The two-byte key in
  // the text passes the reader's cheap first-byte test and has to be refused by the full
  // comparison.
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
  // The values are positional, and those left out stay zero; a refused number is therefore
  // expected to leave its field at zero.
  struct Case {
    std::string member;
    int64_t count = 0;
    uint64_t big = 0;
    int64_t small = 0;
    double ratio = 0;
    std::string want_error = "";
  } cases[] = {
      {R"("count":9223372036854775807)", 9223372036854775807},
      {R"("count":-9223372036854775808)", INT64_MIN},
      {R"("count":-0)", 0},
      {R"("big":18446744073709551615)", 0, 18446744073709551615u},
      {R"("small":3000000000)", 0, 0, 3000000000},
      {R"("small":-9223372036854775808)", 0, 0, INT64_MIN},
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
      {R"("small":9223372036854775808)", 0, 0, 0, 0,
       "9223372036854775808 into Go struct field Outer.small of type int"},
      {R"("ratio":1e400)", 0, 0, 0, 0, "1e400 into Go struct field Outer.ratio of type float64"},
      {R"("ratio":-1e400)", 0, 0, 0, 0, "-1e400 into Go struct field Outer.ratio of type float64"},
  };
  for (const Case& c : cases) {
    Outer out;
    // The case's member sits between two good ones, which shows that decoding both reaches it and
    // carries on after it.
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
  // Members are written in key order, so "m" comes before "n" although the text has it second.
  EXPECT_EQ(Marshal(out.extra).first, R"({"m":1e400,"n":9223372036854775807})");
}

TEST(FieldReaderTest, NullLeavesScalarsAndEmptiesLists) {
  // Each field starts with something other than its default, so being left alone and being cleared
  // give different results.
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

TEST(FieldReaderTest, MismatchesAreSkippedAndTheFirstIsReported) {
  const std::string prefix = "json: cannot unmarshal ";
  // `want` is the message after the shared prefix. A list of the wrong kind names the list type,
  // "[]string", while a bad element names the element type, "string".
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
  // The error is ignored here; only the fields read after the mismatches matter.
  Decode(R"({"name":1,"count":3,"items":["x",{"name":"y"}]})", &out);
  EXPECT_EQ(out.count, 3);
  ASSERT_EQ(out.items.size(), 2u);
  EXPECT_EQ(out.items[1].name, "y");
}

TEST(FieldReaderTest, BadTimestampStopsAtOnce) {
  Outer out;
  // It wins over an earlier mismatch.
  error err = Decode(R"({"name":1,"when":"bad"})", &out);
  EXPECT_EQ(err.Error(),
            R"(parsing time "bad" as "2006-01-02T15:04:05Z07:00": cannot parse "bad" as "2006")");
  // A timestamp that is not a string has its own message instead of the usual mismatch form.
  EXPECT_EQ(Decode(R"({"when":5})", &out).Error(),
            "Time.UnmarshalJSON: input is not a JSON string");
  // Nothing is read after it, also outside the nested record.
  Outer nested;
  auto [doc, perr] = ParseValue(R"({"in":{"when":"x"},"count":1})");
  ASSERT_FALSE(perr);
  FieldReader r(doc, "Outer", "vx.Outer");
  // The nested reader's stop has to be passed up to `r`; otherwise the next read would set `count`
  // to 1.
  r.Object("in", "Inner", "vx.Inner", [&](FieldReader& n) { n.Read("when", &nested.when); });
  r.Read("count", &nested.count);
  EXPECT_EQ(nested.count, 0);
  // Nor in a repeated member after the one that stopped it.
  auto [twice, terr] = ParseValue(R"({"in":{"when":"x"},"in":{"count":1}})");
  ASSERT_FALSE(terr);
  FieldReader again(twice, "Outer", "vx.Outer");
  // The callback runs for the first `in` only. Were it called for the second, `count` would become
  // 1.
  again.Object("in", "Inner", "vx.Inner", [&](FieldReader& n) {
    n.Read("when", &nested.when);
    n.Read("count", &nested.count);
  });
  EXPECT_EQ(nested.count, 0);
  EXPECT_EQ(r.err().Error(),
            R"(parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006")");
}

// The deepest document the parser allows meets a record without harm.
TEST(FieldReaderTest, DeepestDocument) {
  // The parser checks the depth before opening a container, so the last bracket is taken with
  // kMaxDepth - 1 already open; one more would be refused.
  const std::string deepest = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  auto [value, err] = ParseValue(deepest);
  ASSERT_FALSE(err);
  FieldReader reader(value, "R", "vx.R");
  // No field has been read, and a top-level value of the wrong kind is reported only by a read, so
  // there is no error yet.
  EXPECT_EQ(reader.err().Error(), "");
}

TEST(FieldReaderTest, TopLevelMismatch) {
  Outer out;
  EXPECT_EQ(Decode("[]", &out).Error(),
            "json: cannot unmarshal array into Go value of type vx.Outer");
  EXPECT_FALSE(Decode("null", &out));

  auto [doc, err] = ParseValue(R"({"a":1})");
  // Record and type names can be empty because Elements is given its own.
  FieldReader r(doc, "", "");
  std::vector<std::string> names;
  // The value is an object, so the callback is not run and the message names the slice type.
  r.Elements("[]vx.Locker", "Locker", "vx.Locker", [&](FieldReader&, size_t) {});
  EXPECT_EQ(r.err().Error(), "json: cannot unmarshal object into Go value of type []vx.Locker");

  auto [list, lerr] = ParseValue(R"([{"id":"a"},"x",{"id":"b"}])");
  FieldReader top(list, "", "");
  // Elements does not check the kind of an element itself. The reader for "x" has an empty path,
  // so its first read reports a top-level mismatch with the element's type.
  top.Elements("[]vx.Locker", "Locker", "vx.Locker", [&](FieldReader& e, size_t) {
    // Added before the read, so "x" leaves an empty name between "a" and "b".
    names.emplace_back();
    e.Read("id", &names.back());
  });
  EXPECT_EQ(names, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(top.err().Error(), "json: cannot unmarshal string into Go value of type vx.Locker");
}

}  // namespace
}  // namespace platform::json
