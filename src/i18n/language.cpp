#include "i18n/language.h"

#include <algorithm>
#include <set>

#include "i18n/i18n.h"
#include "platform/trim.h"

namespace i18n {
namespace {

// The languages the translation library has plural rules for.
const std::set<std::string, std::less<>>& PluralRuleCodes() {
  // The comparator std::less<> lets the set be searched with a string_view without making a string
  // for each lookup.
  static const std::set<std::string, std::less<>> codes = {
      "af",  "ak",  "am",  "ar",  "ars", "as",  "asa", "ast", "az",  "be",  "bem",  "bez", "bg",
      "bh",  "bm",  "bn",  "bo",  "br",  "brx", "bs",  "ca",  "ce",  "cgg", "chr",  "ckb", "cs",
      "cy",  "da",  "de",  "dsb", "dv",  "dz",  "ee",  "el",  "en",  "eo",  "es",   "et",  "eu",
      "fa",  "ff",  "fi",  "fil", "fo",  "fr",  "fur", "fy",  "ga",  "gd",  "gl",   "gsw", "gu",
      "guw", "gv",  "ha",  "haw", "he",  "hi",  "hr",  "hsb", "hu",  "hy",  "id",   "ig",  "ii",
      "in",  "is",  "it",  "iu",  "iw",  "ja",  "jbo", "jgo", "ji",  "jmc", "jv",   "jw",  "ka",
      "kab", "kaj", "kcg", "kde", "kea", "kk",  "kkj", "kl",  "km",  "kn",  "ko",   "ks",  "ksb",
      "ksh", "ku",  "kw",  "ky",  "lag", "lb",  "lg",  "lkt", "ln",  "lo",  "lt",   "lv",  "mas",
      "mg",  "mgo", "mk",  "ml",  "mn",  "mo",  "mr",  "ms",  "mt",  "my",  "nah",  "naq", "nb",
      "nd",  "ne",  "nl",  "nn",  "nnh", "no",  "nqo", "nr",  "nso", "ny",  "nyn",  "om",  "or",
      "os",  "pa",  "pap", "pl",  "prg", "ps",  "pt",  "rm",  "ro",  "rof", "root", "ru",  "rwk",
      "sah", "saq", "sdh", "se",  "seh", "ses", "sg",  "sh",  "shi", "si",  "sk",   "sl",  "sma",
      "smi", "smj", "smn", "sms", "sn",  "so",  "sq",  "sr",  "ss",  "ssy", "st",   "sv",  "sw",
      "syr", "ta",  "te",  "teo", "th",  "ti",  "tig", "tk",  "tl",  "tn",  "to",   "tr",  "ts",
      "tzm", "ug",  "uk",  "ur",  "uz",  "ve",  "vi",  "vo",  "vun", "wa",  "wae",  "wo",  "xh",
      "xog", "yi",  "yo",  "yue", "zh",  "zu",
  };
  return codes;
}

}  // namespace

bool HasPluralRules(std::string_view tag) {
  std::string normal = normalizeLocale(std::string(tag));
  // The view points into the string above, which has to live as long as the loop.
  std::string_view rest = normal;
  while (true) {
    if (PluralRuleCodes().contains(rest)) return true;
    // Parts are cut off from the right: "zh-hant-tw" is tried whole, then as "zh-hant", then as
    // "zh", which is in the set. "-fr" shrinks to an empty text and fails.
    size_t hyphen = rest.rfind('-');
    if (hyphen == std::string_view::npos) return false;
    rest = rest.substr(0, hyphen);
  }
}

std::vector<std::string> ParseLanguageTags(std::string_view source) {
  std::vector<std::string> segments;
  if (source.find_first_of(",;.") == std::string_view::npos) {
    segments.emplace_back(source);
  } else {
    size_t start = 0;
    while (true) {
      size_t end = source.find_first_of(",;.", start);
      // Trimmed of Unicode white space: a no-break space too.
      segments.push_back(platform::TrimSpace(source.substr(start, end - start)));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  std::vector<std::string> tags;
  for (const std::string& segment : segments) {
    if (!HasPluralRules(segment)) continue;
    std::string tag = normalizeLocale(segment);
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
  }
  return tags;
}

}  // namespace i18n
