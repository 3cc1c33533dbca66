/*
 * Holds the current standard streams as three replaceable pointers, which the accessors
 * dereference on every call, so a capture takes effect at once for code that asks for the stream
 * again.
 */
#include "platform/stdio.h"

#include <iostream>

namespace platform {
namespace {

std::ostream* g_out = &std::cout;
std::ostream* g_err = &std::cerr;
std::istream* g_in = &std::cin;

}  // namespace

std::ostream& Stdout() { return *g_out; }
std::ostream& Stderr() { return *g_err; }
std::istream& Stdin() { return *g_in; }
bool StdoutIsProcessStream() { return g_out == &std::cout; }
bool StdinIsProcessStream() { return g_in == &std::cin; }

void Exit(int code) { throw ExitRequest{code}; }

std::vector<std::string>& ProcessArgs() {
  static std::vector<std::string> args;
  return args;
}

// Saves whatever is current, possibly another capture, so nested captures must end in reverse
// order.
CapturedStdio::CapturedStdio(std::string input)
    : in_(std::move(input)), saved_out_(g_out), saved_err_(g_err), saved_in_(g_in) {
  g_out = &out_;
  g_err = &err_;
  g_in = &in_;
}

CapturedStdio::~CapturedStdio() {
  g_out = saved_out_;
  g_err = saved_err_;
  g_in = saved_in_;
}

}  // namespace platform
