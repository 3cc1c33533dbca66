#include "platform/fmt.h"

#include <cmath>
#include <cstdio>

#include "platform/strconv.h"
#include "platform/utf8.h"

namespace platform {

FmtArg::FmtArg(const error& e) : value_(Nil{}), type_("<nil>") {
  if (e) {
    value_ = e;
    type_ = "*errors.errorString";
  }
}

namespace {

// The flags, width and precision of one verb.
struct Spec {
  bool minus = false, plus = false, sharp = false, zero = false, space = false;
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
};

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    s.remove_prefix(utf8::DecodeRune(s).size);
    ++n;
  }
  return n;
}

class Printer {
 public:
  std::string& out() { return out_; }

  void PrintArg(const FmtArg& arg, char32_t verb, const Spec& spec) {
    if (verb == 'T') return Pad(arg.type_name(), spec);
    PrintValue(arg.value(), arg.type_name(), verb, spec);
  }

 private:
  void PrintValue(const FmtArg::Value& value, const std::string& type, char32_t verb,
                  const Spec& spec) {
    std::visit([&](const auto& v) { Print(v, type, verb, spec); }, value);
  }

  void Print(const FmtArg::Nil&, const std::string&, char32_t verb, const Spec& spec) {
    if (verb == 'v') return Pad("<nil>", spec);
    AppendVerb(verb);
    out_ += "(<nil>)";
  }

  void Print(const std::string& s, const std::string& type, char32_t verb, const Spec& spec) {
    switch (verb) {
      case 'v':
      case 's':
        return Pad(Truncate(s, spec), spec);
      case 'q':
        return Pad(spec.sharp ? QuoteBackquoted(Truncate(s, spec)) : Quote(Truncate(s, spec)),
                   spec);
      case 'x':
      case 'X':
        return Pad(Hex(s, verb == 'X', spec), spec);
    }
    BadVerb(verb, type, s, spec);
  }

