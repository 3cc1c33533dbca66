/*
 * Compresses known text with zlib, then checks that Gunzip restores it or, after deliberate
 * damage, reports the right error and no output.
 */
#include "resources/gunzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace resources {
namespace {

// The buffer is sized from deflateBound, so a single deflate call with Z_FINISH can write the
// whole member; total_out then gives the length to keep.
std::string gzip(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

TEST(GunzipTest, RoundTrip) {
  std::string text = "[{\"id\": \"OK\", \"translation\": \"確定\"}]\n";
  auto [out, err] = Gunzip(gzip(text));
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(out, text);
}

TEST(GunzipTest, DamagedInputGivesTheDecompressorsText) {
  std::string good = gzip("some catalogue text that is long enough");
  std::string bad_crc = good;
  // The trailer is eight bytes, the checksum first and then the length, so this offset hits the
  // first checksum byte.
  bad_crc[bad_crc.size() - 8] ^= 0x55;  // the CRC-32 in the trailer
  std::string bad_size = good;
  // The length is stored low byte first; flipping the lowest bit of its last byte changes it by
  // 16777216.
  bad_size[bad_size.size() - 1] ^= 0x01;  // the length in the trailer
  struct Case {
    std::string name;
    std::string input;
    std::string want;
  };
  // Five bytes stop inside the ten-byte gzip header. Cutting twelve bytes removes the trailer and
  // the last four bytes of the compressed body.
  for (const Case& c : std::vector<Case>{
           {"empty", "", "EOF"},
           {"not gzip", "plain text, not compressed", "gzip: invalid header"},
           {"truncated header", good.substr(0, 5), "unexpected EOF"},
           {"truncated body", good.substr(0, good.size() - 12), "unexpected EOF"},
           {"checksum", bad_crc, "gzip: invalid checksum"},
           {"length", bad_size, "gzip: invalid checksum"},
       }) {
    auto [out, err] = Gunzip(c.input);
    EXPECT_EQ(err.Error(), c.want) << c.name;
    EXPECT_EQ(out, "") << c.name;
  }
}

}  // namespace
}  // namespace resources
