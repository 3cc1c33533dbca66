#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "meridex/terminal/console.h"
#include "platform/stdio.h"

namespace terminal {
namespace {

platform::error Errno(const char* op) {
  return platform::error::New(std::string(op) + ": " + std::strerror(errno));
}

// Write end of the pipe that turns a signal into readable input for the
// password loop, so the terminal is restored on the reading thread and the
// process ends through the program's normal exit path.
volatile sig_atomic_t g_signal_pipe = -1;

void onSignal(int) {
  char byte = 1;
  ssize_t ignored = write(g_signal_pipe, &byte, 1);
  (void)ignored;
}

// Routes SIGINT and SIGTERM into a pipe for as long as it lives.
class SignalWatch {
 public:
  SignalWatch() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_signal_pipe = fds_[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
    armed_ = true;
  }
  ~SignalWatch() {
    if (!armed_) return;
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    g_signal_pipe = -1;
    close(fds_[0]);
    close(fds_[1]);
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // -1 when the pipe could not be made; signals then keep their old effect.
  int fd() const { return armed_ ? fds_[0] : -1; }

 private:
  int fds_[2] = {-1, -1};
  bool armed_ = false;
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

}  // namespace

void InitConsole() {}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool IsTerminalInput(const std::istream& in) {
  return &in == &std::cin && isatty(STDIN_FILENO) == 1;
}

std::ostream& ConsoleStdout() { return platform::Stdout(); }

platform::Result<std::string> ReadPassword(std::istream&) {
  const int fd = STDIN_FILENO;
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return {"", Errno("tcgetattr")};
  SignalWatch watch;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON | ISIG;
  quiet.c_iflag |= ICRNL;
  if (tcsetattr(fd, TCSANOW, &quiet) != 0) return {"", Errno("tcsetattr")};

  std::string answer;
  platform::error err;
  while (true) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {watch.fd(), POLLIN, 0}};
    if (poll(fds, watch.fd() < 0 ? 1 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      err = Errno("poll");
      break;
    }
    if (fds[1].revents & POLLIN) {
      tcsetattr(fd, TCSANOW, &saved);
      platform::Exit(2);
    }
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      err = Errno("read");
      break;
    }
    if (n == 0) {
      if (answer.empty()) err = platform::error::New("EOF");
      break;
    }
    if (c == '\n') break;
    answer += c;
  }
  tcsetattr(fd, TCSANOW, &saved);
  if (err) return {"", err};
  return {answer, nullptr};
}

}  // namespace terminal
