#include "i18n/i18n.h"

#include <algorithm>

#include "i18n/language.h"
#include "platform/json.h"
#include "platform/stdio.h"
#include "platform/unicode.h"
#include "resources/resources.h"

namespace i18n {
namespace {

constexpr std::string_view kEnglishLocale = "en-us";

// Locale key -> (message id -> translation). It only grows, by a language's
// catalogue on that language's first translation.
using Catalogue = std::map<std::string, std::map<std::string, std::string, std::less<>>>;

// The map is built at the first call, so using it does not depend on the order in which static
// objects are initialised.
Catalogue& TheCatalogue() {
  static Catalogue catalogue;
  return catalogue;
}

// "i18n/resources/zh_Hant.all.json" -> "zh-hant".
std::string LocaleKeyOf(std::string_view asset_name) {
  size_t slash = asset_name.rfind('/');
  if (slash != std::string_view::npos) asset_name.remove_prefix(slash + 1);
  constexpr std::string_view kSuffix = ".all.json";
  if (asset_name.ends_with(kSuffix)) asset_name.remove_suffix(kSuffix.size());
  return normalizeLocale(std::string(asset_name));
}

[[noreturn]] void Fail(const std::string& message) {
  platform::Stderr() << message << "\n";
  platform::Exit(1);
}

// The tag's leading parts at each hyphen, longest first.
std::vector<std::string> Candidates(const std::string& tag) {
  std::vector<std::string> parts;
  for (size_t pos = tag.find('-'); pos != std::string::npos; pos = tag.find('-', pos + 1)) {
    parts.push_back(tag.substr(0, pos));
  }
  parts.push_back(tag);
  // A prefix sorts before any longer text that begins with it, so sorting and then reversing puts
  // the longest first: "zh-hant-tw" gives zh-hant-tw, zh-hant, zh.
  std::sort(parts.begin(), parts.end());
  std::reverse(parts.begin(), parts.end());
  return parts;
}

// Chinese regions name the script their users read.
std::string ScriptTag(const std::string& tag) {
  // Without this step "zh-tw" would fall back to the candidate "zh", which matches zh-hans first
  // in key order. Tags that already name a script, such as "zh-hant-tw", pass unchanged.
  if (tag == "zh-cn" || tag == "zh-sg") return "zh-hans";
  if (tag == "zh-hk" || tag == "zh-tw") return "zh-hant";
  return tag;
}

}  // namespace

platform::error ParseTranslations(std::string_view bytes,
                                  std::map<std::string, std::string, std::less<>>* out) {
  auto [doc, err] = platform::json::Parse(bytes);
  if (err) return err;
  auto bad_shape = platform::error::New(
      "a translation file must be a list of objects with the string members \"id\" and "
      "\"translation\"");
  if (!doc.is_array()) return bad_shape;
  // Entries are stored as they are read, so a bad one leaves the earlier ones in the output map. A
  // repeated id keeps its last translation.
  for (const auto& entry : doc) {
    if (!entry.is_object()) return bad_shape;
    auto id = entry.find("id");
    auto translation = entry.find("translation");
    if (id == entry.end() || !id->is_string() || translation == entry.end() ||
        !translation->is_string()) {
      return bad_shape;
    }
    (*out)[id->get<std::string>()] = translation->get<std::string>();
  }
  return nullptr;
}

TranslateFunc T;

std::string TranslateFunc::operator()(std::string_view id, const TranslationArgs& args) const {
  const Catalogue& catalogue = TheCatalogue();
  auto language = catalogue.find(locale_);
  if (language == catalogue.end()) {
    // A catalogue is read on its first translation: most runs translate
    // nothing, and reading one means decompressing and parsing it.
    std::map<std::string, std::string> supported = supportedLocales();
    auto asset = supported.find(locale_);
    // This is also the way out for a function without a language. The id is returned before
    // placeholders are filled, as it is for an unknown id below.
    if (asset == supported.end()) return std::string(id);
    loadAsset(asset->second);
    // The reference names the same map that loadAsset has just changed, so a second search finds
    // the new entry.
    language = catalogue.find(locale_);
  }
  auto entry = language->second.find(id);
  if (entry == language->second.end()) return std::string(id);
  std::string text = FillPlaceholders(entry->second, args);
  return text.empty() ? std::string(id) : text;
}

void Init() { T = Tfunc({"en_US"}); }

TranslateFunc Tfunc(const std::vector<std::string>& sources) {
  TranslateFunc english{std::string(kEnglishLocale)};
  // Listed only for a source that needs the list: most runs choose English.
  std::map<std::string, std::string> supported;
  for (const std::string& source : sources) {
    if (source.empty()) continue;
    if (source == "en_US") return english;
    if (supported.empty()) supported = supportedLocales();
    for (const std::string& tag : ParseLanguageTags(source)) {
      for (const std::string& candidate : Candidates(ScriptTag(tag))) {
        for (const auto& entry : supported) {
          if (!entry.first.starts_with(candidate)) continue;
          return TranslateFunc(entry.first);
        }
      }
    }
  }
  return english;
}

void loadAsset(const std::string& name) {
  auto [bytes, err] = resources::Asset(name);
  // Fail does not return, so the bytes are used below only when the asset was read.
  if (err) Fail("Could not load asset '" + name + "': " + err.Error());
  std::map<std::string, std::string, std::less<>> translations;
  if (auto parse_err = ParseTranslations(bytes, &translations)) {
    Fail("Could not load translations '" + name + "': " + parse_err.Error());
  }
  // Indexing creates the language's entry even for a file without translations; the caller relies
  // on that when it uses the result of its second search unchecked.
  auto& language = TheCatalogue()[LocaleKeyOf(name)];
  for (auto& [id, text] : translations) language[id] = std::move(text);
}

std::map<std::string, std::string> supportedLocales() {
  std::map<std::string, std::string> locales;
  for (const std::string& name : resources::AssetNames()) locales[LocaleKeyOf(name)] = name;
  return locales;
}

std::string normalizeLocale(std::string text) {
  for (char& c : text) {
    if (c == '_') c = '-';
  }
  return platform::unicode::ToLower(text);
}

}  // namespace i18n
