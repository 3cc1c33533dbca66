#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/json_document.h"
#include "platform/timetext.h"

namespace platform::json {

// One JSON value as read, before it meets its destination: a number keeps
// its literal text, so each destination decides what it means (an int64
// field takes 9223372036854775807 exactly, a member nobody reads may hold
// 1e400); an object keeps its members in the order written, repeated keys
// included.
class Value {
 public:
  enum class Kind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };
  struct Member;

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  bool is_object() const { return kind_ == Kind::kObject; }
  bool is_array() const { return kind_ == Kind::kArray; }
  bool boolean() const { return boolean_; }
  // A string's contents or a number's literal.
  const std::string& text() const { return text_; }
  const std::vector<Value>& elements() const { return elements_; }
  const std::vector<Member>& members() const { return members_; }

  // The value as a generic document: integers that 64 bits hold become
  // integers, other numbers doubles, and a number neither holds keeps its
  // literal (see NumberLiteral). Of repeated keys the last one counts.
  Document ToDocument() const;

 private:
  friend class parser;

  Kind kind_ = Kind::kNull;
  bool boolean_ = false;
  std::string text_;
  std::vector<Value> elements_;
  std::vector<Member> members_;
};

struct Value::Member {
  std::string key;
  Value value;
};

// Objects and arrays nest at most this deep; a deeper document is refused
// with "invalid character '[' exceeded max depth". Every document this
// system reads stays far below it, and the limit keeps every walk over a
// document (all of them recursive) well within any thread's stack.
inline constexpr int kMaxDepth = 500;

// Reads a whole buffer, validating it first. Errors carry the platform's
// texts ("unexpected end of JSON input", "invalid character 'x' looking for
// beginning of value", ...); on an error the value is null.
Result<Value> ParseValue(std::string_view text);
// The same, as a generic document (see Value::ToDocument). Numbers never
// fail here: only syntax does.
Result<Document> Parse(std::string_view text);

// Reads the first JSON value of `text` as a stream decoder does: blanks
// before it are skipped and nothing after it is looked at, so `nullx` reads
// null and `1,` reads 1. `ended` tells whether the stream ended normally
// after `text`; otherwise it failed with `read_err`. A stream holding no
// value gives an EndOfStreamError when it ended, else `read_err`; a value
// cut short gives "unexpected EOF" when the stream ended, else `read_err`;
// a syntax error in the bytes that arrived is reported as such. A bare
// number, literal or string at the top ends only at the byte after it, so a
// failed stream right after one gives `read_err`.
Result<Value> DecodeStream(std::string_view text, bool ended, error read_err = nullptr);
// A stream that ended before any value: "EOF".
class EndOfStreamError : public ErrorValue {
 public:
  std::string Error() const override { return "EOF"; }
};

// Whether a record field named `name` takes the member `key`: equal, or
// equal ignoring case the way the platform folds field names (ASCII, the
// Kelvin sign as k, the long s as s).
bool FieldKeyMatches(std::string_view name, std::string_view key);

// Reads the members of one JSON object into a record's fields the way the
// platform decodes records: unknown keys are ignored; null leaves the field
// alone (lists become empty); a member of the wrong type is skipped and the
// first such mismatch is remembered as
//   json: cannot unmarshal <kind> into Go struct field <Record>.<path> of type <type>
// and decoding goes on. Integer fields take a number's literal exactly and
// refuse a fraction, an exponent or a value out of range ("number 1e3");
// float fields refuse one out of range ("number 1e400"). A bad timestamp
// stops decoding at once. A field takes the members whose key equals its
// name; only when there is none, those equal ignoring case. They are applied
// in the order written, so the last one wins.
class FieldReader {
 public:
  // `object` is the parsed value at this level (it need not be an object:
  // a non-object top level reports "json: cannot unmarshal <kind> into Go
  // value of type <go_type>"). `record` is the record type's Go-style name
  // without package ("Key"), `go_type` its qualified name ("vx.Key"),
  // `path` the JSON keys from the top down to this object ("" at the top).
  FieldReader(const Value& object, std::string record, std::string go_type, std::string path = "");

  // Whether the value at this level is a JSON object (false for null too).
  bool IsObject() const;

