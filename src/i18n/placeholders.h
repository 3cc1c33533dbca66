#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/fmt.h"

namespace i18n {

// Named values that fill a message's placeholders.
using TranslationArgs = std::map<std::string, platform::FmtArg>;

// Replaces every "{{.Name}}" in `text` by the %v form of args["Name"], or by
// "<no value>" when the map lacks the name. Text without "{{" comes back as it is.
std::string FillPlaceholders(std::string_view text, const TranslationArgs& args);

}  // namespace i18n
