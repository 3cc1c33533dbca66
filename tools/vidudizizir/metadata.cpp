/*
 * Parses a plug-in's JSON description and finds which first words of a command line it answers to.
 * Parsing keeps the lists as optional values, so an absent list differs from a present one. Lookup
 * flattens the top-level commands and namespaces into one list and compares the typed word with
 * each entry's names. Nested entries are kept in the metadata but do not take part in the lookup.
 */
#include "vidudizizir/metadata.h"

#include <algorithm>

#include "platform/json.h"

namespace vidudizizir {
namespace {

using platform::json::FieldReader;

// An empty list leaves `out` unset, just as a missing one does. This matters for commands, whose
// single Alias counts when Aliases is unset.
void ReadList(FieldReader& r, std::string_view key, plugin::OptionalList<std::string>* out) {
  std::vector<std::string> words;
  r.Read(key, &words);
  if (!words.empty()) *out = std::move(words);
}

}  // namespace

platform::Result<plugin::PluginMetadata> ParseMetadata(std::string_view document) {
  plugin::PluginMetadata m;
  auto [doc, err] = platform::json::ParseValue(document);
  if (err) return {m, err};
  if (!doc.is_object()) return {m, platform::error::New("metadata is not a JSON object")};
  FieldReader r(doc, "PluginMetadata", "plugin.PluginMetadata");
  r.Read("Name", &m.Name);
  ReadList(r, "Aliases", &m.Aliases);
  // The first callback creates the list and the second adds one element to it. Appending goes
  // through the optional, so it has to be engaged before any element is read.
  r.Array(
      "Namespaces", "Namespace", "plugin.Namespace", [&] { m.Namespaces.emplace(); },
      [&](FieldReader& e, size_t) {
        plugin::Namespace& n = m.Namespaces->emplace_back();
        e.Read("ParentName", &n.ParentName);
        e.Read("Name", &n.Name);
        ReadList(e, "Aliases", &n.Aliases);
        e.Read("Description", &n.Description);
      });
  r.Array(
      "Commands", "Command", "plugin.Command", [&] { m.Commands.emplace(); },
      [&](FieldReader& e, size_t) {
        plugin::Command& c = m.Commands->emplace_back();
        e.Read("Namespace", &c.Namespace);
        e.Read("Name", &c.Name);
        e.Read("Alias", &c.Alias);
        ReadList(e, "Aliases", &c.Aliases);
        e.Read("Description", &c.Description);
        e.Read("Hidden", &c.Hidden);
      });
  // One check after all reads is enough, because the reader holds on to its error. The metadata
  // returned with an error may be partly filled.
  if (r.err()) return {m, r.err()};
  if (m.Name.empty()) return {m, platform::error::New("metadata names no plug-in")};
  return {m, nullptr};
}

std::vector<TopLevelWord> TopLevelWords(const plugin::PluginMetadata& metadata) {
  std::vector<TopLevelWord> out;
  // An unset list becomes an empty one. The temporary that value_or returns lives until the loop
  // ends.
  for (const plugin::Command& c : metadata.Commands.value_or(std::vector<plugin::Command>{})) {
    if (c.Namespace.empty() && !c.Name.empty()) {
      out.push_back({c.Name, c.Description, c.Hidden, c.NameAndAliases()});
    }
  }
  for (const plugin::Namespace& n :
       metadata.Namespaces.value_or(std::vector<plugin::Namespace>{})) {
    if (n.ParentName.empty() && !n.Name.empty()) {
      // Namespaces are always listed as visible; no hidden mark is read for them.
      out.push_back({n.Name, n.Description, false, n.NameAndAliases()});
    }
  }
  return out;
}

std::optional<TopLevelWord> FindWord(const plugin::PluginMetadata& metadata,
                                     std::string_view word) {
  // Keeps an empty word from matching an empty alias.
  if (word.empty()) return std::nullopt;
  // Commands come before namespaces in this list, so a command wins when both answer to the same
  // word.
  for (TopLevelWord& entry : TopLevelWords(metadata)) {
    if (std::find(entry.words.begin(), entry.words.end(), word) != entry.words.end()) {
      return entry;
    }
  }
  return std::nullopt;
}

}  // namespace vidudizizir
