/*
 * Tests base64, HMAC, the data key envelope, the transport key and certificate generation. Most
 * cases pair a round trip that must succeed with altered inputs that must be refused. Keys and
 * certificates are generated afresh, so the expectations rest on relations between values; fixed
 * texts appear where the result is fully determined, as for base64 and HMAC.
 */
#include "emulator/crypto.h"

#include <gtest/gtest.h>

#include "emulator/certificate.h"
#include "emulator/envelope.h"
#include "emulator/transport_key.h"

namespace emulator {
namespace {

TEST(Base64, DecodesAsThePluginChecks) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},
      {"TXlEZWtWYWx1ZTEyMw==", std::string("MyDekValue123")},
      {"TXlE\r\nZWs=", std::string("MyDek")},
      {"TXlEZWs", std::nullopt},           // fill missing
      {"TXlEZWs=A", std::nullopt},         // not a multiple of four
      {"TX=EZWs=", std::nullopt},          // fill inside
      {"TXl-ZWs=", std::nullopt},          // URL-safe alphabet
      {"TXlEZWt=", std::string("MyDek")},  // unused trailing bits are ignored
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
  }
}

// Lengths 0 to 39 cover each remainder modulo 3 many times over. Stepping by 37 also brings in
// bytes above 0x7f, the first being 4 * 37 = 148, which would expose a sign-extension error.
TEST(Base64, RoundTripsEveryLength) {
  std::string bytes;
  for (int n = 0; n < 40; ++n) {
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
    bytes += static_cast<char>(n * 37);
  }
  EXPECT_EQ(Base64Encode("ab", false), "YWI");
}

TEST(Hmac, MatchesRfc4231Case2) {
  std::string mac = HmacSha256("Jefe", "what do ya want for nothing?");
  EXPECT_EQ(Base64Encode(mac), "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=");
}

// GoogleTest builds a new fixture object for each test, so every test gets its own two random
// keys.
class EnvelopeTest : public ::testing::Test {
 protected:
  std::string key_ = RandomBytes(32);
  std::string other_key_ = RandomBytes(32);
};

TEST_F(EnvelopeTest, OpensOnlyWithTheSameKeyAndAad) {
  std::vector<std::string> aad = {"ab", "c"};
  std::string sealed = Seal(key_, 3, aad, "data key");
  EXPECT_EQ(SealedVersion(sealed), 3u);
  EXPECT_EQ(Open(key_, aad, sealed), "data key");

  // Each list differs from {"ab", "c"} in grouping, number or order. The first two join to the
  // same characters "abc", so they would open if the entries were merely concatenated.
  struct Case {
    const char* why;
    std::vector<std::string> aad;
  } mismatches[] = {
      {"entries regrouped", {"a", "bc"}}, {"entries joined", {"abc"}},    {"entry missing", {"ab"}},
      {"entry added", {"ab", "c", ""}},   {"order changed", {"c", "ab"}}, {"no aad", {}},
  };
  for (const auto& m : mismatches) {
    EXPECT_EQ(Open(key_, m.aad, sealed), std::nullopt) << m.why;
  }
  EXPECT_EQ(Open(other_key_, aad, sealed), std::nullopt);
}

TEST_F(EnvelopeTest, OneEmptyEntryDiffersFromNoAad) {
  std::string sealed = Seal(key_, 0, {""}, "x");
  EXPECT_EQ(Open(key_, {""}, sealed), "x");
  EXPECT_EQ(Open(key_, {}, sealed), std::nullopt);
}

TEST_F(EnvelopeTest, RefusesTamperedBytes) {
  std::string sealed = Seal(key_, 0, {}, "data key");
  // The sealed text has 5 + 12 + 8 + 16 = 41 bytes, so the loop flips one bit in each byte of the
  // format, version, IV, ciphertext and tag. A changed version byte is caught because the header
  // is part of the authenticated data.
  for (size_t i = 0; i < sealed.size(); ++i) {
    std::string bad = sealed;
    bad[i] = static_cast<char>(bad[i] ^ 1);
    EXPECT_EQ(Open(key_, {}, bad), std::nullopt) << "byte " << i;
  }
  // 20 bytes is below the minimum of 33 for header, IV and tag.
  EXPECT_EQ(Open(key_, {}, sealed.substr(0, 20)), std::nullopt);
}

TEST(TransportKey, DecryptsOaepSha256AndSurvivesPem) {
  auto key = TransportKey::Generate(2048);
  ASSERT_TRUE(key);
  auto reloaded = TransportKey::FromPrivatePem(key->PrivatePem());
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(reloaded->PublicPem(), key->PublicPem());
  EXPECT_NE(key->PublicPem().find("BEGIN PUBLIC KEY"), std::string::npos);
  auto encrypted = key->Encrypt("0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(encrypted);
  // Encrypting with the original and decrypting with the reloaded key shows that the PEM text
  // carried the private half as well.
  EXPECT_EQ(reloaded->Decrypt(*encrypted), "0123456789abcdef0123456789abcdef");
  std::string damaged = *encrypted;
  damaged[10] = static_cast<char>(damaged[10] ^ 1);
  EXPECT_EQ(key->Decrypt(damaged), std::nullopt);
  EXPECT_FALSE(TransportKey::FromPrivatePem("not a key"));
}

TEST(Certificate, GeneratesAMatchingPair) {
  auto a = GenerateSelfSigned();
  auto b = GenerateSelfSigned();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(IsUsable(*a));
  // Both halves parse, but they come from different runs, so only the comparison of the pair can
  // refuse them.
  EXPECT_FALSE(IsUsable({a->certificate_pem, b->private_key_pem}));
}

}  // namespace
}  // namespace emulator
