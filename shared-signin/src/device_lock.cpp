#include "shared_signin/device_lock.h"

#include <fcntl.h>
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

constexpr std::chrono::milliseconds kPollInterval{40};
constexpr std::int64_t kStaleAfterNs = 20'000'000'000;

// More than 20 s older than the wall clock. A time that cannot be read, or
// lies in the future, is never stale.
bool is_stale(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  // Whole seconds first, so that far-off times cannot overflow.
  const std::int64_t seconds = static_cast<std::int64_t>(now.tv_sec) - st.st_mtim.tv_sec;
  if (seconds > kStaleAfterNs / 1'000'000'000 + 1) return true;
  if (seconds < kStaleAfterNs / 1'000'000'000 - 1) return false;
  return seconds * 1'000'000'000 + (now.tv_nsec - st.st_mtim.tv_nsec) > kStaleAfterNs;
}

void write_pid(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  [[maybe_unused]] const ssize_t ignored = ::write(fd, text.data(), text.size());
}

}  // namespace

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)), held_(std::exchange(other.held_, false)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release_device_lock(*this);
    path_ = std::move(other.path_);
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

DeviceLock::~DeviceLock() { release_device_lock(*this); }

void release_device_lock(DeviceLock& lock) noexcept {
  if (!lock.held_) return;
  ::unlink(lock.path_.c_str());
  lock.held_ = false;
}

std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& directory,
                                                         std::chrono::nanoseconds timeout) {
  if (auto prepared = detail::prepare_private_dir(directory, /*tighten_mode=*/true); !prepared)
    return std::unexpected(LockError{LockError::Kind::Io, prepared.error()});

  const std::filesystem::path path = directory / "device.lock";
  const auto t0 = std::chrono::steady_clock::now();
  while (true) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      write_pid(fd);
      ::close(fd);
      return DeviceLock(path, true);
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EEXIST)
      return std::unexpected(LockError{LockError::Kind::Io, path.string() + ": " + std::strerror(error)});

    // A stale file is broken at once. If it cannot be removed (a directory
    // in its place, a folder we may not write), fall through to the timeout
    // check so that the wait still ends.
    if (is_stale(path) && ::unlink(path.c_str()) == 0) continue;
    if (std::chrono::steady_clock::now() - t0 >= timeout)
      return std::unexpected(LockError{LockError::Kind::Busy, {}});
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace signin
