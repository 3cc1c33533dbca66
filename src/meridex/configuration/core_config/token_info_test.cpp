#include "meridex/configuration/core_config/token_info.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base64.h"

namespace core_config {
namespace {

// The middle part of a token as issuers write it: standard alphabet, no
// padding.
std::string unpadded(std::string_view payload) {
  std::string encoded = platform::base64::StdEncode(payload);
  encoded.erase(std::remove(encoded.begin(), encoded.end(), '='), encoded.end());
  return encoded;
}

std::string token(std::string_view payload) {
  return "eyJhbGciOiJIUzI1NiJ9." + unpadded(payload) + ".c2ln";
}

constexpr char kIAMClaims[] =
    R"({"iam_id":"IBMid-1","email":"ann@example.com","account":{"bss":"b1","orlo":"o1"},)"
    R"("sub":"s","sub_type":"user"})";

TEST(TokenInfoTest, IAMClaimsOfAValidToken) {
  const IAMTokenInfo want{"IBMid-1", "ann@example.com", {"b1", "o1"}, "s", "user"};
  EXPECT_EQ(NewIAMTokenInfo(token(kIAMClaims)), want);
  // The stored form carries the type word ahead of the token.
  EXPECT_EQ(NewIAMTokenInfo("Bearer " + token(kIAMClaims)), want);
  // Parts after the third are ignored.
  EXPECT_EQ(NewIAMTokenInfo(token(kIAMClaims) + ".x"), want);
  EXPECT_EQ(NewIAMTokenInfo(token(kIAMClaims) + ".x.y"), want);
}

TEST(TokenInfoTest, UAAClaimsMatchKeysIgnoringCase) {
  const UAATokenInfo want{"ann", "ann@x.io", "u-1"};
  EXPECT_EQ(NewUAATokenInfo(token(R"({"user_name":"ann","email":"ann@x.io","user_id":"u-1"})")),
            want);
  EXPECT_EQ(NewUAATokenInfo(token(R"({"USER_NAME":"ann","Email":"ann@x.io","user_ID":"u-1"})")),
            want);
}

// A claim no record field reads may hold any number at all.
TEST(TokenInfoTest, UnknownClaimsHoldingAnyNumberAreIgnored) {
  const IAMTokenInfo want{"IBMid-1", "ann@example.com", {"b1", "o1"}, "s", "user"};
  for (std::string extra : {"1e400", "-1e400", "123456789012345678901234567890", "[1e999]"}) {
    std::string claims = kIAMClaims;
    claims.insert(1, R"("exp":)" + extra + ",");
    EXPECT_EQ(NewIAMTokenInfo(token(claims)), want) << extra;
  }
}

TEST(TokenInfoTest, PaddingIsRestoredForEveryLength) {
  // 16, 17 and 18 payload bytes give middle parts of 22, 23 and 24 characters.
  for (std::string email : {"ab@c", "abc@d", "abcd@e"}) {
    std::string payload = R"({"email":")" + email + R"("})";
    EXPECT_EQ(NewUAATokenInfo(token(payload)).Email, email) << unpadded(payload).size();
  }
  // A middle part that keeps its padding decodes as well.
  EXPECT_EQ(NewUAATokenInfo("h." + platform::base64::StdEncode(R"({"email":"ab@c"})") + ".s").Email,
            "ab@c");
}

TEST(TokenInfoTest, UnusableTokensGiveEmptyClaims) {
  const std::string urlSafe = [] {
    std::string middle = unpadded(R"({"email":"a?>~~"})");  // holds '/' and '+'
    std::replace(middle.begin(), middle.end(), '/', '_');
    std::replace(middle.begin(), middle.end(), '+', '-');
    return "h." + middle + ".s";
  }();
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"no dot", unpadded(kIAMClaims)},
      {"one dot", "h." + unpadded(kIAMClaims)},
      {"length modulo 4 is 1", "h." + unpadded(R"({"email":"abcd@e"})") + "Q.s"},
      {"url-safe alphabet", urlSafe},
      {"not JSON", token("not json")},
      {"empty payload", "h..s"},
      {"email is a number", token(R"({"iam_id":"IBMid-1","email":5})")},
      {"account is a string", token(R"({"iam_id":"IBMid-1","account":"b1"})")},
      {"array payload", token(R"(["iam_id"])")},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_EQ(NewIAMTokenInfo(text), IAMTokenInfo{}) << name;
    EXPECT_EQ(NewUAATokenInfo(text), UAATokenInfo{}) << name;
  }
  // The standard alphabet with the same payload decodes.
  EXPECT_EQ(NewUAATokenInfo(token(R"({"email":"a?>~~"})")).Email, "a?>~~");
}

TEST(TokenInfoTest, MissingClaimsStayEmpty) {
  IAMTokenInfo info = NewIAMTokenInfo(token(R"({"account":{"bss":"b1"},"other":1})"));
  EXPECT_EQ(info.Accounts.AccountID, "b1");
  EXPECT_EQ(info.Accounts.OrloAccountID, "");
  EXPECT_EQ(info.IAMID, "");
}

}  // namespace
}  // namespace core_config
