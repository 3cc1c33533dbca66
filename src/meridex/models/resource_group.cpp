/*
 * Converts a resource group to and from a JSON object with five keys, each spelled like its field.
 */
#include "meridex/models/resource_group.h"

namespace models {

platform::json::Record ToRecord(const ResourceGroup& group) {
  platform::json::Record record = platform::json::Record::object();
  record["GUID"] = group.GUID;
  record["Name"] = group.Name;
  record["State"] = group.State;
  // Written even when false, so the object has the same keys for any group.
  record["Default"] = group.Default;
  record["QuotaID"] = group.QuotaID;
  return record;
}

void ReadMember(platform::json::FieldReader& reader, std::string_view key, ResourceGroup* group) {
  reader.Object(key, "ResourceGroup", "models.ResourceGroup",
                [group](platform::json::FieldReader& r) {
                  // These names must stay equal to those in ToRecord for a saved group to be read
                  // back whole.
                  r.Read("GUID", &group->GUID);
                  r.Read("Name", &group->Name);
                  r.Read("State", &group->State);
                  r.Read("Default", &group->Default);
                  r.Read("QuotaID", &group->QuotaID);
                });
}

}  // namespace models
