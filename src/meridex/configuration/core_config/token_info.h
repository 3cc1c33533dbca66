#pragma once

#include <string>
#include <string_view>

namespace core_config {

// The claims read locally from a stored access token's middle part. Nothing
// is verified: signature, header and expiry are neither read nor checked.
// An empty record stands for a token without usable claims.

// The account IDs under the identity token's "account" claim.
struct AccountsInfo {
  std::string AccountID;      // "bss"
  std::string OrloAccountID;  // "orlo"

  bool operator==(const AccountsInfo&) const = default;
};

// Claims of an identity-service access token.
struct IAMTokenInfo {
  std::string IAMID;        // "iam_id"
  std::string UserEmail;    // "email"
  AccountsInfo Accounts;    // "account"
  std::string Subject;      // "sub"
  std::string SubjectType;  // "sub_type"

  bool operator==(const IAMTokenInfo&) const = default;
};

// Claims of a Divov Foundry user-service access token.
struct UAATokenInfo {
  std::string Username;  // "user_name"
  std::string Email;     // "email"
  std::string UserGUID;  // "user_id"

  bool operator==(const UAATokenInfo&) const = default;
};

// The claims of `token` ("<type> <header>.<payload>.<signature>"; the type
// word is optional), or the empty record when any step fails.
IAMTokenInfo NewIAMTokenInfo(std::string_view token);
UAATokenInfo NewUAATokenInfo(std::string_view token);

}  // namespace core_config
