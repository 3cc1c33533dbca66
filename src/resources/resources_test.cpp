/*
 * Checks the built-in files against the source tree they come from, and the lookup rules for
 * names. The source comparison opens files below VX_SOURCE_DIR while the test runs, so that tree
 * must be present then.
 */
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace resources {
namespace {

// Sorted first because AssetNames promises no order. Adding or removing a catalogue means changing
// this list.
TEST(AssetTest, NamesAreTheTenCatalogues) {
  std::vector<std::string> names = AssetNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "i18n/resources/de_DE.all.json",
                       "i18n/resources/en_US.all.json",
                       "i18n/resources/es_ES.all.json",
                       "i18n/resources/fr_FR.all.json",
                       "i18n/resources/it_IT.all.json",
                       "i18n/resources/ja_JP.all.json",
                       "i18n/resources/ko_KR.all.json",
                       "i18n/resources/pt_BR.all.json",
                       "i18n/resources/zh_Hans.all.json",
                       "i18n/resources/zh_Hant.all.json",
                   }));
}

TEST(AssetTest, ServesTheDecompressedSourceFile) {
  // Taking the names from AssetNames brings a newly embedded file under this check without a
  // change here.
  for (const std::string& name : AssetNames()) {
    auto [bytes, err] = Asset(name);
    ASSERT_FALSE(err) << name << ": " << err.Error();
    // The build embeds the source file byte for byte.
    std::FILE* f = std::fopen((std::string(VX_SOURCE_DIR) + "/src/" + name).c_str(), "rb");
    ASSERT_NE(f, nullptr) << name;
    std::string source;
    char buf[4096];
    // fread may return less than a full buffer, so only n bytes are appended; a count of zero ends
    // the loop.
    for (size_t n; (n = std::fread(buf, 1, sizeof(buf), f)) > 0;) source.append(buf, n);
    std::fclose(f);
    EXPECT_EQ(bytes, source) << name;
  }
}

TEST(AssetTest, BackslashesCountAsSlashes) {
  auto [with_slashes, err1] = Asset("i18n/resources/ja_JP.all.json");
  auto [with_backslashes, err2] = Asset("i18n\\resources\\ja_JP.all.json");
  ASSERT_FALSE(err1);
  ASSERT_FALSE(err2) << err2.Error();
  EXPECT_EQ(with_backslashes, with_slashes);
  // Equality alone would also hold for two equally wrong results; finding a Japanese word shows
  // that the right catalogue came back with its multi-byte text intact.
  EXPECT_NE(with_slashes.find("失敗"), std::string::npos);
}

TEST(AssetTest, UnknownNames) {
  struct Case {
    std::string name;
    std::string want;
  };
  // The expected texts show that backslashes are already turned into slashes in the message, that
  // an empty name leaves two blanks in a row, and that "I18N" does not match "i18n".
  for (const Case& c : std::vector<Case>{
           {"i18n/resources/ru_RU.all.json", "Asset i18n/resources/ru_RU.all.json not found"},
           {"i18n\\resources\\xx.json", "Asset i18n/resources/xx.json not found"},
           {"", "Asset  not found"},
           {"I18N/resources/en_US.all.json", "Asset I18N/resources/en_US.all.json not found"},
       }) {
    auto [bytes, err] = Asset(c.name);
    EXPECT_EQ(err.Error(), c.want);
    EXPECT_EQ(bytes, "");
  }
}

}  // namespace
}  // namespace resources
