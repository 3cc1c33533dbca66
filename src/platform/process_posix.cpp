/*
 * Copies the argument vector unchanged into ProcessArgs(), program name included.
 */
#include "platform/process.h"
#include "platform/stdio.h"

namespace platform {

void InitProcess(int argc, char** argv) { ProcessArgs().assign(argv, argv + argc); }

}  // namespace platform
