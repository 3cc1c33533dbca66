/*
 * Turns a Record or Document tree into JSON text in one recursive pass. The public functions all
 * go through one helper, which starts a writer at depth 0 and hands back either the collected text
 * or the error. The compact and indented forms share the same walk and differ only in line breaks
 * and the space after a colon. Object members come out in the iteration order of the tree type,
 * and a NaN or infinity anywhere stops the walk.
 */
#include "platform/json_writer.h"

#include <cmath>

#include "platform/strconv.h"
#include "platform/utf8.h"

namespace platform::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Strings as the platform writes them: HTML-sensitive characters and the
// JavaScript line separators escaped so the text can sit inside a page,
// every invalid UTF-8 byte replaced.
void WriteString(std::string_view s, std::string* out) {
  out->push_back('"');
  while (!s.empty()) {
    unsigned char b = static_cast<unsigned char>(s[0]);
    if (b < 0x80) {
      // The byte leaves the view before the switch, because each `continue` below jumps straight
      // back to the loop test.
      s.remove_prefix(1);
      switch (b) {
        case '"':
        case '\\':
          out->push_back('\\');
          out->push_back(static_cast<char>(b));
          continue;
        case '\n':
          *out += "\\n";
          continue;
        case '\r':
          *out += "\\r";
          continue;
        case '\t':
          *out += "\\t";
          continue;
      }
      if (b < 0x20 || b == '<' || b == '>' || b == '&') {
        *out += "\\u00";
        out->push_back(kHex[b >> 4]);
        out->push_back(kHex[b & 0xF]);
      } else {
        out->push_back(static_cast<char>(b));
      }
      continue;
    }
    utf8::Decoded d = utf8::DecodeRune(s);
    // Size 1 tells a byte that failed to decode from a real U+FFFD in the text, which takes three
    // bytes and is copied unchanged.
    if (d.rune == utf8::kRuneError && d.size == 1) {
      *out += "\\ufffd";
    } else if (d.rune == 0x2028 || d.rune == 0x2029) {
      *out += "\\u202";
      // The two separators differ in their last hex digit alone: 0x2028 & 0xF is 8.
      out->push_back(kHex[d.rune & 0xF]);
    } else {
      out->append(s.substr(0, d.size));
    }
    s.remove_prefix(d.size);
  }
  out->push_back('"');
}

// Writes `value` compactly, or indented when `indent` is set: each element
// on a new line of prefix + indent×depth, ": " after keys, empty containers
// kept as {} and [].
template <class J>
class writer {
 public:
  // The writer keeps views of both strings, so their storage must outlive it.
  writer(std::string_view prefix, std::string_view indent, bool indented)
      : prefix_(prefix), indent_(indent), indented_(indented) {}

  // Appends `value` to out_, where `depth` is the level of the value itself and its children sit
  // at depth + 1. After an error out_ holds a partial text that must not be used.
  error Write(const J& value, int depth) {
    switch (value.type()) {
      case nlohmann::detail::value_t::object: {
        if (value.empty()) {
          out_ += "{}";
          return nullptr;
        }
        out_.push_back('{');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
          if (!first) out_.push_back(',');
          first = false;
          Newline(depth + 1);
          WriteString(it.key(), &out_);
          out_ += indented_ ? ": " : ":";
          if (error err = Write(it.value(), depth + 1)) return err;
        }
        // The closing bracket goes back to the container's own depth, in line with the line that
        // opened it.
        Newline(depth);
        out_.push_back('}');
        return nullptr;
      }
      case nlohmann::detail::value_t::array: {
        if (value.empty()) {
          out_ += "[]";
          return nullptr;
        }
        out_.push_back('[');
        for (size_t i = 0; i < value.size(); ++i) {
          if (i > 0) out_.push_back(',');
          Newline(depth + 1);
          if (error err = Write(value[i], depth + 1)) return err;
        }
        Newline(depth);
        out_.push_back(']');
        return nullptr;
      }
      case nlohmann::detail::value_t::string:
        WriteString(value.template get_ref<const std::string&>(), &out_);
        return nullptr;
      case nlohmann::detail::value_t::boolean:
        out_ += value.template get<bool>() ? "true" : "false";
        return nullptr;
      // Signed and unsigned integers are read through their own types, so 18446744073709551615
      // does not wrap to a negative number.
      case nlohmann::detail::value_t::number_integer:
        out_ += std::to_string(value.template get<int64_t>());
        return nullptr;
      case nlohmann::detail::value_t::number_unsigned:
        out_ += std::to_string(value.template get<uint64_t>());
        return nullptr;
      case nlohmann::detail::value_t::number_float: {
        double v = value.template get<double>();
        // JSON has no spelling for NaN or infinity, so they are refused before anything is
        // appended.
        if (!std::isfinite(v)) return error::New("json: unsupported value: " + FormatFloatG(v));
        out_ += FormatFloatJSON(v);
        return nullptr;
      }
      // Number literals kept as read travel through the tree as binary values and are copied out
      // verbatim; other binary data becomes null.
      case nlohmann::detail::value_t::binary:
        if (auto literal = LiteralOf(value)) {
          out_ += *literal;
          return nullptr;
        }
        out_ += "null";
        return nullptr;
      default:  // null; the discarded kind never comes from this system
        out_ += "null";
        return nullptr;
    }
  }

  std::string& out() { return out_; }

 private:
  void Newline(int depth) {
    if (!indented_) return;
    out_.push_back('\n');
    out_ += prefix_;
    for (int i = 0; i < depth; ++i) out_ += indent_;
  }

  std::string_view prefix_;
  std::string_view indent_;
  // A separate flag, since an empty prefix and indent still put each element on its own line when
  // indenting was asked for.
  bool indented_;
  std::string out_;
};

template <class J>
Result<std::string> MarshalWith(const J& value, std::string_view prefix, std::string_view indent,
                                bool indented) {
  writer<J> w(prefix, indent, indented);
  if (error err = w.Write(value, 0)) return {"", err};
  // The text is moved out of the writer, which is finished at this point.
  return {std::move(w.out()), nullptr};
}

}  // namespace

Result<std::string> Marshal(const Record& value) { return MarshalWith(value, "", "", false); }
Result<std::string> Marshal(const Document& value) { return MarshalWith(value, "", "", false); }
Result<std::string> MarshalIndent(const Record& value, std::string_view prefix,
                                  std::string_view indent) {
  return MarshalWith(value, prefix, indent, true);
}
Result<std::string> MarshalIndent(const Document& value, std::string_view prefix,
                                  std::string_view indent) {
  return MarshalWith(value, prefix, indent, true);
}

}  // namespace platform::json
