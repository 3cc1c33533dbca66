#include "meridex/configuration/core_config/token_info.h"

#include <vector>

#include "platform/base64.h"
#include "platform/json.h"

namespace core_config {
namespace {

// Token payloads usually come without padding; restore it, but keep the
// standard alphabet, so URL-safe or truncated payloads fail.
platform::Result<std::string> base64Decode(std::string_view text) {
  std::string padded(text);
  if (padded.size() % 4 == 2) padded += "==";
  if (padded.size() % 4 == 3) padded += "=";
  return platform::base64::StdDecode(padded);
}

// The decoded middle part; no bytes and no error when the token has fewer
// than three dot-separated parts.
platform::Result<std::string> decodeAccessToken(std::string_view token) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::string_view::size_type dot = token.find('.');
    parts.push_back(token.substr(0, dot));
    if (dot == std::string_view::npos) break;
    token.remove_prefix(dot + 1);
  }
  if (parts.size() < 3) return {"", nullptr};
  return base64Decode(parts[1]);
}

// Parses the claims of `token` into a record with `read`; the empty record
// when decoding or any member fails.
template <class Info, class Read>
Info claims(std::string_view token, const char* record, const char* go_type, Read read) {
  auto [payload, err] = decodeAccessToken(token);
  if (err) return Info{};
  auto [document, parse_err] = platform::json::ParseValue(payload);
  if (parse_err) return Info{};
  Info info;
  if (!document.is_null()) {
    platform::json::FieldReader reader(document, record, go_type);
    if (!reader.IsObject()) return Info{};
    read(reader, info);
    if (reader.err()) return Info{};
  }
  return info;
}

}  // namespace

IAMTokenInfo NewIAMTokenInfo(std::string_view token) {
  return claims<IAMTokenInfo>(token, "IAMTokenInfo", "core_config.IAMTokenInfo",
                              [](platform::json::FieldReader& r, IAMTokenInfo& info) {
                                r.Read("iam_id", &info.IAMID);
                                r.Read("email", &info.UserEmail);
                                r.Object("account", "AccountsInfo", "core_config.AccountsInfo",
                                         [&info](platform::json::FieldReader& a) {
                                           a.Read("bss", &info.Accounts.AccountID);
                                           a.Read("orlo", &info.Accounts.OrloAccountID);
                                         });
                                r.Read("sub", &info.Subject);
                                r.Read("sub_type", &info.SubjectType);
                              });
}

UAATokenInfo NewUAATokenInfo(std::string_view token) {
  return claims<UAATokenInfo>(token, "UAATokenInfo", "core_config.UAATokenInfo",
                              [](platform::json::FieldReader& r, UAATokenInfo& info) {
                                r.Read("user_name", &info.Username);
                                r.Read("email", &info.Email);
                                r.Read("user_id", &info.UserGUID);
                              });
}

}  // namespace core_config