  void Print(int64_t v, const std::string& type, char32_t verb, const Spec& spec) {
    PrintInteger(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), v < 0, type, verb,
                 spec);
  }

  void Print(uint64_t v, const std::string& type, char32_t verb, const Spec& spec) {
    PrintInteger(v, false, type, verb, spec);
  }

  void Print(double v, const std::string& type, char32_t verb, const Spec& spec) {
    std::string num;
    if ((verb == 'v' || verb == 'g') && spec.precision < 0) {
      num = FormatFloatG(v);
    } else if (verb == 'v' || verb == 'g' || verb == 'G' || verb == 'e' || verb == 'E' ||
               verb == 'f' || verb == 'F') {
      if (!std::isfinite(v)) {
        num = FormatFloatG(v);
      } else {
        char format[] = {'%', '.', '*', static_cast<char>(verb == 'v' ? 'g' : verb), 0};
        int precision = spec.precision >= 0 ? spec.precision : 6;
        char buf[512];
        std::snprintf(buf, sizeof buf, format, precision, v);
        num = buf;
      }
    } else {
      return BadVerb(verb, type, FormatFloatG(v), spec);
    }
    if (num[0] != '-' && num[0] != '+') num.insert(num.begin(), '+');
    if (spec.space && num[0] == '+' && !spec.plus) num[0] = ' ';
    // Infinities and NaN are words, not numbers: never zero-padded.
    if (num[1] == 'I' || num[1] == 'N') {
      Spec no_zero = spec;
      no_zero.zero = false;
      if (num[1] == 'N' && !spec.space && !spec.plus) num.erase(0, 1);
      return Pad(num, no_zero);
    }
    if (spec.plus || num[0] != '+') {
      // The sign goes before any leading zeros.
      if (spec.zero && spec.width > static_cast<int>(num.size())) {
        out_.push_back(num[0]);
        out_.append(spec.width - num.size(), '0');
        out_.append(num, 1);
        return;
      }
      return Pad(num, spec);
    }
    Pad(num.substr(1), spec);
  }

  void Print(bool v, const std::string& type, char32_t verb, const Spec& spec) {
    if (verb == 'v' || verb == 't') return Pad(v ? "true" : "false", spec);
    BadVerb(verb, type, v ? "true" : "false", spec);
  }

  void Print(const error& e, const std::string& type, char32_t verb, const Spec& spec) {
    // Errors print through their text for the string verbs.
    if (verb == 'v' || verb == 's' || verb == 'q' || verb == 'x' || verb == 'X' || verb == 'w') {
      return Print(e.Error(), type, verb == 'w' ? 'v' : verb, spec);
    }
    BadVerb(verb, type, "&{" + e.Error() + "}", spec);
  }

  void Print(const std::vector<std::string>& list, const std::string&, char32_t verb,
             const Spec& spec) {
    out_.push_back('[');
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out_.push_back(' ');
      Print(list[i], "string", verb, spec);
    }
    out_.push_back(']');
  }

  void Print(const std::map<std::string, std::string>& map, const std::string&, char32_t verb,
             const Spec& spec) {
    out_ += "map[";
    bool first = true;
    for (const auto& [key, value] : map) {
      if (!first) out_.push_back(' ');
      first = false;
      Print(key, "string", verb, spec);
      out_.push_back(':');
      Print(value, "string", verb, spec);
    }
    out_.push_back(']');
  }

  void Print(const FmtArg::Named& named, const std::string& type, char32_t verb, const Spec& spec) {
    if (verb == 'v' || verb == 's' || verb == 'q') return Print(named.text, type, verb, spec);
    BadVerb(verb, type, named.text, spec);
  }

  void PrintInteger(uint64_t magnitude, bool negative, const std::string& type, char32_t verb,
                    const Spec& spec) {
    switch (verb) {
      case 'c': {
        std::string s;
        utf8::AppendRune(&s, static_cast<char32_t>(magnitude));
        return Pad(s, spec);
      }
      case 'q':
        return Pad(QuoteRune(static_cast<char32_t>(magnitude)), spec);
      case 'v':
      case 'd':
        return FormatInteger(magnitude, negative, 10, false, spec);
      case 'x':
      case 'X':
        return FormatInteger(magnitude, negative, 16, verb == 'X', spec);
      case 'o':
        return FormatInteger(magnitude, negative, 8, false, spec);
      case 'b':
        return FormatInteger(magnitude, negative, 2, false, spec);
    }
    BadVerb(verb, type, (negative ? "-" : "") + std::to_string(magnitude), spec);
  }

  void FormatInteger(uint64_t u, bool negative, int base, bool upper, const Spec& spec) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int min_digits = 0;
    if (spec.precision >= 0) {
      min_digits = spec.precision;
      if (min_digits == 0 && u == 0) return Pad("", spec);
    } else if (spec.zero && spec.width >= 0 && !spec.minus) {
      min_digits = spec.width;
      if (negative || spec.plus || spec.space) --min_digits;
    }
    std::string text;
    do {
      text.insert(text.begin(), digits[u % base]);
      u /= base;
    } while (u != 0);
    while (static_cast<int>(text.size()) < min_digits) text.insert(text.begin(), '0');
    if (spec.sharp && base == 16) text.insert(0, upper ? "0X" : "0x");
    if (spec.sharp && base == 8 && text[0] != '0') text.insert(0, "0");
    if (negative) {
      text.insert(text.begin(), '-');
    } else if (spec.plus) {
      text.insert(text.begin(), '+');
    } else if (spec.space) {
      text.insert(text.begin(), ' ');
    }
    Spec no_zero = spec;
    no_zero.zero = false;  // zeros were already placed after the sign
    Pad(text, no_zero);
  }

  std::string Truncate(const std::string& s, const Spec& spec) {
    if (spec.precision < 0) return s;
    std::string_view rest = s;
    for (int i = 0; i < spec.precision && !rest.empty(); ++i) {
      rest.remove_prefix(utf8::DecodeRune(rest).size);
    }
    return s.substr(0, s.size() - rest.size());
  }

  std::string Hex(const std::string& s, bool upper, const Spec& spec) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    size_t length = spec.precision >= 0 ? std::min<size_t>(s.size(), spec.precision) : s.size();
    for (size_t i = 0; i < length; ++i) {
      if (i > 0 && spec.space) text.push_back(' ');
      if (spec.sharp && (i == 0 || spec.space)) text += upper ? "0X" : "0x";
      unsigned char b = static_cast<unsigned char>(s[i]);
      text.push_back(digits[b >> 4]);
      text.push_back(digits[b & 0xF]);
    }
    return text;
  }

  // Pads to the width counted in characters: blanks (or zeros with the 0
  // flag) on the left, blanks on the right with the - flag.
  void Pad(std::string_view text, const Spec& spec) {
    size_t count = RuneCount(text);
    size_t padding = spec.width > 0 && static_cast<size_t>(spec.width) > count
                         ? static_cast<size_t>(spec.width) - count
                         : 0;
    if (spec.minus) {
      out_ += text;
      out_.append(padding, ' ');
    } else {
      out_.append(padding, spec.zero ? '0' : ' ');
      out_ += text;
    }
  }

  void AppendVerb(char32_t verb) {
    out_ += "%!";
    utf8::AppendRune(&out_, verb);
  }

  void BadVerb(char32_t verb, const std::string& type, std::string_view text, const Spec& spec) {
    AppendVerb(verb);
    out_.push_back('(');
    out_ += type;
    out_.push_back('=');
    Pad(text, spec);
    out_.push_back(')');
  }

  std::string out_;
};

