#pragma once

#include <exception>
#include <mutex>
#include <utility>

namespace platform {

// Runs `body` exactly once per `flag`, as std::call_once does. The body runs
// inside the C library's pthread_once, and an exception unwinding through
// that frame aborts a process whose C++ runtime is linked statically; so
// whatever the body throws is caught inside and thrown again here, outside
// the C frame. Unlike std::call_once, a body that throws still counts as run.
template <class F>
void CallOnce(std::once_flag& flag, F&& body) {
  std::exception_ptr thrown;
  std::call_once(flag, [&]() noexcept {
    try {
      std::forward<F>(body)();
    } catch (...) {
      thrown = std::current_exception();
    }
  });
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace platform
