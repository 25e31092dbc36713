#include "shared_signin/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "private_dir.h"

namespace signin {
namespace {

constexpr const char* kLockName = "device.lock";
constexpr std::chrono::milliseconds kPollInterval{40};
constexpr std::int64_t kStaleAfterNs = 20'000'000'000;
// The directory guard is held for a few system calls only; waiting longer
// than this means something is wrong with its holder.
constexpr int kGuardAttempts = 200;
constexpr std::chrono::microseconds kGuardRetry{500};

// More than 20 s older than the wall clock. A time that cannot be read, or
// lies in the future, is never stale.
bool is_stale(const struct stat& st) {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  // Whole seconds first, so that far-off times cannot overflow.
  const std::int64_t seconds = static_cast<std::int64_t>(now.tv_sec) - st.st_mtim.tv_sec;
  if (seconds > kStaleAfterNs / 1'000'000'000 + 1) return true;
  if (seconds < kStaleAfterNs / 1'000'000'000 - 1) return false;
  return seconds * 1'000'000'000 + (now.tv_nsec - st.st_mtim.tv_nsec) > kStaleAfterNs;
}

// Which file a name stands for. A removed file's inode number is soon given
// to the next new file, so the modification time is part of it.
DeviceLock::Identity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void write_pid(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  [[maybe_unused]] const ssize_t ignored = ::write(fd, text.data(), text.size());
}

// The file protocol alone lets two processes that find the same stale file
// both act on what they saw: the second removes the first one's fresh lock.
// Among the processes of this library, an flock on the sign-in directory
// makes each look-then-act step whole: breaking a stale file and releasing
// take it exclusively, creating takes it shared, so nothing is created
// between a breaker's look and its removal. Programs that do not take it
// still see the plain file protocol. Where the file system has no flock the
// protocol runs unguarded, as before.
class DirGuard {
 public:
  // `directory`: the open sign-in directory. The guard opens it anew, since
  // an flock belongs to one opening and threads of one process must meet.
  DirGuard(int directory, int operation) {
    fd_ = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;  // the lock file's own calls report the problem
    for (int attempt = 0; attempt < kGuardAttempts; ++attempt) {
      if (::flock(fd_, operation | LOCK_NB) == 0) return;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return;  // no flock here: unguarded
      std::this_thread::sleep_for(kGuardRetry);
    }
    contended_ = true;
  }
  DirGuard(const DirGuard&) = delete;
  DirGuard& operator=(const DirGuard&) = delete;
  ~DirGuard() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the flock
  }
  // False when another process kept the guard past the bound.
  [[nodiscard]] bool ok() const noexcept { return !contended_; }

 private:
  int fd_ = -1;
  bool contended_ = false;
};

// Removes the lock file if it is stale and still the file `seen`. True when
// the creation should be retried at once (the file was removed, or is gone).
bool break_if_stale(int directory, const struct stat& seen) {
  if (!is_stale(seen)) return false;
  const DirGuard guard(directory, LOCK_EX);
  if (!guard.ok()) return false;
  struct stat now {};
  if (::fstatat(directory, kLockName, &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (identity_of(seen) != identity_of(now) || !is_stale(now)) return false;
  return ::unlinkat(directory, kLockName, 0) == 0 || errno == ENOENT;
}

}  // namespace

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      held_(std::exchange(other.held_, false)),
      identity_(std::exchange(other.identity_, std::nullopt)),
      dir_fd_(std::exchange(other.dir_fd_, -1)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release_device_lock(*this);
    path_ = std::move(other.path_);
    held_ = std::exchange(other.held_, false);
    identity_ = std::exchange(other.identity_, std::nullopt);
    dir_fd_ = std::exchange(other.dir_fd_, -1);
  }
  return *this;
}

DeviceLock::~DeviceLock() {
  release_device_lock(*this);
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

void release_device_lock(DeviceLock& lock) noexcept {
  if (!lock.held_) return;
  lock.held_ = false;
  const detail::UniqueFd directory(std::exchange(lock.dir_fd_, -1));
  if (directory.get() < 0) {  // a lock made by hand
    ::unlink(lock.path_.c_str());
    return;
  }
  if (!lock.identity_) {
    ::unlinkat(directory.get(), kLockName, 0);
    return;
  }
  // After a break (a hold longer than the stale age) the name may belong to
  // the next holder by now: its file is left alone.
  const DirGuard guard(directory.get(), LOCK_EX);
  struct stat now {};
  if (::fstatat(directory.get(), kLockName, &now, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (identity_of(now) == *lock.identity_) ::unlinkat(directory.get(), kLockName, 0);
}

std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& directory,
                                                         std::chrono::nanoseconds timeout) {
  auto prepared = detail::prepare_private_dir(directory, /*tighten_mode=*/true);
  if (!prepared) return std::unexpected(LockError{LockError::Kind::Io, prepared.error()});
  // Every step below goes through the directory that was checked.
  const int dir = prepared->get();

  const std::filesystem::path path = directory / kLockName;
  const auto t0 = std::chrono::steady_clock::now();
  while (true) {
    int fd = -1;
    int error = EEXIST;
    {
      const DirGuard guard(dir, LOCK_SH);
      if (guard.ok()) {
        fd = ::openat(dir, kLockName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        error = errno;
      }
    }
    if (fd >= 0) {
      write_pid(fd);
      struct stat st {};
      const bool known = ::fstat(fd, &st) == 0;
      ::close(fd);
      DeviceLock lock(path, true);
      if (known) lock.identity_ = identity_of(st);
      lock.dir_fd_ = prepared->release();
      return lock;
    }
    if (error == EINTR) continue;
    if (error != EEXIST)
      return std::unexpected(LockError{LockError::Kind::Io, path.string() + ": " + std::strerror(error)});

    // A stale file is broken at once. If it cannot be removed (a directory
    // in its place, a folder we may not write), fall through to the timeout
    // check so that the wait still ends.
    struct stat seen {};
    if (::fstatat(dir, kLockName, &seen, AT_SYMLINK_NOFOLLOW) == 0 && break_if_stale(dir, seen)) continue;
    if (std::chrono::steady_clock::now() - t0 >= timeout)
      return std::unexpected(LockError{LockError::Kind::Busy, {}});
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace signin
