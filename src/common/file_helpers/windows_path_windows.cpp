#include "common/file_helpers/windows_path.h"
#include "platform/text_windows.h"

namespace file_helpers {
namespace {

// CreateDirectory's limit: MAX_PATH less room for an 8.3 file name.
constexpr std::size_t kClassicLimit = 248;

bool isSlash(char c) { return c == '/' || c == '\\'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool startsWithFold(std::string_view path, std::string_view prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = path[i], b = prefix[i];
    if (isSlash(b)) {
      if (!isSlash(a)) return false;
    } else if ((a | 0x20) != (b | 0x20)) {
      return false;
    }
  }
  return true;
}

// The end of the element that starts at `from` and of the one after it:
// the server and share of a share name.
std::size_t afterTwoElements(std::string_view path, std::size_t from) {
  int seen = 0;
  for (std::size_t i = from; i < path.size(); ++i) {
    if (isSlash(path[i]) && ++seen == 2) return i;
  }
  return path.size();
}

}  // namespace

std::size_t VolumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) return 2;
  if (path.size() < 2 || !isSlash(path[0])) return 0;
  if (startsWithFold(path, "\\\\?\\UNC\\") || startsWithFold(path, "\\\\.\\UNC\\")) {
    return afterTwoElements(path, 8);
  }
  if (startsWithFold(path, "\\\\?\\") || startsWithFold(path, "\\\\.\\") ||
      startsWithFold(path, "\\??\\")) {
    std::size_t i = 4;
    while (i < path.size() && !isSlash(path[i])) ++i;
    return i;
  }
  if (path.size() == 3 && (startsWithFold(path, "\\\\?") || startsWithFold(path, "\\\\."))) {
    return 3;
  }
  if (isSlash(path[1])) return afterTwoElements(path, 2);
  return 0;
}

std::wstring WidePath(std::string_view path) {
  std::wstring wide = platform::windows::Widen(path);
  if (path.size() < kClassicLimit) return wide;
  const bool drive = path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && isSlash(path[2]);
  const bool share =
      path.size() >= 3 && isSlash(path[0]) && isSlash(path[1]) && path[2] != '?' && path[2] != '.';
  if (!drive && !share) return wide;
  // The long form is taken literally: only a path without ".", ".." or
  // empty elements may be given it.
  std::wstring out = share ? L"\\\\?\\UNC" + wide.substr(1) : L"\\\\?\\" + wide;
  for (wchar_t& c : out) {
    if (c == L'/') c = L'\\';
  }
  std::size_t start = 4;
  while (start <= out.size()) {
    std::size_t end = out.find(L'\\', start);
    if (end == std::wstring::npos) end = out.size();
    std::wstring_view element(out.data() + start, end - start);
    if (element == L"." || element == L".." || (element.empty() && end < out.size())) return wide;
    start = end + 1;
  }
  return out;
}

}  // namespace file_helpers
