/*
 * Decodes the members of one JSON object into typed C++ variables and words its errors as Go's
 * encoding/json does. Each Read overload gives Each a lambda that checks the member's kind and
 * then either writes through the out pointer or records an error. A mismatch is remembered in
 * first_ without stopping the work, and later ones are dropped, while Fail replaces whatever was
 * recorded and sets fatal_. Null leaves strings, booleans and numbers as they were, but empties a
 * string list or an optional time.
 */
#include "platform/json_field_reader.h"

#include "platform/utf8.h"

namespace platform::json {

// Field names match keys ignoring ASCII case; the Kelvin sign and the long
// s also match k and s, as Unicode simple folding has it.
bool FieldKeyMatches(std::string_view name, std::string_view key) {
  if (name == key) return true;
  // Each byte of the name takes one to three bytes of the key.
  if (key.size() < name.size() || key.size() > 3 * name.size()) return false;
  // Each round uses up one byte of the name and one character of the key, which shrinks from the
  // front.
  for (char nb : name) {
    if (key.empty()) return false;
    unsigned char kb = static_cast<unsigned char>(key[0]);
    if (kb < 0x80) {
      if (nb != static_cast<char>(kb)) {
        // Clearing bit 0x20 turns a lower-case ASCII letter into its capital, 'a' (0x61) into 'A'
        // (0x41). The range check is needed because other pairs differ in that bit too, such as
        // '@' and '`'.
        char upper = static_cast<char>(nb & ~0x20);
        if (upper < 'A' || upper > 'Z' || upper != static_cast<char>(kb & ~0x20)) return false;
      }
      key.remove_prefix(1);
      continue;
    }
    // The two accepted characters take 2 and 3 bytes in UTF-8, so the key advances by the decoded
    // size.
    utf8::Decoded d = utf8::DecodeRune(key);
    if ((nb == 's' || nb == 'S') && d.rune == 0x017F) {
      key.remove_prefix(d.size);
    } else if ((nb == 'k' || nb == 'K') && d.rune == 0x212A) {
      key.remove_prefix(d.size);
    } else {
      return false;
    }
  }
  // Bytes left over mean the key is longer than the name: "ids" doesn't match "id".
  return key.empty();
}

FieldReader::FieldReader(const Value& object, std::string record, std::string go_type,
                         std::string path)
    : object_(object),
      record_(std::move(record)),
      go_type_(std::move(go_type)),
      path_(std::move(path)) {}

bool FieldReader::IsObject() const { return object_.is_object(); }

std::string FieldReader::KindOf(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kString:
      return "string";
    case Value::Kind::kNumber:
      return "number";
    case Value::Kind::kBool:
      return "bool";
    case Value::Kind::kArray:
      return "array";
    case Value::Kind::kObject:
      return "object";
    case Value::Kind::kNull:
      break;
  }
  return "null";
}

// With record "Config", path "a" and key "b", a string met where an int belongs gives "json:
// cannot unmarshal string into Go struct field Config.a.b of type int".
void FieldReader::Mismatch(std::string_view kind, std::string_view key,
                           const std::string& go_type) {
  if (first_) return;
  first_ = error::New("json: cannot unmarshal " + std::string(kind) + " into Go struct field " +
                      record_ + "." + Join(key) + " of type " + go_type);
}

void FieldReader::TopMismatch(const std::string& go_type) {
  if (first_) return;
  first_ =
      error::New("json: cannot unmarshal " + KindOf(object_) + " into Go value of type " + go_type);
}

// Unlike Mismatch, this overwrites an error recorded earlier.
void FieldReader::Fail(error err) {
  first_ = std::move(err);
  fatal_ = true;
}

std::string FieldReader::Join(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

// Replaces both fields instead of merging them, so an error recorded here lasts only if the nested
// reader started out with it.
void FieldReader::Absorb(const FieldReader& nested) {
  first_ = nested.first_;
  fatal_ = nested.fatal_;
}

void FieldReader::Read(std::string_view key, std::string* out) {
  Each(key, [&](const Value& member) {
    if (member.is_null()) return;
    if (member.kind() != Value::Kind::kString) {
      Mismatch(KindOf(member), key, "string");
      return;
    }
    *out = member.text();
  });
}

void FieldReader::Read(std::string_view key, bool* out) {
  Each(key, [&](const Value& member) {
    if (member.is_null()) return;
    if (member.kind() != Value::Kind::kBool) {
      Mismatch(KindOf(member), key, "bool");
      return;
    }
    *out = member.boolean();
  });
}

// The type name is passed in because int64_t serves both "int64" and "int". A literal that doesn't
// convert is quoted in the error, as in "number 1.5".
template <class T>
void FieldReader::ReadInteger(std::string_view key, T* out, const char* go_type) {
  Each(key, [&](const Value& member) {
    if (member.is_null()) return;
    if (member.kind() != Value::Kind::kNumber) {
      Mismatch(KindOf(member), key, go_type);
      return;
    }
    if (!IntegerFromLiteral(member.text(), out))
      Mismatch("number " + member.text(), key, go_type);
  });
}

void FieldReader::Read(std::string_view key, int64_t* out) { ReadInteger(key, out, "int64"); }
void FieldReader::Read(std::string_view key, uint64_t* out) { ReadInteger(key, out, "uint64"); }
void FieldReader::ReadInt(std::string_view key, int64_t* out) { ReadInteger(key, out, "int"); }

void FieldReader::Read(std::string_view key, double* out) {
  Each(key, [&](const Value& member) {
    if (member.is_null()) return;
    if (member.kind() != Value::Kind::kNumber) {
      Mismatch(KindOf(member), key, "float64");
      return;
    }
    if (!FloatFromLiteral(member.text(), out))
      Mismatch("number " + member.text(), key, "float64");
  });
}

void FieldReader::Read(std::string_view key, std::vector<std::string>* out) {
  Each(key, [&](const Value& member) {
    if (member.is_null()) {
      out->clear();
      return;
    }
    if (!member.is_array()) {
      Mismatch(KindOf(member), key, "[]string");
      return;
    }
    // Elements are decoded in place, so a null element keeps what was there.
    const std::vector<Value>& elements = member.elements();
    // Existing entries survive the resize: reading ["x", null] over a, b, c leaves x, b. Slots
    // added by growing start as empty strings.
    out->resize(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
      const Value& element = elements[i];
      if (element.kind() == Value::Kind::kString) {
        (*out)[i] = element.text();
      } else if (!element.is_null()) {
        // The slot keeps its value and the loop goes on, so the elements after a bad one are still
        // read.
        Mismatch(KindOf(element), key, "string");
      }
    }
  });
}

void FieldReader::Read(std::string_view key, std::optional<Time>* out) {
  Each(key, [&](const Value& member) {
    if (member.is_null()) {
      out->reset();
      return;
    }
    // A wrong kind or a malformed time is fatal here, where the other readers record a mismatch.
    if (member.kind() != Value::Kind::kString) {
      return Fail(error::New("Time.UnmarshalJSON: input is not a JSON string"));
    }
    auto [t, err] = ParseRFC3339(member.text());
    if (err) return Fail(err);
    *out = t;
  });
}

// No kind is refused, and null is converted and stored like any other value.
void FieldReader::ReadAny(std::string_view key, Document* out) {
  Each(key, [&](const Value& member) { *out = member.ToDocument(); });
}

}  // namespace platform::json
