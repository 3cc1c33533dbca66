// Forced into the Windows builds of the unit tests: the few POSIX calls the
// tests use for scaffolding (temporary directories, "am I root"), mapped to
// their Windows equivalents so the test files stay the same on both systems.
#pragma once
#ifdef __cplusplus
#include <direct.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>

inline char* mkdtemp(char* tmpl) {
  size_t n = strlen(tmpl) + 1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char* x = tmpl + n - 7;
    for (int i = 0; i < 6; ++i) x[i] = 'X';
    if (_mktemp_s(tmpl, n) != 0) return nullptr;
    if (_mkdir(tmpl) == 0) return tmpl;
  }
  return nullptr;
}
// No test runs as a POSIX root on Windows: privilege-dropping paths are off.
inline int geteuid() { return 1; }
inline int setuid(int) { return -1; }
inline int setgid(int) { return -1; }
#endif
