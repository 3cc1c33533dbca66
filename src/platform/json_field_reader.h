#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/error.h"
#include "platform/json_document.h"
#include "platform/json_parser.h"
#include "platform/timetext.h"

namespace platform::json {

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
  // Go type int, which holds 64 bits here: any int64 is taken, and a
  // mismatch names the type "int".
  void ReadInt(std::string_view key, int64_t* out);
  void Read(std::string_view key, double* out);  // Go type float64
  void Read(std::string_view key, std::vector<std::string>* out);
  // RFC 3339 timestamp into an optional point in time (unset by null).
  void Read(std::string_view key, std::optional<Time>* out);
  // A generic value kept as it is (null included; left alone when absent).
  void ReadAny(std::string_view key, Document* out);

  // A nested record: calls `read(FieldReader&)` with a reader for the member
  // when it is an object; null leaves it; other kinds are a mismatch.
  template <class F>
  void Object(std::string_view key, std::string record, std::string go_type, F&& read) {
    Each(key, [&](const Value& member) {
      if (member.is_null()) return;
      if (!member.is_object()) {
        Mismatch(KindOf(member), key, go_type);
        return;
      }
      FieldReader nested(member, record, go_type, Join(key));
      nested.first_ = first_;
      read(nested);
      Absorb(nested);
    });
  }

  // A list of nested records: `read(FieldReader&, size_t index)` per element.
  // `reset()` empties the caller's list first, for an array and for null; a
  // `reset(size_t count)` is told the array's length, to make room at once.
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
    Each(key, [&](const Value& member) {
      if (member.is_null()) {
        unset();
        return;
      }
      if (!member.is_array()) {
        Mismatch(KindOf(member), key, "[]" + go_type);
        return;
      }
      const std::vector<Value>& elements = member.elements();
      if constexpr (std::is_invocable_v<Reset, size_t>) {
        reset(elements.size());
      } else {
        reset();
      }
      const std::string path = Join(key);
      for (size_t i = 0; i < elements.size(); ++i) {
        const Value& element = elements[i];
        if (!element.is_object() && !element.is_null()) Mismatch(KindOf(element), key, go_type);
        FieldReader nested(element, record, go_type, path);
        nested.first_ = first_;
        read(nested, i);
        Absorb(nested);
        if (fatal_) return;
      }
    });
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
  // Calls `apply(const Value&)` for each member `key` takes, in document
  // order, until decoding stops. At the top level a value that is neither
  // an object nor null is reported here. A member spelled like the field
  // wins over any spelled otherwise, so a stray case variant cannot shadow
  // the key this system writes; the folded comparison is made only when no
  // member is spelled so.
  template <class F>
  void Each(std::string_view key, F&& apply) {
    if (fatal_) return;
    if (!object_.is_object()) {
      if (path_.empty() && !object_.is_null()) TopMismatch(go_type_);
      return;
    }
    bool spelled = false;
    for (const Value::Member& member : object_.members()) {
      if (!SameKey(member.key, key)) continue;
      spelled = true;
      if (fatal_) return;
      apply(member.value);
    }
    if (spelled) return;
    for (const Value::Member& member : object_.members()) {
      if (!MayFold(member.key, key)) continue;
      if (!FieldKeyMatches(key, member.key)) continue;
      if (fatal_) return;
      apply(member.value);
    }
  }
  static bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || a[0] == b[0]) && a == b;
  }
  // A cheap test that FieldKeyMatches(name, key) can hold: each byte of the
  // name takes one to three bytes of the key, and an ASCII first byte of the
  // key equals the name's ignoring case.
  static bool MayFold(std::string_view key, std::string_view name) {
    if (key.size() < name.size() || key.size() > 3 * name.size() || name.empty()) {
      return key.empty() && name.empty();
    }
    unsigned char k = static_cast<unsigned char>(key[0]);
    return k >= 0x80 || (k | 0x20) == (static_cast<unsigned char>(name[0]) | 0x20);
  }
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
