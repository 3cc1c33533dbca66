#include "i18n/i18n.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/stdio.h"
#include "resources/resources.h"

namespace i18n {
namespace {

// id -> translation of one built-in file, read independently of the catalogue.
std::map<std::string, std::string> fileEntries(const std::string& name) {
  auto [bytes, err] = resources::Asset(name);
  EXPECT_FALSE(err) << err.Error();
  std::map<std::string, std::string> entries;
  for (const auto& entry : nlohmann::json::parse(bytes)) {
    // The at calls throw when a member is missing, so a malformed entry fails the test instead of
    // adding an empty text.
    entries[entry.at("id").get<std::string>()] = entry.at("translation").get<std::string>();
  }
  return entries;
}

TEST(TfuncTest, ChoosesTheLanguageOfTheFirstUsableSource) {
  struct Case {
    std::vector<std::string> sources;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {{"fr_FR"}, "fr-fr"},
           {{"fr_CA"}, "fr-fr"},  // through the candidate fr
           {{"FR-fr"}, "fr-fr"},
           {{"fr_FR.UTF-8"}, "fr-fr"},  // the segment after the point names no language
           {{"de"}, "de-de"},
           {{"pt"}, "pt-br"},
           {{"es_MX"}, "es-es"},
           {{"it_IT"}, "it-it"},
           {{"ja_JP"}, "ja-jp"},
           {{"ko"}, "ko-kr"},
           {{"zh_CN"}, "zh-hans"},
           {{"zh_SG"}, "zh-hans"},
           {{"zh_TW"}, "zh-hant"},
           {{"zh_HK"}, "zh-hant"},
           {{"zh_Hant_TW"}, "zh-hant"},
           {{"zh_Hans"}, "zh-hans"},
           {{"en_GB"}, "en-us"},
           {{"ru_RU"}, "en-us"},
           {{""}, "en-us"},
           {{}, "en-us"},
           {{" fr"}, "en-us"},    // taken whole and untrimmed: no language
           {{"ru;fr"}, "fr-fr"},  // the second tag of one source
           {{"", "de_DE"}, "de-de"},
           {{"en_US", "de_DE"}, "en-us"},
           {{"ru_RU", "de_DE"}, "de-de"},
           {{"xx", "it"}, "it-it"},
           {{"xx,\u00a0de"}, "de-de"},
       }) {
    EXPECT_EQ(Tfunc(c.sources).locale(), c.want) << ::testing::PrintToString(c.sources);
  }
}

TEST(TfuncTest, TranslatesWithTheChosenFile) {
  auto french = fileEntries("i18n/resources/fr_FR.all.json");
  TranslateFunc t = Tfunc({"fr_FR"});
  EXPECT_EQ(t("FAILED"), french.at("FAILED"));
  EXPECT_EQ(t("Please enter value."), french.at("Please enter value."));
  // An unknown id comes back as it is, so this makes sure that a real translation was found and
  // not just the English text.
  EXPECT_NE(t("Please enter value."), "Please enter value.");
  // Ids that no file has stay English.
  EXPECT_EQ(t("Invalid grant type: "), "Invalid grant type: ");

  // Hong Kong and Singapore have no file of their own; they reach the traditional and the
  // simplified script.
  EXPECT_EQ(Tfunc({"zh_HK"})("FAILED"),
            fileEntries("i18n/resources/zh_Hant.all.json").at("FAILED"));
  EXPECT_EQ(Tfunc({"zh_SG"})("FAILED"),
            fileEntries("i18n/resources/zh_Hans.all.json").at("FAILED"));
}

TEST(TfuncTest, EnglishGivesEveryIdBack) {
  // The empty source is skipped, so it ends at the same English function as "en_US".
  for (const char* locale : {"en_US", ""}) {
    TranslateFunc t = Tfunc({locale});
    for (const auto& [id, text] : fileEntries("i18n/resources/en_US.all.json")) {
      if (id.find("{{") != std::string::npos) continue;  // placeholders are filled below
      EXPECT_EQ(t(id), id);
    }
  }
}

TEST(TfuncTest, FillsPlaceholdersByName) {
  const std::string id = "Please enter a number between 1 to {{.Count}}.";
  EXPECT_EQ(Tfunc({"en_US"})(id, {{"Count", 3}}), "Please enter a number between 1 to 3.");
  EXPECT_EQ(Tfunc({"de_DE"})(id, {{"Count", 3}}), "Geben Sie eine Zahl zwischen 1 und 3 ein.");
  // Numbers and text can be mixed in one message, and the quotes inside the last value must arrive
  // without escapes.
  EXPECT_EQ(Tfunc({"en_US"})(
                "Remote server error. Status code: {{.StatusCode}}, error code: {{.ErrorCode}}, "
                "message: {{.Message}}",
                {{"StatusCode", 400}, {"ErrorCode", "BXNIM0415E"}, {"Message", "bad \"key\""}}),
            "Remote server error. Status code: 400, error code: BXNIM0415E, message: bad \"key\"");
}

TEST(TranslateFuncTest, WithoutLanguageIdsComeBackUnfilled) {
  TranslateFunc none;
  EXPECT_EQ(none("OK"), "OK");
  // With no catalogue to search, the call returns before the placeholder step, so the argument
  // given for Count has no effect.
  EXPECT_EQ(none("{{.Count}} left", {{"Count", 1}}), "{{.Count}} left");
}

TEST(InitTest, InstallsEnglish) {
  // T is global and may already be English from earlier use; clearing it first shows that Init
  // does the work.
  T = TranslateFunc();
  Init();
  EXPECT_EQ(T.locale(), "en-us");
  EXPECT_EQ(T("FAILED"), "FAILED");
  EXPECT_EQ(T("Please enter a number between 1 to {{.Count}}.", {{"Count", 7}}),
            "Please enter a number between 1 to 7.");
}

TEST(CatalogueTest, EveryFileTranslatesEveryIdKeepingPlaceholdersAndLineBreaks) {
  auto english = fileEntries("i18n/resources/en_US.all.json");
  ASSERT_EQ(english.size(), 18u);
  // English texts must equal their ids, because the ids are what users see when a translation is
  // missing.
  for (const auto& [id, text] : english) EXPECT_EQ(text, id);

  auto placeholders = [](const std::string& text) {
    std::vector<std::string> found;
    for (size_t pos = text.find("{{"); pos != std::string::npos; pos = text.find("{{", pos + 2)) {
      // The length runs from the opening braces through the closing pair, hence the 2 added before
      // the start is taken off.
      found.push_back(text.substr(pos, text.find("}}", pos) + 2 - pos));
    }
    // A translation may need its placeholders in another order, so the lists are sorted and only
    // their contents and counts are compared.
    std::sort(found.begin(), found.end());
    return found;
  };
  for (const std::string& name : resources::AssetNames()) {
    auto entries = fileEntries(name);
    // Equal sizes, together with the check below that English knows each id, mean that no id is
    // missing from the file.
    ASSERT_EQ(entries.size(), english.size()) << name;
    int translated = 0;
    for (const auto& [id, text] : entries) {
      ASSERT_TRUE(english.contains(id)) << name << ": " << id;
      EXPECT_FALSE(text.empty()) << name << ": " << id;
      EXPECT_EQ(placeholders(text), placeholders(id)) << name << ": " << id;
      // Messages are printed with their own line breaks, so a translation that drops or adds one
      // would change the layout.
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(id.begin(), id.end(), '\n'))
          << name << ": " << id;
      EXPECT_EQ(text.starts_with('\n'), id.starts_with('\n')) << name << ": " << id;
      if (text != id) ++translated;
    }
    if (name != "i18n/resources/en_US.all.json") {
      // Of the 18 texts up to three may equal the English one, which leaves room for words spelled
      // alike in both languages.
      EXPECT_GE(translated, 15) << name;
    }
  }
}

