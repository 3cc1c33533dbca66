#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <thread>

#include "meridex/terminal/color.h"
#include "meridex/terminal/color_scope_for_test.h"
#include "meridex/terminal/console.h"
#include "meridex/terminal/ui.h"
#include "platform/os.h"
#include "platform/stdio.h"

namespace terminal {
namespace {

using Clock = std::chrono::steady_clock;
// Generous: the machine may be busy building; nothing here waits this long normally.
constexpr auto kDeadline = std::chrono::seconds(30);

// A child process whose standard streams are the slave side of a new
// pseudo-terminal; the test drives the master side like a user would.
class PtyChild {
 public:
  // Runs `body` in the child. Its result, then "|echo-on" or "|echo-off" (the
  // terminal's echo flag when the child ends), reach report().
  explicit PtyChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      close(fds[0]);
      int code = platform::RunUntilExit([&] { send(fds[1], body()); });
      termios state{};
      tcgetattr(STDIN_FILENO, &state);
      send(fds[1], (state.c_lflag & ECHO) ? "|echo-on" : "|echo-off");
      _exit(code);
    }
    close(fds[1]);
    report_fd_ = fds[0];
  }
  ~PtyChild() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (report_fd_ >= 0) close(report_fd_);
  }

  bool started() const { return pid_ > 0 && master_ >= 0; }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Waits until the terminal no longer echoes, so typed keys cannot race
  // with the child switching echo off.
  bool waitForEchoOff() {
    for (auto end = Clock::now() + kDeadline; Clock::now() < end;) {
      termios state{};
      if (tcgetattr(master_, &state) == 0 && !(state.c_lflag & ECHO)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Reads the terminal's output until it contains `text`.
  bool readUntil(const std::string& text) {
    for (auto end = Clock::now() + kDeadline; Clock::now() < end;) {
      if (screen_.find(text) != std::string::npos) return true;
      if (!readSome()) return false;
    }
    return false;
  }

  // Reads the rest of the output, waits for the child and returns its exit
  // status (-1 when it had to be killed).
  int finish() {
    auto end = Clock::now() + kDeadline;
    while (Clock::now() < end && readSome()) {
    }
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& screen() const { return screen_; }

  std::string report() {
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(report_fd_, buf, sizeof(buf))) > 0;) text.append(buf, n);
    return text;
  }

 private:
  static void send(int fd, const std::string& text) {
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
  }

  // False once the child side is gone (EIO); true after a quiet second too,
  // so callers keep watching their deadline.
  bool readSome() {
    pollfd p{master_, POLLIN, 0};
    int ready = poll(&p, 1, 1000);
    if (ready == 0) return true;
    if (ready < 0) return false;
    char buf[256];
    ssize_t n = read(master_, buf, sizeof(buf));
    if (n <= 0) return false;
    screen_.append(buf, n);
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int report_fd_ = -1;
  bool exited_ = false;
  std::string screen_;
};

std::string askForPassword() {
  auto [answer, err] = NewStdUI()->AskForPassword("Password");
  return "[" + answer + "]" + err.Error();
}

TEST(PasswordOnTerminalTest, InputIsNotEchoedAndTheTerminalIsRestored) {
  ColorScope off(false);
  PtyChild child(askForPassword);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.readUntil("Password> "));
  ASSERT_TRUE(child.waitForEchoOff());
  child.type("  s3cret  \n");
  EXPECT_EQ(child.finish(), 0);
  // Only the prompt and the line break the prompt writes after the answer.
  EXPECT_EQ(child.screen(), "Password> \r\n");
  // Blanks around the answer stay; echo is back on afterwards.
  EXPECT_EQ(child.report(), "[  s3cret  ]|echo-on");
}

TEST(PasswordOnTerminalTest, InterruptRestoresTheTerminalAndEndsWithStatus2) {
  ColorScope off(false);
  PtyChild child(askForPassword);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitForEchoOff());
  child.type("abc");
  child.type("\x03");  // Ctrl-C: the terminal sends SIGINT to the child
  EXPECT_EQ(child.finish(), 2);
  EXPECT_EQ(child.screen().find("abc"), std::string::npos) << child.screen();
  EXPECT_EQ(child.report(), "|echo-on");
}

TEST(AskOnTerminalTest, TheProgramDoesNotEchoWhatTheTerminalAlreadyShows) {
  ColorScope off(false);
  PtyChild child([] {
    auto [answer, err] = NewStdUI()->Ask("Name");
    return "[" + answer + "]" + err.Error();
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.readUntil("Name> "));
  child.type("abc\n");
  EXPECT_EQ(child.finish(), 0);
  EXPECT_EQ(child.screen(), "Name> abc\r\n");  // the terminal's own echo, once
  EXPECT_EQ(child.report(), "[abc]|echo-on");
}

TEST(AskOnTerminalTest, APromptAfterAnEndOfInputReadsAfresh) {
  ColorScope off(false);
  PtyChild child([] {
    auto ui = NewStdUI();
    auto [first, first_err] = ui->Ask("First");
    auto [second, second_err] = ui->Ask("Second");
    return "[" + first + "]" + first_err.Error() + "[" + second + "]" + second_err.Error();
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.readUntil("First> "));
  child.type("\x04");  // Ctrl-D at the start of a line: end of input
  ASSERT_TRUE(child.readUntil("Second> "));
  child.type("abc\n");
  EXPECT_EQ(child.finish(), 0);
  EXPECT_EQ(child.report(), "[]Could not read from input: EOF[abc]|echo-on");
}

// Colour decision at start-up with no colour variable: the terminal test decides.
std::string initAndColour() {
  platform::Unsetenv("VIDUDIZIZIR_COLOR");
  platform::Unsetenv("MERIDEX_COLOR");
  Init();
  return FailureColor("x");
}

TEST(InitTest, ColoursOnWhenStandardOutputIsATerminal) {
  ColorScope restore(false);
  PtyChild child(initAndColour);
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.finish(), 0);
  EXPECT_EQ(child.report(), "\x1b[1;31mx\x1b[0m|echo-on");
}

TEST(InitTest, ColoursOffWhenStandardOutputIsRedirected) {
  ColorScope restore(false);
  PtyChild child([] {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    return initAndColour();
  });
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.finish(), 0);
  EXPECT_EQ(child.report(), "x|echo-on");
}

TEST(ConsoleTest, CapturedStreamsAreNoTerminal) {
  platform::CapturedStdio io;
  EXPECT_FALSE(IsTerminalInput(platform::Stdin()));
  EXPECT_EQ(&ConsoleStdout(), &platform::Stdout());
}

}  // namespace
}  // namespace terminal
