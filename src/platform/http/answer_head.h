#pragma once

// The rules an answer's head is held to, by both transports: its status
// line and how its body is framed.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/http/http.h"

namespace platform::http {

// "HTTP/1.1 200 OK": the version, then a three-digit code of 100 or more,
// then the reason (which may be empty or missing). Fills status and
// status_code; errors quote the line ("malformed HTTP status code "20" in
// "HTTP/1.1 20 OK"").
// `s` without the blanks and tabs around it (the white space of HTTP
// header values and chunk lines).
std::string TrimBlanks(const std::string& s);

error ParseStatusLine(const std::string& line, Response* response);

// How the body is framed: chunked (the only transfer coding taken; then
// any length is ignored), else one Content-Length (repeated only with the
// same value), else up to the end of the stream. Other codings, differing
// or malformed lengths are errors.
error ReadFraming(const Header& header, bool* chunked, std::optional<size_t>* length);

}  // namespace platform::http
