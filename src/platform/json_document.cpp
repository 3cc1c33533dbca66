#include "platform/json_document.h"

#include <algorithm>
#include <cstdlib>

namespace platform::json {
namespace {

// Generic documents never hold binary data, so a binary value of this
// subtype is free to carry a number's literal text.
constexpr std::uint64_t kLiteralSubtype = 'N';

template <class J>
std::optional<std::string_view> LiteralIn(const J& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kLiteralSubtype) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

Document NumberLiteral(std::string_view text) {
  return Document::binary(Document::binary_t::container_type(text.begin(), text.end()),
                          kLiteralSubtype);
}

std::optional<std::string_view> LiteralOf(const Document& value) { return LiteralIn(value); }
std::optional<std::string_view> LiteralOf(const Record& value) { return LiteralIn(value); }

bool IsNumber(const Document& value) { return value.is_number() || LiteralOf(value); }

double NumberAsDouble(const Document& value) {
  if (auto literal = LiteralOf(value)) return std::strtod(std::string(*literal).c_str(), nullptr);
  if (value.is_number()) return value.get<double>();
  return 0;
}

std::string PlainLiteral(std::string_view literal) {
  bool negative = !literal.empty() && literal[0] == '-';
  if (negative) literal.remove_prefix(1);
  std::string digits;
  long point = -1;  // digits before the decimal point
  size_t i = 0;
  for (; i < literal.size() && literal[i] != 'e' && literal[i] != 'E'; ++i) {
    if (literal[i] == '.') {
      point = static_cast<long>(digits.size());
    } else {
      digits.push_back(literal[i]);
    }
  }
  if (point < 0) point = static_cast<long>(digits.size());
  if (i < literal.size()) {
    // Exponents far beyond any double's still fit a long; clamp the absurd.
    long exponent = std::strtol(std::string(literal.substr(i + 1)).c_str(), nullptr, 10);
    constexpr long kLimit = 100000;
    if (exponent > kLimit) exponent = kLimit;
    if (exponent < -kLimit) exponent = -kLimit;
    point += exponent;
  }
  // Leading zeros go; the point may then lie outside the digits.
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return negative ? "-0" : "0";
  digits.erase(0, first);
  point -= static_cast<long>(first);
  // Zeros at the end of the fraction go too.
  long last = static_cast<long>(digits.find_last_not_of('0'));
  size_t keep = static_cast<size_t>(std::max(point, last + 1));
  if (digits.size() > keep) digits.erase(keep);
  std::string out = negative ? "-" : "";
  if (point <= 0) {
    out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point)) + "." +
           digits.substr(static_cast<size_t>(point));
  }
  return out;
}

}  // namespace platform::json
