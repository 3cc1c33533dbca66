#include "vidudizizir/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace vidudizizir {
namespace {

platform::error SystemError(const std::string& what, int code) {
  return platform::error::New(what + ": " + std::strerror(code));
}

// Argument or environment texts as the NULL-terminated array exec wants;
// the strings stay owned by `texts`.
std::vector<char*> CArray(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Starts `path`; `actions` may rearrange the child's descriptors.
platform::Result<pid_t> Spawn(const std::string& path, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env,
                              const posix_spawn_file_actions_t* actions) {
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (!env.count(entry.substr(0, entry.find('=')))) envp.push_back(entry);
  }
  for (const auto& [name, value] : env) envp.push_back(name + "=" + value);

  // The child starts with the default handling of the signals the host
  // ignores while it waits.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  std::vector<char*> c_argv = CArray(argv);
  std::vector<char*> c_envp = CArray(envp);
  int rc = posix_spawn(&pid, path.c_str(), actions, &attr, c_argv.data(), c_envp.data());
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return {0, SystemError("cannot run " + path, rc)};
  return {pid, nullptr};
}

platform::Result<int> Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {0, SystemError("waitpid", errno)};
  }
  // Without WUNTRACED waitpid reports ended children only, so one not killed by a signal has a
  // valid exit status. SIGTERM, 15, gives 143.
  if (WIFSIGNALED(status)) return {128 + WTERMSIG(status), nullptr};
  return {WEXITSTATUS(status), nullptr};
}

}  // namespace

platform::Result<int> RunAttached(const std::string& path, const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& env) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction saved_int {
  }, saved_quit{};
  // Set before the child starts, so that an early Ctrl-C does not end the host; put back below
  // even when the start failed.
  sigaction(SIGINT, &ignore, &saved_int);
  sigaction(SIGQUIT, &ignore, &saved_quit);
  auto [pid, err] = Spawn(path, args, env, nullptr);
  platform::Result<int> result{0, err};
  if (!err) result = Wait(pid);
  sigaction(SIGINT, &saved_int, nullptr);
  sigaction(SIGQUIT, &saved_quit, nullptr);
  return result;
}

platform::Result<std::string> RunCapturing(const std::string& path,
                                           const std::vector<std::string>& args,
                                           CaptureLimits limits) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {"", SystemError("pipe", errno)};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  auto [pid, err] = Spawn(path, args, {}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (err) {
    close(fds[0]);
    return {"", err};
  }
  std::string out;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  platform::error stopped;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      stopped = platform::error::New(path + " did not finish within " +
                                     std::to_string(limits.time.count()) + " ms");
      break;
    }
    pollfd readable{fds[0], POLLIN, 0};
    int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      stopped = SystemError("poll", errno);
      break;
    }
    if (ready == 0) continue;
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      if (out.size() + static_cast<size_t>(n) > limits.bytes) {
        stopped = platform::error::New(path + " wrote more than " + std::to_string(limits.bytes) +
                                       " bytes");
        break;
      }
      out.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  // Its output closed, the child still has until the deadline to end.
  int raw = 0;
  pid_t ended = 0;
  while (!stopped) {
    ended = waitpid(pid, &raw, WNOHANG);
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) return {"", SystemError("waitpid", errno)};
    if (ended == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      stopped = platform::error::New(path + " did not finish within " +
                                     std::to_string(limits.time.count()) + " ms");
      break;
    }
    usleep(2000);
  }
  if (stopped) {
    // A child that would not stop talking or finishing is not waited for.
    kill(pid, SIGKILL);
    Wait(pid);
    return {"", stopped};
  }
  const int status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
  if (status != 0) {
    return {"", platform::error::New(path + " exited with status " + std::to_string(status))};
  }
  return {out, nullptr};
}

}  // namespace vidudizizir
