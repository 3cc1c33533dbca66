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
  // The reader resets the list for null and for arrays alike; the member
  // itself tells an empty array (kept as an empty list) from null (no list).
  platform::json::Document member;
  reader.ReadAny(key, &member);
  reader.Array(
      key, "PluginRepo", "models.PluginRepo",
      [&] {
        if (member.is_array()) {
          repos->emplace();
        } else {
          repos->reset();
        }
      },
      [repos](platform::json::FieldReader& r, size_t index) {
        (*repos)->resize(index + 1);
        PluginRepo& repo = (**repos)[index];
        r.Read("Name", &repo.Name);
        r.Read("URL", &repo.URL);
      });
}

}  // namespace models
