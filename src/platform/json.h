#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/timetext.h"

namespace platform::json {

// A record written in field order: object keys keep insertion order.
using Record = nlohmann::ordered_json;
// A generic document: object keys sorted by bytes, as the platform writes maps.
using Document = nlohmann::json;

// The platform's JSON text: compact, strings escaped with \u003c \u003e
// \u0026 \u2028 \u2029, invalid UTF-8 as \ufffd, numbers as the platform
// writes them (doubles shortest, integers decimal). NaN/Inf fail with
// "json: unsupported value: NaN".
Result<std::string> Marshal(const Record& value);
Result<std::string> Marshal(const Document& value);
// The indented form: every element on its own line starting with
// prefix + indent×depth, ": " after keys, nothing after the last bracket.
Result<std::string> MarshalIndent(const Record& value, std::string_view prefix,
                                  std::string_view indent);
Result<std::string> MarshalIndent(const Document& value, std::string_view prefix,
                                  std::string_view indent);

// Parses a whole buffer, validating it first. Errors carry the platform's
// texts ("unexpected end of JSON input", "invalid character 'x' looking for
// beginning of value", ...). Numbers become doubles, as in a generic document;
// one beyond the double range becomes null and is reported as
// "json: cannot unmarshal number 1e400 into Go value of type float64".
Result<Document> Parse(std::string_view text);

// Reads the members of one JSON object into a record's fields the way the
// platform decodes records: a key matches a field exactly first, else
// ignoring case; unknown keys are ignored; null leaves the field alone
// (lists become empty); a member of the wrong type is skipped and the first
// such mismatch is remembered as
//   json: cannot unmarshal <kind> into Go struct field <Record>.<path> of type <type>
// and decoding goes on. Integer fields refuse fractions and values out of
// range ("number 1.5"). A bad timestamp stops decoding at once. Of several
// keys that differ only in case, the first in byte order is used.
class FieldReader {
 public:
  // `object` is the parsed value at this level (it need not be an object:
  // a non-object top level reports "json: cannot unmarshal <kind> into Go
  // value of type <go_type>"). `record` is the record type's Go-style name
  // without package ("Key"), `go_type` its qualified name ("vx.Key"),
  // `path` the JSON keys from the top down to this object ("" at the top).
  FieldReader(const Document& object, std::string record, std::string go_type,
              std::string path = "");

  // Whether the value at this level is a JSON object (false for null too).
  bool IsObject() const;

  void Read(std::string_view key, std::string* out);
  void Read(std::string_view key, bool* out);
  void Read(std::string_view key, int64_t* out);  // Go type int64
  void Read(std::string_view key, int* out);      // Go type int
  void Read(std::string_view key, double* out);   // Go type float64
  void Read(std::string_view key, std::vector<std::string>* out);
  // RFC 3339 timestamp into an optional point in time (unset by null).
  void Read(std::string_view key, std::optional<Time>* out);
  // A generic value kept as it is (null included; left alone when absent).
  void ReadAny(std::string_view key, Document* out);

  // A nested record: calls `read(FieldReader&)` with a reader for the member
  // when it is an object; null leaves it; other kinds are a mismatch.
  template <class F>
  void Object(std::string_view key, std::string record, std::string go_type, F&& read) {
    const Document* member = Find(key);
    if (!member || member->is_null()) return;
    if (!member->is_object()) return Mismatch(KindOf(*member), key, go_type);
    FieldReader nested(*member, std::move(record), std::move(go_type), Join(key));
    nested.first_ = first_;
    read(nested);
    Absorb(nested);
  }

  // A list of nested records: `read(FieldReader&, size_t index)` per element.
  // `reset()` empties the caller's list first, for an array and for null.
  // An element that is not an object is a mismatch but still counts (its
  // reader finds no members), so the list keeps the array's length.
  template <class Reset, class F>
  void Array(std::string_view key, std::string record, std::string go_type, Reset&& reset,
             F&& read) {
    const Document* member = Find(key);
    if (!member) return;
    if (member->is_null()) return reset();
    if (!member->is_array()) return Mismatch(KindOf(*member), key, "[]" + go_type);
    reset();
    for (size_t i = 0; i < member->size(); ++i) {
      const Document& element = (*member)[i];
      if (!element.is_object() && !element.is_null()) Mismatch(KindOf(element), key, go_type);
      FieldReader nested(element, record, go_type, Join(key));
      nested.first_ = first_;
      read(nested, i);
      Absorb(nested);
      if (fatal_) return;
    }
  }

  // Decodes a top-level array of records into `read` per element.
  template <class F>
  void Elements(std::string slice_type, std::string record, std::string go_type, F&& read) {
    if (object_.is_null()) return;
    if (!object_.is_array()) return TopMismatch(slice_type);
    for (size_t i = 0; i < object_.size(); ++i) {
      FieldReader nested(object_[i], record, go_type, path_);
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
  // The member for `key`: an exact or case-insensitive match of the key
  // (nullptr when there is none or decoding has stopped). At the top level
  // a value that is neither an object nor null is reported here.
  const Document* Find(std::string_view key);
  static std::string KindOf(const Document& value);
  void Mismatch(std::string_view kind, std::string_view key, const std::string& go_type);
  // Stops decoding with `err`, which wins over any earlier mismatch.
  void Fail(error err);
  std::string Join(std::string_view key) const;
  void Absorb(const FieldReader& nested);

  const Document& object_;
  std::string record_;
  std::string go_type_;
  std::string path_;
  error first_;
  bool fatal_ = false;
};

}  // namespace platform::json
