#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"
#include "platform/stdio.h"
#include "platform/text_windows.h"

namespace platform {

void InitProcess(int argc, char** argv) {
  std::vector<std::string>& args = ProcessArgs();
  args.clear();
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide) {
    for (int i = 0; i < count; ++i) args.push_back(windows::Narrow(wide[i]));
    LocalFree(wide);
  } else {
    args.assign(argv, argv + argc);
  }
  // Output is the same bytes as on other systems: no CR added before LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
}

// The console's colours and modes are restored by the usual exit.
void EndProcess(int status) { std::exit(status); }

}  // namespace platform