TEST(SupportedLocalesTest, KeysComeFromTheFileNames) {
  auto locales = supportedLocales();
  EXPECT_EQ(locales.size(), 10u);
  EXPECT_EQ(locales.at("zh-hant"), "i18n/resources/zh_Hant.all.json");
  EXPECT_EQ(locales.at("pt-br"), "i18n/resources/pt_BR.all.json");
  EXPECT_EQ(locales.at("en-us"), "i18n/resources/en_US.all.json");
}

TEST(NormalizeLocaleTest, LowerCaseWithHyphens) {
  EXPECT_EQ(normalizeLocale("zh_Hant_TW"), "zh-hant-tw");
  EXPECT_EQ(normalizeLocale("FR-fr"), "fr-fr");
  EXPECT_EQ(normalizeLocale(""), "");
}

TEST(LoadAssetTest, AMissingFileEndsTheRun) {
  platform::CapturedStdio io;
  // The failed load ends in platform::Exit, so it runs inside RunUntilExit, which returns the
  // status for comparison.
  int code = platform::RunUntilExit([] { loadAsset("i18n/resources/ru_RU.all.json"); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(io.err(),
            "Could not load asset 'i18n/resources/ru_RU.all.json': "
            "Asset i18n/resources/ru_RU.all.json not found\n");
  // The message belongs on standard error alone; standard output has to stay empty.
  EXPECT_EQ(io.out(), "");
}

}  // namespace
}  // namespace i18n