  void Read(std::string_view key, std::string* out);
  void Read(std::string_view key, bool* out);
  void Read(std::string_view key, int64_t* out);   // Go type int64
  void Read(std::string_view key, uint64_t* out);  // Go type uint64
  void Read(std::string_view key, int* out);       // Go type int
  void Read(std::string_view key, double* out);    // Go type float64
  void Read(std::string_view key, std::vector<std::string>* out);
  // RFC 3339 timestamp into an optional point in time (unset by null).
  void Read(std::string_view key, std::optional<Time>* out);
  // A generic value kept as it is (null included; left alone when absent).
  void ReadAny(std::string_view key, Document* out);

  // A nested record: calls `read(FieldReader&)` with a reader for the member
  // when it is an object; null leaves it; other kinds are a mismatch.
  template <class F>
  void Object(std::string_view key, std::string record, std::string go_type, F&& read) {
    for (const Value* member : Find(key)) {
      if (fatal_) return;
      if (member->is_null()) continue;
      if (!member->is_object()) {
        Mismatch(KindOf(*member), key, go_type);
        continue;
      }
      FieldReader nested(*member, record, go_type, Join(key));
      nested.first_ = first_;
      read(nested);
      Absorb(nested);
    }
  }

  // A list of nested records: `read(FieldReader&, size_t index)` per element.
  // `reset()` empties the caller's list first, for an array and for null.
  // An element that is not an object is a mismatch but still counts (its
  // reader finds no members), so the list keeps the array's length.
  template <class Reset, class F>
  void Array(std::string_view key, std::string record, std::string go_type, Reset&& reset,
             F&& read) {
    Array(key, std::move(record), std::move(go_type), reset, std::forward<F>(read), reset);
  }
  // The same for a list that can be unset: null calls `unset()` instead.
  template <class Reset, class F, class Unset>
  void Array(std::string_view key, std::string record, std::string go_type, Reset&& reset, F&& read,
             Unset&& unset) {
    for (const Value* member : Find(key)) {
      if (fatal_) return;
      if (member->is_null()) {
        unset();
        continue;
      }
      if (!member->is_array()) {
        Mismatch(KindOf(*member), key, "[]" + go_type);
        continue;
      }
      reset();
      const std::vector<Value>& elements = member->elements();
      for (size_t i = 0; i < elements.size(); ++i) {
        const Value& element = elements[i];
        if (!element.is_object() && !element.is_null()) Mismatch(KindOf(element), key, go_type);
        FieldReader nested(element, record, go_type, Join(key));
        nested.first_ = first_;
        read(nested, i);
        Absorb(nested);
        if (fatal_) return;
      }
    }
  }

  // Decodes a top-level array of records into `read` per element.
  template <class F>
  void Elements(std::string slice_type, std::string record, std::string go_type, F&& read) {
    if (object_.is_null()) return;
    if (!object_.is_array()) return TopMismatch(slice_type);
    const std::vector<Value>& elements = object_.elements();
    for (size_t i = 0; i < elements.size(); ++i) {
      FieldReader nested(elements[i], record, go_type, path_);
      nested.first_ = first_;
      read(nested, i);
      Absorb(nested);
      if (fatal_) return;
    }
  }

  // The first mismatch, or the fatal error that stopped decoding.
  error err() const { return first_; }

  // Records a mismatch of the whole value at this level.
  void TopMismatch(const std::string& go_type);

 private:
  // The members `key` takes, in document order (none when decoding has
  // stopped). At the top level a value that is neither an object nor null
  // is reported here.
  std::vector<const Value*> Find(std::string_view key);
  static std::string KindOf(const Value& value);
  void Mismatch(std::string_view kind, std::string_view key, const std::string& go_type);
  // Stops decoding with `err`, which wins over any earlier mismatch.
  void Fail(error err);
  std::string Join(std::string_view key) const;
  void Absorb(const FieldReader& nested);
  template <class T>
  void ReadInteger(std::string_view key, T* out, const char* go_type);

  const Value& object_;
  std::string record_;
  std::string go_type_;
  std::string path_;
  error first_;
  bool fatal_ = false;
};

}  // namespace platform::json
