#pragma once

namespace platform {

// Prepares the process for the program: the argument list in UTF-8 (on
// Windows from the wide command line, whatever the code page) into
// ProcessArgs(), and standard streams that pass bytes unchanged.
void InitProcess(int argc, char** argv);

}  // namespace platform
