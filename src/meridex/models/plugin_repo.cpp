#include "meridex/models/plugin_repo.h"

namespace models {

platform::json::Record ToRecord(const PluginRepoList& repos) {
  if (!repos) return nullptr;
  platform::json::Record list = platform::json::Record::array();
  for (const PluginRepo& repo : *repos) {
    platform::json::Record record = platform::json::Record::object();
    record["Name"] = repo.Name;
    record["URL"] = repo.URL;
    list.push_back(std::move(record));
  }
  return list;
}

void ReadMember(platform::json::FieldReader& reader, std::string_view key, PluginRepoList* repos) {
  // Each array starts a list of its own and null drops the list, so of
  // repeated members the last one counts.
  reader.Array(
      key, "PluginRepo", "models.PluginRepo", [repos] { repos->emplace(); },
      [repos](platform::json::FieldReader& r, size_t) {
        PluginRepo& repo = (*repos)->emplace_back();
        r.Read("Name", &repo.Name);
        r.Read("URL", &repo.URL);
      },
      [repos] { repos->reset(); });
}

}  // namespace models
