#include "shell/child_process.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace velko {
namespace {

// Descriptors from here on are the program's own (some opened by libraries
// without close-on-exec): no started program gets any of them.
constexpr int kFirstOwnFd = STDERR_FILENO + 1;

std::unexpected<std::string> system_error(int error) { return std::unexpected(std::string(std::strerror(error))); }

void forget_child(GPid, gint, gpointer) noexcept {}

// The program ignores SIGPIPE for itself; a started program gets the
// default back, and an empty signal mask, as if started from a shell.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &pipe);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const noexcept { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() noexcept { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

void reap_when_ended(pid_t pid) { g_child_watch_add(pid, &forget_child, nullptr); }

[[noreturn]] void fail_in_child(int report, int error) noexcept {
  while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// The forked child, all signals blocked: what posix_spawn would do, with
// async-signal-safe calls only, then the exec of the open file itself.
[[noreturn]] void exec_descriptor_in_child(const ChildSpec& spec, char* const argv[], int report) noexcept {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) != 0) continue;
    if (signal == SIGPIPE || (now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL)) {
      (void)::sigaction(signal, &default_action, nullptr);
    }
  }
  if (spec.quiet) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0) {
      fail_in_child(report, errno);
    }
  }
  // Closed on exec rather than now: the report pipe must stay until then.
  if (::close_range(kFirstOwnFd, ~0U, CLOSE_RANGE_CLOEXEC) != 0) fail_in_child(report, errno);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::fexecve(spec.exec_fd, argv, environ);
  // A script (or a binfmt_misc format): the kernel hands its interpreter
  // "/dev/fd/N" to read, and refuses while N would close on exec. Then N,
  // and only N, stays open.
  if (errno == ENOENT && ::fcntl(spec.exec_fd, F_SETFD, 0) == 0) ::fexecve(spec.exec_fd, argv, environ);
  fail_in_child(report, errno);
}

// posix_spawn cannot run an open file, so this is a fork of its own; the
// child reports a failed exec through the pipe, which a good one closes.
std::expected<pid_t, std::string> start_from_descriptor(const ChildSpec& spec, char* const argv[]) {
  if (spec.exec_fd < kFirstOwnFd) return system_error(EBADF);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return system_error(errno);
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) exec_descriptor_in_child(spec, argv, report[1]);
  const int fork_error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(report[1]);
  int child_error = 0;
  ssize_t got = 0;
  if (pid > 0) {
    do {
      got = ::read(report[0], &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
  }
  ::close(report[0]);
  if (pid < 0) return system_error(fork_error);
  if (got != static_cast<ssize_t>(sizeof child_error)) return pid;  // the exec closed the pipe
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return system_error(child_error);
}

}  // namespace

std::expected<pid_t, std::string> start_waited_child(const ChildSpec& spec) {
  std::vector<char*> argv;
  argv.reserve(spec.args.size() + 2);
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const auto& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  if (spec.exec_fd >= 0) return start_from_descriptor(spec, argv.data());

  FileActions actions;
  int rc = 0;
  if (spec.quiet) {
    rc = posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);
  }
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), kFirstOwnFd);
  if (rc != 0) return system_error(rc);
  const SpawnAttributes attributes;
  pid_t pid = -1;
  // posix_spawn reports a failed exec as its own result; it never runs a
  // file that is no program through a shell.
  rc = spec.search_path
           ? posix_spawnp(&pid, spec.program.c_str(), actions.get(), attributes.get(), argv.data(), environ)
           : posix_spawn(&pid, spec.program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (rc != 0) return system_error(rc);
  return pid;
}

std::expected<pid_t, std::string> start_child(const ChildSpec& spec) {
  auto pid = start_waited_child(spec);
  if (pid) reap_when_ended(*pid);
  return pid;
}

std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds limit) {
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    pollfd ready{.fd = static_cast<int>(fd), .events = POLLIN, .revents = 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int polled = 0;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      polled = poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
      if (polled >= 0 || errno != EINTR) break;
    }
    close(static_cast<int>(fd));
    if (polled == 0) {
      reap_when_ended(pid);
      return std::nullopt;
    }
  }
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return std::nullopt;
  }
}

}  // namespace velko
