/*
 * Converts an account to a JSON object and fills one from such an object, using the same three
 * keys.
 */
#include "meridex/models/account.h"

namespace models {

platform::json::Record ToRecord(const Account& account) {
  platform::json::Record record = platform::json::Record::object();
  record["GUID"] = account.GUID;
  record["Name"] = account.Name;
  record["Owner"] = account.Owner;
  return record;
}

void ReadMember(platform::json::FieldReader& reader, std::string_view key, Account* account) {
  // A key changed here must change in ToRecord too, or saved values are not found again.
  reader.Object(key, "Account", "models.Account", [account](platform::json::FieldReader& r) {
    r.Read("GUID", &account->GUID);
    r.Read("Name", &account->Name);
    r.Read("Owner", &account->Owner);
  });
}

}  // namespace models
