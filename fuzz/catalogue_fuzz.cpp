// Message catalogues, locale texts and placeholder filling. The first line
// is a locale source, the second a message text; the rest is a catalogue
// file's bytes.
#include <map>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "i18n/i18n.h"
#include "i18n/language.h"
#include "i18n/placeholders.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  i18n::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t first = input.find('\n');
  std::string_view locale = input.substr(0, first);
  std::string_view rest = first == std::string_view::npos ? "" : input.substr(first + 1);
  size_t second = rest.find('\n');
  std::string_view message = rest.substr(0, second);
  std::string_view catalogue = second == std::string_view::npos ? "" : rest.substr(second + 1);

  (void)i18n::ParseLanguageTags(locale);
  (void)i18n::HasPluralRules(locale);
  (void)i18n::normalizeLocale(std::string(locale));
  i18n::TranslateFunc translate = i18n::Tfunc({std::string(locale)});

  i18n::TranslationArgs args = {{"Name", std::string("n{{.Name}}")}, {"Count", 3}};
  std::string filled = i18n::FillPlaceholders(message, args);
  // Text without a placeholder comes back as it is.
  if (message.find("{{") == std::string_view::npos) FUZZ_CHECK(filled == message, message);
  (void)translate(message, args);

  std::map<std::string, std::string, std::less<>> translations;
  if (!i18n::ParseTranslations(catalogue, &translations)) {
    for (const auto& [id, text] : translations) (void)i18n::FillPlaceholders(text, args);
  }
  return 0;
}
