#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "plugin/plugin_metadata.h"

namespace vidudizizir {

// Reads the document a plug-in writes when asked for "SendMetadata": its
// name, namespaces and commands (what the host needs to route a command
// line; versions, usage texts and flags are not read). Fails when the text
// is not a JSON object with a plug-in name.
platform::Result<plugin::PluginMetadata> ParseMetadata(std::string_view document);

// A word a plug-in answers to as the first word of the host's command line:
// one of its top-level commands or namespaces.
struct TopLevelWord {
  std::string name;  // the word the plug-in is run with
  std::string description;
  bool hidden = false;
  std::vector<std::string> words;  // name and aliases, any of which the user may type
};

// The plug-in's top-level commands (those outside any namespace), then its
// top-level namespaces, in the document's order.
std::vector<TopLevelWord> TopLevelWords(const plugin::PluginMetadata& metadata);

// The entry of `metadata` that `word` names exactly, if any.
std::optional<TopLevelWord> FindWord(const plugin::PluginMetadata& metadata, std::string_view word);

}  // namespace vidudizizir
