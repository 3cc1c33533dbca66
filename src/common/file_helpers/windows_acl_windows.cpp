#include "common/file_helpers/windows_acl.h"

// clang-format off: <sddl.h> needs <windows.h> (from the header) first.
#include <sddl.h>
// clang-format on

#include <string>

namespace file_helpers {
namespace {

// The running user's SID in string form; empty when it cannot be read.
std::wstring userSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  std::wstring sid;
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
    wchar_t* text = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
      sid = text;
      ::LocalFree(text);
    }
  }
  ::CloseHandle(token);
  return sid;
}

}  // namespace

PrivateAccess::PrivateAccess(bool directory) {
  static const std::wstring user = userSid();
  if (user.empty()) return;
  // P: protected, nothing inherited; FA: full access; OICI: passed on to
  // files and folders made inside.
  const std::wstring flags = directory ? L"OICI" : L"";
  const std::wstring sddl = L"D:P(A;" + flags + L";FA;;;" + user + L")(A;" + flags +
                            L";FA;;;SY)(A;" + flags + L";FA;;;BA)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                             &descriptor, nullptr)) {
    attributes_.lpSecurityDescriptor = descriptor;
  }
}

PrivateAccess::~PrivateAccess() {
  if (attributes_.lpSecurityDescriptor) ::LocalFree(attributes_.lpSecurityDescriptor);
}

}  // namespace file_helpers
