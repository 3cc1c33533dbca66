#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace resources {

// The decompressed bytes of the built-in file `name` ("i18n/resources/de_DE.all.json");
// backslashes in the name count as slashes. Errors: "Asset <name> not found",
// or "Asset <name> can't read by error: Read \"<name>\": <decompressor text>".
platform::Result<std::string> Asset(std::string name);

// The names of all built-in files, in no particular order.
std::vector<std::string> AssetNames();

}  // namespace resources
