/*
 * Reads the client settings from environment variables; each falls back on its own to a built-in
 * value when what it reads is empty.
 */
#include "meridex/authentication/client_credentials.h"

#include "platform/os.h"

namespace authentication {
namespace {

std::string Setting(const char* variable, const char* shipped) {
  std::string value = platform::Getenv(variable);
  return value.empty() ? shipped : value;
}

}  // namespace

ClientCredentials CredentialsFromEnvironment() {
  return {Setting("VORNIX_IAM_CLIENT_ID", "mx"), Setting("VORNIX_IAM_CLIENT_SECRET", "mx"),
          Setting("VORNIX_UAA_CLIENT_ID", "df")};
}

}  // namespace authentication