// Reads a decimal number at `*i`; -1 when there is none.
int ParseNumber(std::string_view format, size_t* i) {
  int n = -1;
  while (*i < format.size() && format[*i] >= '0' && format[*i] <= '9') {
    if (n > 1000000) return -1;  // absurd widths are ignored
    n = (n < 0 ? 0 : n * 10) + (format[*i] - '0');
    ++*i;
  }
  return n;
}

}  // namespace

std::string SprintfArgs(std::string_view format, std::initializer_list<FmtArg> args) {
  Printer p;
  std::string& out = p.out();
  const FmtArg* next = args.begin();
  size_t i = 0;
  while (i < format.size()) {
    size_t start = i;
    while (i < format.size() && format[i] != '%') ++i;
    out.append(format.substr(start, i - start));
    if (i >= format.size()) break;
    ++i;  // the '%'
    Spec spec;
    for (; i < format.size(); ++i) {
      char c = format[i];
      if (c == '#') {
        spec.sharp = true;
      } else if (c == '0') {
        spec.zero = !spec.minus;  // zeros only ever pad on the left
      } else if (c == '+') {
        spec.plus = true;
      } else if (c == '-') {
        spec.minus = true;
        spec.zero = false;
      } else if (c == ' ') {
        spec.space = true;
      } else {
        break;
      }
    }
    spec.width = ParseNumber(format, &i);
    if (i + 1 < format.size() && format[i] == '.') {
      ++i;
      spec.precision = ParseNumber(format, &i);
      if (spec.precision < 0) spec.precision = 0;
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    utf8::Decoded verb = utf8::DecodeRune(format.substr(i));
    i += verb.size;
    if (verb.rune == '%') {
      out.push_back('%');
      continue;
    }
    if (next == args.end()) {
      out += "%!";
      utf8::AppendRune(&out, verb.rune);
      out += "(MISSING)";
      continue;
    }
    if (verb.rune == 'v') {
      // %+v and %#v are flagless forms of their own for plain values.
      spec.plus = false;
      spec.sharp = false;
    }
    p.PrintArg(*next++, verb.rune, spec);
  }
  if (next != args.end()) {
    out += "%!(EXTRA ";
    for (const FmtArg* arg = next; arg != args.end(); ++arg) {
      if (arg != next) out += ", ";
      if (std::holds_alternative<FmtArg::Nil>(arg->value())) {
        out += "<nil>";
        continue;
      }
      out += arg->type_name();
      out.push_back('=');
      p.PrintArg(*arg, 'v', Spec{});
    }
    out.push_back(')');
  }
  return out;
}

std::string FormatValue(const FmtArg& arg) {
  Printer p;
  p.PrintArg(arg, 'v', Spec{});
  return p.out();
}

std::string SprintlnArgs(std::initializer_list<FmtArg> args) {
  Printer p;
  for (const FmtArg& arg : args) {
    if (&arg != args.begin()) p.out().push_back(' ');
    p.PrintArg(arg, 'v', Spec{});
  }
  p.out().push_back('\n');
  return p.out();
}

}  // namespace platform
