#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/placeholders.h"
#include "platform/error.h"

namespace i18n {

// A translation function for one language of the process-wide catalogue:
// message id (the English text) in, the filled translation out. An id the
// catalogue lacks comes back as it is, untranslated.
class TranslateFunc {
 public:
  // A function with no language; every id comes back untranslated.
  TranslateFunc() = default;
  // A function for the locale key ("fr-fr") of a loaded catalogue file.
  explicit TranslateFunc(std::string locale) : locale_(std::move(locale)) {}

  std::string operator()(std::string_view id, const TranslationArgs& args = {}) const;

  const std::string& locale() const { return locale_; }

 private:
  std::string locale_;
};

// The process-wide translation function. Init installs English; start-up
// replaces it for the user's locale with `i18n::T = i18n::Tfunc({locale});`.
extern TranslateFunc T;

// Program initialisation: installs English as T. A language's catalogue is
// loaded on its first translation; a damaged built-in catalogue ends the
// process then (status 1, message on standard error).
void Init();

// The translation function for the first source (a locale such as "fr_FR",
// or a list of language tags) that names a supported language, else English.
// The language's file is read by its first translation.
TranslateFunc Tfunc(const std::vector<std::string>& sources);

// Parses one built-in catalogue file into the process-wide catalogue under
// the locale key of its file name. A file that cannot be read or parsed ends
// the process with status 1 and "Could not load asset '<name>': <error>" or
// "Could not load translations '<name>': <error>" on standard error.
void loadAsset(const std::string& name);

// Reads a catalogue file's bytes (a list of {"id": ..., "translation": ...}
// objects) into `out`, or returns why they do not make one.
platform::error ParseTranslations(std::string_view bytes,
                                  std::map<std::string, std::string, std::less<>>* out);

// Locale key ("zh-hant") -> asset name of every built-in catalogue file.
std::map<std::string, std::string> supportedLocales();

// "_" -> "-", then lower case as Unicode maps it: "zh_Hant" -> "zh-hant".
std::string normalizeLocale(std::string text);

}  // namespace i18n
