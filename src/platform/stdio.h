#pragma once

#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace platform {

// The process's standard streams. Everything the system prints goes through
// these so that tests can capture it in-process.
std::ostream& Stdout();
std::ostream& Stderr();
std::istream& Stdin();

// True when the stream currently behind Stdout/Stdin is the real process
// stream (not a test capture).
bool StdoutIsProcessStream();
bool StdinIsProcessStream();

// Ends the process with `code`. It throws ExitRequest, which the program's
// entry catches to flush the streams and return the status; tests catch it
// the same way (see RunCapturing).
struct ExitRequest {
  int code;
};
[[noreturn]] void Exit(int code);

// The process argument list (program name first), as the command framework
// reads it. The entry fills it from argv; the plug-in's Run replaces it.
std::vector<std::string>& ProcessArgs();

// Swaps the standard streams for in-memory ones for the lifetime of the
// object. Not thread-safe: tests use one at a time.
class CapturedStdio {
 public:
  explicit CapturedStdio(std::string input = "");
  ~CapturedStdio();
  CapturedStdio(const CapturedStdio&) = delete;
  CapturedStdio& operator=(const CapturedStdio&) = delete;

  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }

 private:
  std::ostringstream out_;
  std::ostringstream err_;
  std::istringstream in_;
  std::ostream* saved_out_;
  std::ostream* saved_err_;
  std::istream* saved_in_;
};

// Runs `body`, turning an ExitRequest into its status; 0 when the body returns.
template <class F>
int RunUntilExit(F&& body) {
  try {
    body();
  } catch (const ExitRequest& exit) {
    return exit.code;
  }
  return 0;
}

}  // namespace platform
