#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace platform::json {

// A record written in field order: object keys keep insertion order.
using Record = nlohmann::ordered_json;
// A generic document: object keys sorted by bytes, as the platform writes maps.
using Document = nlohmann::json;

// Numbers in a generic document: integers that 64 bits hold are kept as
// integers, other numbers as doubles. A number neither holds (1e400, an
// integer of 70 bits) is kept as its literal text, so a document read and
// written again gives it back unchanged.

// A number kept as the literal `text` (valid JSON number syntax).
Document NumberLiteral(std::string_view text);
// The literal of a number kept that way, or nullopt for any other value.
std::optional<std::string_view> LiteralOf(const Document& value);
std::optional<std::string_view> LiteralOf(const Record& value);
// Whether the value is a number of any of these forms.
bool IsNumber(const Document& value);
// The value of a number as the nearest double (±Inf beyond the range).
double NumberAsDouble(const Document& value);
// The exact decimal text of a number literal, without exponent or trailing
// fraction zeros ("1.50e3" gives "1500").
std::string PlainLiteral(std::string_view literal);

}  // namespace platform::json
