/*
 * Checks decoding, the byte offsets reported for bad input, and encoding, with a round trip over
 * all byte values.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

namespace platform::base64 {
namespace {

// The binary case states its length of 10 because the literal starts with a NUL byte, where a
// plain conversion to string would stop.
TEST(Base64Test, Decodes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"QR==", "A"},  // leftover bits are ignored
      {"QU\r\nJD\n", "ABC"},
      {"QQ=\n=\r\n", "A"},
      {"\n", ""},
      {"AAECAwQFBgcICQ==", std::string("\0\1\2\3\4\5\6\7\10\11", 10)},
  };
  for (const Case& c : cases) {
    auto [out, err] = StdDecode(c.in);
    EXPECT_FALSE(err) << c.in << ": " << err.Error();
    EXPECT_EQ(out, c.want) << c.in;
  }
}

// Depending on the case, the offset is that of the stray character, 2 in "QU*D", or the group's
// start, 4 in "AAAAA"; "QQ=" gives the text's length, 3.
TEST(Base64Test, ErrorOffsets) {
  struct Case {
    std::string in;
    int offset;
  } cases[] = {
      {"QU*D", 2},
      {" QUJD", 0},
      {"QUJD-_", 4},
      {"QQ", 0},
      {"QUJDRA", 4},
      {"AAAAA", 4},
      {"TXlEZWtWYWx1ZTEyMw", 16},
      {"QQ\n", 1},  // the group's data count, CR/LF included in the length
      {"QQ=", 3},
      {"QUJDRA=", 7},
      {"QQ=x", 2},
      {"====", 0},
      {"Q===", 1},
      {"QQ==QQ==", 4},
      {"QUJDRA== ", 8},
      {"QUI==", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StdDecode(c.in).second.Error(),
              "illegal base64 data at input byte " + std::to_string(c.offset))
        << c.in;
  }
}

TEST(Base64Test, EncodesAndRoundTrips) {
  EXPECT_EQ(StdEncode(""), "");
  EXPECT_EQ(StdEncode("A"), "QQ==");
  EXPECT_EQ(StdEncode("AB"), "QUI=");
  EXPECT_EQ(StdEncode("ABC"), "QUJD");
  // 256 bytes are 85 groups of three and one byte more, so the round trip also goes through
  // padding.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(StdDecode(StdEncode(all)).first, all);
}

}  // namespace
}  // namespace platform::base64
