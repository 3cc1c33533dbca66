#pragma once

#include <string>
#include <string_view>

#include "platform/json.h"

namespace models {

// The account the host targets; stored as an object keyed by field name.
struct Account {
  std::string GUID;
  std::string Name;
  std::string Owner;

  bool operator==(const Account&) const = default;
};

platform::json::Record ToRecord(const Account& account);
// Reads the object under `key`, if any, into `account`.
void ReadMember(platform::json::FieldReader& reader, std::string_view key, Account* account);

}  // namespace models
