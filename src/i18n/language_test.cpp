#include "i18n/language.h"

#include <gtest/gtest.h>

namespace i18n {
namespace {

TEST(ParseLanguageTagsTest, Cases) {
  struct Case {
    std::string source;
    std::vector<std::string> want;
  };
  for (const Case& c : std::vector<Case>{
           {"fr_FR", {"fr-fr"}},
           {"FR-fr", {"fr-fr"}},
           {"zh_Hant_TW", {"zh-hant-tw"}},
           {"fr_FR.UTF-8", {"fr-fr"}},
           {"de, fr ;de", {"de", "fr"}},  // trimmed per segment, repeats dropped
           {"en-US,en;q=0.9", {"en-us", "en"}},
           {"DE,de", {"de"}},  // repeats compare in normal form
           {"fr ", {}},        // no separator: taken whole, untrimmed
           {" fr", {}},
           {"xx_YY", {}},
           {"", {}},
           {",", {}},
           {"root", {"root"}},
           {"yue_HK", {"yue-hk"}},
           {"pt-PT", {"pt-pt"}},
           // Segments are trimmed of Unicode white space, and tags lowered
           // as Unicode maps each character (the Kelvin sign is a k).
           {"xx,\u00a0de", {"de"}},
           {"xx,\u3000fr\u2028;\u0085it\u00a0", {"fr", "it"}},
           {"de\u00a0", {}},  // no separator: taken whole, untrimmed
           {"xx,\u212Ak", {"kk"}},
           {"xx,\u0130T", {"it"}},
       }) {
    EXPECT_EQ(ParseLanguageTags(c.source), c.want) << "source: \"" << c.source << "\"";
  }
}

TEST(HasPluralRulesTest, TheLanguagesOfTheTenFilesAndTheirRegions) {
  for (const char* tag : {"de", "de-DE", "de_AT", "en", "en-GB", "es", "es-419", "fr-CA", "it",
                          "ja", "ko-KR", "pt-BR", "pt", "zh", "zh-Hans", "zh-Hant-TW", "zh-HK"}) {
    EXPECT_TRUE(HasPluralRules(tag)) << tag;
  }
  // A part must equal a code in full, so "english" fails although it begins with "en", and "-fr"
  // fails because its leading part is empty.
  for (const char* tag : {"", "x", "english", "zz-ZZ", "-fr"}) {
    EXPECT_FALSE(HasPluralRules(tag)) << tag;
  }
}

}  // namespace
}  // namespace i18n
