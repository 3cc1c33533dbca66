// Test helper: holds a file open the way another program would (a scanner,
// an editor, another run), so that the tests can show what a write or a
// read does meanwhile.
//
//   vx_hold_file PATH SHARE MILLISECONDS
//
// SHARE lists what the holder lets others do: r (read), w (write), d
// (delete or rename), or "-" for nothing. Prints "held" once the file is
// open, keeps it open for MILLISECONDS, then closes it and exits 0; exits 1
// when the file cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: vx_hold_file PATH SHARE MILLISECONDS\n", stderr);
    return 2;
  }
  DWORD share = 0;
  for (const wchar_t* c = argv[2]; *c; ++c) {
    if (*c == L'r') share |= FILE_SHARE_READ;
    if (*c == L'w') share |= FILE_SHARE_WRITE;
    if (*c == L'd') share |= FILE_SHARE_DELETE;
  }
  const DWORD hold = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
  HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "vx_hold_file: cannot open the file: error %lu\n", ::GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  ::Sleep(hold);
  ::CloseHandle(file);
  return 0;
}
