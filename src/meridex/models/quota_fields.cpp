/*
 * Converts a quota to and from a JSON object whose keys differ from the field names, so the two
 * functions below must agree on each pair.
 */
#include "meridex/models/quota_fields.h"

namespace models {

platform::json::Record ToRecord(const QuotaFields& quota) {
  platform::json::Record record = platform::json::Record::object();
  // An empty GUID gives an object of seven keys instead of eight; the other fields are written
  // even when zero, false or empty.
  if (!quota.GUID.empty()) record["guid"] = quota.GUID;
  record["name"] = quota.Name;
  record["memory_limit"] = quota.MemoryLimitInMB;
  record["instance_memory_limit"] = quota.InstanceMemoryLimitInMB;
  record["total_routes"] = quota.RoutesLimit;
  record["total_services"] = quota.ServicesLimit;
  record["non_basic_services_allowed"] = quota.NonBasicServicesAllowed;
  record["app_instance_limit"] = quota.AppInstanceLimit;
  return record;
}

void ReadMember(platform::json::FieldReader& reader, std::string_view key, QuotaFields* quota) {
  reader.Object(key, "QuotaFields", "models.QuotaFields", [quota](platform::json::FieldReader& r) {
    r.Read("guid", &quota->GUID);
    r.Read("name", &quota->Name);
    // The key carries no unit, while the field counts megabytes; the number is passed on unscaled.
    r.Read("memory_limit", &quota->MemoryLimitInMB);
    r.Read("instance_memory_limit", &quota->InstanceMemoryLimitInMB);
    r.Read("total_routes", &quota->RoutesLimit);
    r.Read("total_services", &quota->ServicesLimit);
    r.Read("non_basic_services_allowed", &quota->NonBasicServicesAllowed);
    r.Read("app_instance_limit", &quota->AppInstanceLimit);
  });
}

}  // namespace models
