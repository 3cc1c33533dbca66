/*
 * Runs a table of texts through FillPlaceholders with one set of arguments of several types.
 */
#include "i18n/placeholders.h"

#include <gtest/gtest.h>

namespace i18n {
namespace {

TEST(FillPlaceholdersTest, Cases) {
  const TranslationArgs args = {
      {"Count", 3}, {"Path", "C:\\tmp\\a b"}, {"On", true}, {"Rate", 2.5}, {"Empty", ""}};
  struct Case {
    std::string text;
    std::string want;
  };
  // Two cases look alike but differ: Empty is in the map and gives nothing, while Missing is not
  // and gives "<no value>". Braces that do not form a field stay in the text.
  for (const Case& c : std::vector<Case>{
           {"no placeholders, 100% as it is", "no placeholders, 100% as it is"},
           {"between 1 to {{.Count}}.", "between 1 to 3."},
           {"'{{.Path}}':\n{{.Count}}\n\n", "'C:\\tmp\\a b':\n3\n\n"},
           {"{{.Count}}{{.Count}}", "33"},
           {"{{ .Count }}", "3"},
           {"{{.On}} {{.Rate}} [{{.Empty}}]", "true 2.5 []"},
           {"{{.Missing}}", "<no value>"},
           {"unclosed {{.Count", "unclosed {{.Count"},
           {"not a field {{Count}}", "not a field {{Count}}"},
       }) {
    EXPECT_EQ(FillPlaceholders(c.text, args), c.want) << c.text;
  }
}

}  // namespace
}  // namespace i18n
