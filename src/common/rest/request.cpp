/*
 * Collects the parts of an HTTP request through chained setters and turns them into a platform
 * request in Build. The setters only store what they get; URL parsing, encoding and stream reading
 * wait until Build, so their errors surface there. Build resolves the URL, picks one body source,
 * and copies the headers last, because choosing a multipart or form body also sets Content-Type on
 * the builder. Building reads the file and body streams to their end, so their contents are there
 * for one Build only.
 */
#include "common/rest/request.h"

#include <fstream>
#include <sstream>

#include "platform/fmt.h"
#include "platform/http/multipart.h"

namespace rest {
namespace {

using platform::error;
using platform::Result;

// Reads from the stream's current position to its end; an empty stream gives an empty string and
// no error. `what` only names the source in the message.
Result<std::string> ReadAll(std::istream& in, const std::string& what) {
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return {"", platform::Errorf("read %s: stream failed", what)};
  return {out.str(), nullptr};
}

template <class Value>
Result<std::string> JSONBody(const Value& value) {
  auto [text, err] = platform::json::Marshal(value);
  if (err) return {"", platform::Errorf("Invalid JSON request: %v", err)};
  return {text, nullptr};
}

// Closes the file contents that can be closed once the body is made or abandoned.
class CloseFiles {
 public:
  // Holds a reference, so the map must outlive this object and keep its entries until the
  // destructor has run.
  explicit CloseFiles(const std::map<std::string, std::vector<File>>& files) : files_(files) {}
  ~CloseFiles() {
    for (const auto& [field, list] : files_) {
      for (const File& file : list) {
        // Only std::ifstream contents are closed; for other stream types, and for a null Content,
        // the cast gives null and nothing happens.
        if (auto* stream = dynamic_cast<std::ifstream*>(file.Content.get())) stream->close();
      }
    }
  }

 private:
  const std::map<std::string, std::vector<File>>& files_;
};

}  // namespace

Request& Request::Method(std::string m) {
  method = std::move(m);
  return *this;
}

Request& Request::Add(const std::string& name, const std::string& value) {
  header.Add(name, value);
  return *this;
}

Request& Request::Set(const std::string& name, const std::string& value) {
  header.Set(name, value);
  return *this;
}

Request& Request::Query(const std::string& name, const std::string& value) {
  queryParams[name].push_back(value);
  return *this;
}

Request& Request::Field(const std::string& name, const std::string& value) {
  formParams[name].push_back(value);
  return *this;
}

Request& Request::File(const std::string& field, rest::File file) {
  files[field].push_back(std::move(file));
  return *this;
}

Request& Request::Body(rest::Body value) {
  body = std::move(value);
  return *this;
}

Request& Request::Context(platform::http::Context value) {
  ctx = std::move(value);
  return *this;
}

Result<std::string> Request::BuildURL() const {
  // Without added parameters the URL passes through unparsed, so its query keeps its exact
  // spelling and order.
  if (rawUrl.empty() || queryParams.empty()) return {rawUrl, nullptr};
  auto [url, err] = platform::ParseURL(rawUrl);
  if (err) return {"", err};
  // The URL's own values come first; the builder's follow them.
  platform::Values values = platform::ParseQuery(url.raw_query);
  for (const auto& [name, list] : queryParams) {
    // Values are appended, not replaced: "?a=1" with Query("a", "2") gives a both 1 and 2, in that
    // order.
    values[name].insert(values[name].end(), list.begin(), list.end());
  }
  url.raw_query = platform::EncodeValues(values);
  return {url.String(), nullptr};
}

Result<std::string> Request::MultipartBody() {
  // Declared first, so the files are closed on the early error return as well as on success.
  CloseFiles closer(files);
  platform::http::MultipartWriter writer;
  for (const auto& [field, list] : files) {
    for (const rest::File& file : list) {
      platform::http::Header part;
      part.Set("Content-Disposition", platform::Sprintf("form-data; name=\"%s\"; filename=\"%s\"",
                                                        platform::http::EscapeQuotes(field),
                                                        platform::http::EscapeQuotes(file.Name)));
      part.Set("Content-Type", file.Type.empty() ? "application/octet-stream" : file.Type);
      writer.CreatePart(part);
      // A file without content still gets its part, with headers and an empty body.
      if (!file.Content) continue;
      auto [content, err] = ReadAll(*file.Content, file.Name);
      if (err) return {"", err};
      writer.Write(content);
    }
  }
  for (const auto& [name, values] : formParams) {
    for (const std::string& value : values) writer.WriteField(name, value);
  }
  // The type carries the boundary the writer used, so it must replace any Content-Type set by the
  // caller; otherwise the server could not split the parts.
  header.Set("Content-Type", writer.FormDataContentType());
  return {writer.Close(), nullptr};
}

// Visits the alternative held in `body`. An unset body and a null stream both give an empty
// string, while records and documents are marshalled to JSON.
Result<std::string> Request::CustomBody() const {
  struct Visitor {
    Result<std::string> operator()(std::monostate) const { return {"", nullptr}; }
    Result<std::string> operator()(const std::string& bytes) const { return {bytes, nullptr}; }
    Result<std::string> operator()(const std::shared_ptr<std::istream>& stream) const {
      if (!stream) return {"", nullptr};
      return ReadAll(*stream, "body");
    }
    Result<std::string> operator()(const platform::json::Record& value) const {
      return JSONBody(value);
    }
    Result<std::string> operator()(const platform::json::Document& value) const {
      return JSONBody(value);
    }
  };
  return std::visit(Visitor(), body);
}

Result<platform::http::Request> Request::Build() {
  auto [url, err] = BuildURL();
  if (err) return {platform::http::Request(), err};

  Result<std::string> content;
  // Files win over form fields, and both win over `body`, which is ignored when either is present.
  // With files, the form fields travel as parts of the same multipart body.
  if (!files.empty()) {
    content = MultipartBody();
  } else if (formParams.empty()) {
    content = CustomBody();
  } else {
    header.Set("Content-Type", "application/x-www-form-urlencoded");
    content = {platform::EncodeValues(formParams), nullptr};
  }
  if (content.second) return {platform::http::Request(), content.second};

  auto [request, request_err] = platform::http::NewRequest(method, url, content.first);
  if (request_err) return {platform::http::Request(), request_err};
  // Runs after the body is made, so that a Content-Type set there is included. Add keeps each
  // value of a repeated name.
  for (const auto& [name, values] : header) {
    for (const std::string& value : values) request.header.Add(name, value);
  }
  request.ctx = ctx;
  return {request, nullptr};
}

}  // namespace rest
