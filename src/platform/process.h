#pragma once

namespace platform {

// Prepares the process for the program: the argument list in UTF-8 (on
// Windows from the wide command line, whatever the code page) into
// ProcessArgs(), and standard streams that pass bytes unchanged. A write to
// a pipe whose reader is gone fails as an error instead of raising SIGPIPE.
void InitProcess(int argc, char** argv);

// Ends the process with `status` once the standard streams are flushed.
// On POSIX nothing else runs: memory, descriptors and locks are the
// system's to release, and releasing them one by one would only hold up
// the end. Elsewhere the process ends the usual way.
[[noreturn]] void EndProcess(int status);

}  // namespace platform
