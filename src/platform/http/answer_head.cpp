#include "platform/http/answer_head.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/strconv.h"

namespace platform::http {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A line quoted in an error: printable, and not more of it than helps.
std::string Shown(const std::string& line) {
  return Quote(line.size() > 200 ? line.substr(0, 200) + "..." : line);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string TrimBlanks(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t") + 1 - begin);
}

error ParseStatusLine(const std::string& line, Response* response) {
  size_t blank = line.find(' ');
  if (line.rfind("HTTP/", 0) != 0 || blank == std::string::npos) {
    return error::New("malformed HTTP response " + Shown(line));
  }
  if (blank != 8 || !IsDigit(line[5]) || line[6] != '.' || !IsDigit(line[7])) {
    return error::New("malformed HTTP version " + Shown(line.substr(0, blank)) + " in " +
                      Shown(line));
  }
  std::string status = line.substr(blank + 1);
  if (status.size() < 3 || !IsDigit(status[0]) || status[0] == '0' || !IsDigit(status[1]) ||
      !IsDigit(status[2]) || (status.size() > 3 && status[3] != ' ')) {
    return error::New("malformed HTTP status code " + Shown(status.substr(0, status.find(' '))) +
                      " in " + Shown(line));
  }
  response->status = status;
  response->status_code = (status[0] - '0') * 100 + (status[1] - '0') * 10 + (status[2] - '0');
  return nullptr;
}

error ReadFraming(const Header& header, bool* chunked, std::optional<size_t>* length) {
  *chunked = false;
  length->reset();
  auto items = [&header](const char* name) {
    std::vector<std::string> out;
    auto found = header.find(name);
    if (found == header.end()) return out;
    for (const std::string& value : found->second) {
      size_t start = 0;
      for (;;) {
        size_t comma = value.find(',', start);
        std::string item = TrimBlanks(value.substr(start, comma - start));
        if (!item.empty()) out.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    return out;
  };
  std::vector<std::string> codings = items("Transfer-Encoding");
  if (!codings.empty()) {
    if (codings.size() != 1 || Lower(codings[0]) != "chunked") {
      std::string all;
      for (const std::string& coding : codings) all += (all.empty() ? "" : ", ") + coding;
      return error::New("unsupported transfer encoding: " + Shown(all));
    }
    *chunked = true;
    return nullptr;
  }
  std::vector<std::string> lengths = items("Content-Length");
  if (header.count("Content-Length") && lengths.empty()) {
    return error::New("bad Content-Length \"\"");
  }
  for (const std::string& text : lengths) {
    if (text.size() > 18 || !std::all_of(text.begin(), text.end(), IsDigit)) {
      return error::New("bad Content-Length " + Shown(text));
    }
    if (text != lengths[0]) {
      std::string got;
      for (const std::string& each : lengths) got += (got.empty() ? "" : " ") + Quote(each);
      return error::New("http: message cannot contain multiple Content-Length headers; got [" +
                        got + "]");
    }
  }
  if (!lengths.empty()) *length = std::stoull(lengths[0]);
  return nullptr;
}

}  // namespace platform::http
