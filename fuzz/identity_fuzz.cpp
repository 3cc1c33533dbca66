// The identity service's answers: every kind of token request, each
// answered from the queue in the input (answers separated by "--" lines).
// A token it accepts is stored in the host's configuration and must read
// back unchanged.
#include <string>
#include <vector>

#include "fuzz/fs_support.h"
#include "fuzz/support.h"
#include "meridex/authentication/iam_auth_repository.h"
#include "meridex/configuration/core_config/repository.h"

namespace {

// Writes the two tokens through separate repositories and reads both through a third, so the
// second write must also keep what the first one stored.
void CheckStored(const authentication::Token& token) {
  const auto dir = fuzz::ScratchDir();
  const auto main_path = dir / "config.json";
  const auto cf_path = dir / ".cf" / "config.json";
  // Drops the file of the previously checked token, which could otherwise hide a write that stored
  // nothing; a missing file is no error here.
  std::filesystem::remove(main_path);
  std::vector<std::string> errors;
  auto on_error = [&errors](platform::error err) { errors.push_back(err.Error()); };
  core_config::NewCoreConfigFromPath(cf_path, main_path, on_error)->SetIAMToken(token.Text());
  core_config::NewCoreConfigFromPath(cf_path, main_path, on_error)
      ->SetIAMRefreshToken(token.RefreshToken);
  auto config = core_config::NewCoreConfigFromPath(cf_path, main_path, on_error);
  // FUZZ_CHECK evaluates its detail only on failure, so front() is reached only when the list has
  // an entry.
  FUZZ_CHECK(errors.empty(), errors.front());
  FUZZ_CHECK(config->IAMToken() == token.Text(), fuzz::ReadFile(main_path));
  FUZZ_CHECK(config->IAMRefreshToken() == token.RefreshToken, fuzz::ReadFile(main_path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Must come before the client is made: it replaces the queue object, and a transport handed out
  // earlier would keep the old one.
  fuzz::SetTransportAnswers(
      fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data), size), 8));
  auto iam = authentication::NewIAMAuthRepository(
      authentication::IAMConfig{.TokenEndpoint = "https://iam.test/identity/token",
                                .Credentials = {"bx", "bx", "cf"}},
      rest::Client{});
  auto check = [](const platform::Result<authentication::Token>& result) {
    if (!result.second) CheckStored(result.first);
  };
  // The requests share one queue, so their order decides which answer each gets; reordering them
  // changes what an existing input tests.
  check(iam->RefreshToken("refresh"));
  check(iam->AuthenticateAPIKey("key"));
  check(iam->AuthenticatePassword("user", "password"));
  check(iam->AuthenticateSSO("passcode"));
  check(iam->GetUAAToken("token"));
  check(iam->RefreshTokenToLinkAccounts("refresh", {}));
  auto [pair, err] = iam->RefreshTokenToLinkAccountsAndGetUAAToken("refresh", {});
  // Only the first token of the pair is stored and compared.
  if (!err) CheckStored(pair.first);
  return 0;
}
