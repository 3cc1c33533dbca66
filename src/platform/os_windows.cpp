#include <windows.h>

#include "platform/os.h"
#include "platform/text_windows.h"

// The process environment in UTF-8, read from and written to the wide
// environment block, so non-ASCII values survive whatever the code page.
namespace platform {

using windows::Narrow;
using windows::Widen;

bool LookupEnv(const std::string& name, std::string* value) {
  std::wstring wide_name = Widen(name);
  std::wstring buffer(256, L'\0');
  while (true) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                      static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      if (value) value->clear();
      return true;
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      if (value) *value = Narrow(buffer);
      return true;
    }
    buffer.resize(n);
  }
}

std::string Getenv(const std::string& name) {
  std::string value;
  LookupEnv(name, &value);
  return value;
}

void Setenv(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(Widen(name).c_str(), Widen(value).c_str());
}

void Unsetenv(const std::string& name) { SetEnvironmentVariableW(Widen(name).c_str(), nullptr); }

}  // namespace platform
