/*
 * Checks tokens from both ends: the claims as a separate decoder reads them, and the signer's own
 * verdict on valid, altered and outdated tokens. A hand-moved clock makes the expiry second exact.
 */
#include "emulator/tokens.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "emulator/crypto.h"
#include "emulator/fake_clock.h"

namespace emulator {
namespace {

Claims UserClaims(const Clock& clock, const std::string& use) {
  Claims c;
  c.iam_id = "iam-dev@example.com";
  c.email = "dev@example.com";
  c.account_id = "local-account";
  c.subject = "dev@example.com";
  c.subject_type = "user";
  c.use = use;
  c.issued = clock.Now();
  c.expires = clock.Now() + std::chrono::seconds(3600);
  return c;
}

// Decodes the middle part as the plug-in's host configuration does: "=" fill
// added back, then the standard alphabet.
nlohmann::json PluginReadsClaims(const std::string& token) {
  size_t a = token.find('.'), b = token.find('.', a + 1);
  std::string part = token.substr(a + 1, b - a - 1);
  // Base64 without fill leaves a remainder of 2 or 3 characters, or none; a remainder of 1 cannot
  // come from whole bytes.
  if (part.size() % 4 == 2) part += "==";
  if (part.size() % 4 == 3) part += "=";
  auto payload = Base64Decode(part);
  EXPECT_TRUE(payload);
  // If decoding failed, parsing "null" gives a null value, so the caller's checks fail without an
  // exception here.
  return nlohmann::json::parse(payload.value_or("null"));
}

TEST(Tokens, CarryClaimsThePluginReads) {
  FakeClock clock;
  TokenSigner signer("secret", clock);
  std::string token = signer.Issue(UserClaims(clock, "access"));
  auto claims = PluginReadsClaims(token);
  EXPECT_EQ(claims["iam_id"], "iam-dev@example.com");
  EXPECT_EQ(claims["email"], "dev@example.com");
  EXPECT_EQ(claims["account"]["bss"], "local-account");
  EXPECT_EQ(claims["sub_type"], "user");
  // "-" and "_" occur only in the URL-safe alphabet, so finding one would mean the wrong encoding.
  EXPECT_EQ(token.find_first_of("-_="), std::string::npos);
}

TEST(Tokens, VerifyOnlyGenuineUnexpiredTokensOfTheRightUse) {
  FakeClock clock;
  TokenSigner signer("secret", clock);
  std::string access = signer.Issue(UserClaims(clock, "access"));
  ASSERT_TRUE(signer.Verify(access, "access"));
  EXPECT_EQ(signer.Verify(access, "access")->email, "dev@example.com");

  std::string forged = access;
  size_t dot = forged.find('.');
  // Swaps one character of the claims part for one that is sure to differ, leaving the old
  // signature in place.
  forged[dot + 5] = forged[dot + 5] == 'A' ? 'B' : 'A';
  struct Case {
    const char* why;
    std::string token;
    const char* use;
  } cases[] = {
      {"wrong use", access, "refresh"},
      {"claims changed", forged, "access"},
      {"other signer", TokenSigner("other", clock).Issue(UserClaims(clock, "access")), "access"},
      {"not a token", "abc", "access"},
      {"extra part", access + ".x", "access"},
  };
  for (const auto& c : cases) EXPECT_FALSE(signer.Verify(c.token, c.use)) << c.why;

  // The token lives 3600 s: it holds at 3599 and fails one second later.
  clock.Advance(std::chrono::seconds(3599));
  EXPECT_TRUE(signer.Verify(access, "access"));
  clock.Advance(std::chrono::seconds(1));
  EXPECT_FALSE(signer.Verify(access, "access"));
}

}  // namespace
}  // namespace emulator
