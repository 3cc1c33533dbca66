#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/process.h"
#include "platform/stdio.h"

namespace platform {

void InitProcess(int argc, char** argv) {
  // The few short-lived tasks share the main allocator arena: an arena of
  // their own would be set up (and grown page by page) for a handful of
  // allocations each.
  mallopt(M_ARENA_MAX, 1);
  // A reader that went away (`| head`) makes the write fail with EPIPE,
  // which the end of the run reports with exit status 1, instead of a
  // signal ending the process unexplained.
  ::signal(SIGPIPE, SIG_IGN);
  ProcessArgs().assign(argv, argv + argc);
}

void EndProcess(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace platform
