/*
 * Converts an organisation to and from a JSON object, leaving the nested quota to the QuotaFields
 * overloads of the same two functions.
 */
#include "meridex/models/organization_fields.h"

namespace models {

platform::json::Record ToRecord(const OrganizationFields& organization) {
  platform::json::Record record = platform::json::Record::object();
  record["GUID"] = organization.GUID;
  record["Name"] = organization.Name;
  record["QuotaDefinition"] = ToRecord(organization.QuotaDefinition);
  return record;
}

void ReadMember(platform::json::FieldReader& reader, std::string_view key,
                OrganizationFields* organization) {
  reader.Object(key, "OrganizationFields", "models.OrganizationFields",
                [organization](platform::json::FieldReader& r) {
                  r.Read("GUID", &organization->GUID);
                  r.Read("Name", &organization->Name);
                  // Uses the inner reader r, because the quota sits inside the organisation's
                  // object and not beside it.
                  ReadMember(r, "QuotaDefinition", &organization->QuotaDefinition);
                });
}

}  // namespace models
