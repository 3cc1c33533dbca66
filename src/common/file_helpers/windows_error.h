#pragma once

// Failed Windows file calls as the common PathError (Windows builds only).
#include <chrono>
#include <functional>
#include <string>

#include "platform/error.h"

namespace file_helpers {

// "<op> <path>: <reason>" for the Windows error `code` (GetLastError): the
// errno that callers test (a denied access, an absent file) and, for the
// causes POSIX systems share, the words the POSIX build prints, so that the
// same cause reads the same on both; Windows' own words for the rest. A
// file another process holds open (a sharing or lock violation) counts as
// a denied access: it must never be taken for an unreadable file.
platform::error WindowsPathError(std::string op, std::string path, unsigned long code);

// The errno that WindowsPathError gives `code`.
int ErrnoOfWindowsError(unsigned long code);

// How long a call that meets a file held open by another process is tried
// again: scanners, indexers and other runs of this program hold files for
// moments, as Windows' own tools expect.
constexpr std::chrono::milliseconds kBusyRetryTime{2000};

// Whether `code` says that another process holds the file (a sharing or
// lock violation, or a file whose removal is pending).
bool IsBusyError(unsigned long code);

// Calls `attempt` (0 or a Windows error) until it succeeds, fails with a
// code that `again` does not accept, or kBusyRetryTime has passed, with
// short growing pauses between calls; returns the last code.
unsigned long RetryWhileBusy(const std::function<unsigned long()>& attempt,
                             const std::function<bool(unsigned long)>& again = IsBusyError);

}  // namespace file_helpers
