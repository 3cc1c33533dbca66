#include <windows.h>

#include <atomic>
#include <iostream>
#include <streambuf>

#include "meridex/terminal/ansi_console.h"
#include "meridex/terminal/console.h"
#include "platform/stdio.h"
#include "platform/text_windows.h"

namespace terminal {
namespace {

bool isConsole(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// The console itself: attribute changes and text written as UTF-16, so any
// character shows whatever the console's code page.
class RealConsole : public ConsoleSink {
 public:
  explicit RealConsole(HANDLE handle) : handle_(handle) {}
  void SetAttributes(std::uint16_t attributes) override {
    SetConsoleTextAttribute(handle_, attributes);
  }
  void WriteText(std::string_view text) override {
    // A character cut at the end of a write waits for its other bytes.
    std::string bytes = partial_ + std::string(text);
    size_t keep = incompleteTail(bytes);
    partial_ = bytes.substr(bytes.size() - keep);
    bytes.resize(bytes.size() - keep);
    std::wstring wide = platform::windows::Widen(bytes);
    const wchar_t* p = wide.data();
    size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      DWORD chunk = static_cast<DWORD>(left < 8192 ? left : 8192);
      if (!WriteConsoleW(handle_, p, chunk, &written, nullptr) || written == 0) return;
      p += written;
      left -= written;
    }
  }

 private:
  // Bytes at the end of `s` that start a UTF-8 sequence not yet complete.
  static size_t incompleteTail(const std::string& s) {
    size_t n = s.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
      unsigned char c = static_cast<unsigned char>(s[n - back]);
      if ((c & 0xC0) == 0x80) continue;
      size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      return need > back ? back : 0;
    }
    return 0;
  }

  HANDLE handle_;
  std::string partial_;
};

// A stream buffer over a console: bytes through the colour adapter.
class ConsoleBuffer : public std::streambuf {
 public:
  ConsoleBuffer(HANDLE handle, std::uint16_t original)
      : console_(handle), writer_(console_, original) {}
  ~ConsoleBuffer() override { Restore(); }
  void Restore() {
    sync();
    writer_.Restore();
  }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      char ch = traits_type::to_char_type(c);
      writer_.Write(std::string_view(&ch, 1));
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    writer_.Write(std::string_view(s, static_cast<size_t>(n)));
    return n;
  }
  int sync() override { return 0; }

 private:
  RealConsole console_;
  AnsiConsoleWriter writer_;
};

ConsoleBuffer* g_stdout_console = nullptr;
ConsoleBuffer* g_stderr_console = nullptr;

BOOL WINAPI restoreOnBreak(DWORD) {
  if (g_stdout_console) g_stdout_console->Restore();
  if (g_stderr_console) g_stderr_console->Restore();
  return FALSE;  // the default handler still ends the process
}

ConsoleBuffer* attach(DWORD which, std::ostream& stream) {
  HANDLE handle = GetStdHandle(which);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!isConsole(handle) || !GetConsoleScreenBufferInfo(handle, &info)) return nullptr;
  stream.flush();
  // Lives until the process ends (the streams use it to the last byte); the
  // exit hook in InitConsole gives the colours back.
  auto* buffer = new ConsoleBuffer(handle, info.wAttributes);
  stream.rdbuf(buffer);
  return buffer;
}

std::atomic<bool> g_interrupted{false};
HANDLE g_password_input = nullptr;
DWORD g_password_saved_mode = 0;

BOOL WINAPI onPasswordBreak(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
  // Echo comes back before anything else can happen to the console.
  SetConsoleMode(g_password_input, g_password_saved_mode);
  g_interrupted = true;
  return TRUE;
}

}  // namespace

void InitConsole() {
  static bool done = false;
  if (done) return;
  done = true;
  // Typed answers arrive as UTF-8; the console's code page is shared with
  // the shell, so it is given back at exit.
  static const UINT saved_input_cp = GetConsoleCP();
  if (saved_input_cp != 0) SetConsoleCP(CP_UTF8);
  g_stdout_console = attach(STD_OUTPUT_HANDLE, std::cout);
  g_stderr_console = attach(STD_ERROR_HANDLE, std::cerr);
  if (g_stdout_console || g_stderr_console) SetConsoleCtrlHandler(restoreOnBreak, TRUE);
  static struct AtExit {
    ~AtExit() {
      if (g_stdout_console) g_stdout_console->Restore();
      if (g_stderr_console) g_stderr_console->Restore();
      if (saved_input_cp != 0) SetConsoleCP(saved_input_cp);
    }
  } at_exit;
}

bool StdoutIsTerminal() { return isConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

bool IsTerminalInput(const std::istream& in) {
  return &in == &std::cin && isConsole(GetStdHandle(STD_INPUT_HANDLE));
}

std::ostream& ConsoleStdout() {
  InitConsole();
  return platform::Stdout();
}

platform::Result<std::string> ReadPassword(std::istream&) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (!GetConsoleMode(input, &saved)) {
    return {"", platform::error::New("GetConsoleMode: error " + std::to_string(GetLastError()))};
  }
  g_password_input = input;
  g_password_saved_mode = saved;
  g_interrupted = false;
  SetConsoleCtrlHandler(onPasswordBreak, TRUE);
  DWORD quiet = (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                ENABLE_PROCESSED_INPUT;
  if (!SetConsoleMode(input, quiet)) {
    SetConsoleCtrlHandler(onPasswordBreak, FALSE);
    return {"", platform::error::New("SetConsoleMode: error " + std::to_string(GetLastError()))};
  }

  std::wstring line;
  platform::error err;
  bool ended = false;
  while (!ended) {
    wchar_t buffer[256];
    DWORD n = 0;
    if (!ReadConsoleW(input, buffer, 256, &n, nullptr)) {
      if (!g_interrupted) err = platform::error::New("read: error " + std::to_string(GetLastError()));
      break;
    }
    if (n == 0 && GetLastError() == ERROR_OPERATION_ABORTED) {
      // Ctrl-C: the handler runs on a thread of its own; give it a moment.
      for (int i = 0; i < 50 && !g_interrupted; ++i) Sleep(10);
    }
    if (g_interrupted) break;
    if (n == 0) {
      if (line.empty()) err = platform::error::New("EOF");
      break;
    }
    for (DWORD i = 0; i < n; ++i) {
      if (buffer[i] == L'\n') {
        ended = true;
        break;
      }
      if (buffer[i] != L'\r') line += buffer[i];
    }
  }
  SetConsoleMode(input, saved);
  SetConsoleCtrlHandler(onPasswordBreak, FALSE);
  if (g_interrupted) platform::Exit(2);
  if (err) return {"", err};
  return {platform::windows::Narrow(line), nullptr};
}

}  // namespace terminal
