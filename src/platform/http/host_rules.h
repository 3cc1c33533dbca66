#pragma once

// Rules both transports apply before anything is sent: which request
// headers may go out, and which hosts never use a proxy.

#include <string>

#include "platform/http/http.h"

namespace platform::http {

// Refuses a header that would not reach the server as one header line: a
// name that is not a token, or a value with a control byte (CR and LF would
// start a header of their own). The value stays out of the text: it may be a
// secret.
error CheckHeader(const Header& header);

// Whether `hostname` (without brackets) is a loopback host: "localhost",
// 127.0.0.0/8 or ::1 (also written as an IPv4-mapped address). A name that
// merely starts with "127." is a name like any other.
bool IsLoopback(const std::string& hostname);

}  // namespace platform::http
