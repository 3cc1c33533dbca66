/*
 * Hides secrets by expanding each one into the forms it may appear in, then scanning the text once
 * against that list. The scan moves forward over the input alone, so text it has inserted is not
 * searched again.
 */
#include "platform/redact.h"

#include <algorithm>
#include <cctype>

#include "platform/base64.h"
#include "platform/url.h"

namespace platform {

const char kRedacted[] = "***Value redacted***";

namespace {

// A secret in each form it travels in. Base64 is unpadded, so it is found
// anywhere, and only for secrets long enough that their base64 is no common
// text.
std::vector<std::string> encodings(const std::string& secret) {
  std::vector<std::string> out = {secret};
  auto add = [&out](std::string form) {
    if (std::find(out.begin(), out.end(), form) == out.end()) out.push_back(std::move(form));
  };
  for (std::string form : {QueryEscape(secret), PathEscape(secret)}) {
    add(form);
    // Only the two digits behind each '%' are lowered, as the secret's own letters must keep their
    // case: A%2FB becomes A%2fB.
    for (size_t i = form.find('%'); i != std::string::npos; i = form.find('%', i + 1)) {
      for (size_t j = i + 1; j < i + 3 && j < form.size(); ++j) {
        form[j] = static_cast<char>(std::tolower(static_cast<unsigned char>(form[j])));
      }
    }
    add(form);
  }
  // An 8-byte secret encodes to 12 characters ending in one '=', so 11 are searched for.
  if (secret.size() >= 8) {
    std::string base64 = base64::StdEncode(secret);
    while (!base64.empty() && base64.back() == '=') base64.pop_back();
    add(base64);
  }
  return out;
}

}  // namespace

std::string Redact(std::string_view text, const std::vector<std::string>& secrets) {
  std::vector<std::string> list;
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (std::string& form : encodings(secret)) list.push_back(std::move(form));
  }
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const std::string* match = nullptr;
    for (const std::string& entry : list) {
      // Near the end of the text, compare sees a remainder shorter than the entry, which cannot be
      // equal, so no length check is needed.
      if (!entry.empty() && text.compare(pos, entry.size(), entry) == 0) {
        match = &entry;
        break;
      }
    }
    if (match) {
      out += kRedacted;
      pos += match->size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

}  // namespace platform
