#pragma once

#include <istream>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/http/http.h"
#include "platform/json.h"
#include "platform/url.h"

namespace rest {

// A file of a multipart body: the file name sent in the part header, its
// content, and the part's media type (empty: application/octet-stream).
struct File {
  std::string Name;
  std::shared_ptr<std::istream> Content;
  std::string Type;
};

// A custom body: none, bytes or text sent as they are, a stream read whole,
// or a value serialised as JSON.
using Body = std::variant<std::monostate, std::string, std::shared_ptr<std::istream>,
                          platform::json::Record, platform::json::Document>;

// Collects what one HTTP request needs; each builder operation changes the
// request and returns it, so calls chain. Build makes the HTTP request.
class Request {
 public:
  Request(std::string method, std::string rawUrl)
      : method(std::move(method)), rawUrl(std::move(rawUrl)) {}

  Request& Method(std::string m);
  // Header values; the name is put into canonical form.
  Request& Add(const std::string& name, const std::string& value);
  Request& Set(const std::string& name, const std::string& value);
  Request& Query(const std::string& name, const std::string& value);
  Request& Field(const std::string& name, const std::string& value);
  Request& File(const std::string& field, rest::File file);
  Request& Body(rest::Body value);
  // The context that can cancel the exchange (the background one when unset).
  Request& Context(platform::http::Context value);

  // The HTTP request: the builder's query values appended to those of the
  // URL, a multipart, form or custom body, and the headers. Fails with the
  // URL parser's error, "Invalid JSON request: ...", a stream's read error
  // or the platform's invalid-method error.
  platform::Result<platform::http::Request> Build();

  std::string method;
  std::string rawUrl;
  platform::http::Header header;
  platform::Values queryParams;
  platform::Values formParams;
  std::map<std::string, std::vector<rest::File>> files;
  rest::Body body;
  platform::http::Context ctx;

 private:
  platform::Result<std::string> BuildURL() const;
  platform::Result<std::string> MultipartBody();
  platform::Result<std::string> CustomBody() const;
};

}  // namespace rest
