// "device.lock": the lock file that every writer of the shared record, in
// every process of every desktop program of the product, creates exclusively
// before it reads, changes or deletes the record, and removes afterwards.
//
// The lock is held while the file exists. Its content is the holder's pid
// and "\n" (nobody reads it). A file whose modification time is more than 20 s
// behind the wall clock is stale (its holder is taken to have died) and is
// removed by the next writer; a time in the future is never stale.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace signin {

struct LockError {
  enum class Kind {
    Busy,  // still held by somebody else when the timeout ran out
    Io,    // the directory or the lock file could not be created (message says why)
  };
  Kind kind;
  std::string message;  // empty for Busy
};

// The held lock. Releasing is explicit (release_device_lock) so that callers
// release before they log; the destructor releases a lock still held, so no
// path after a successful acquisition can leave the file behind.
class DeviceLock {
 public:
  DeviceLock(std::filesystem::path path, bool held) noexcept : path_(std::move(path)), held_(held) {}
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
  [[nodiscard]] bool held() const noexcept { return held_; }

 private:
  friend void release_device_lock(DeviceLock& lock) noexcept;
  std::filesystem::path path_;
  bool held_;
};

// Creates `directory` (with parents) when missing and sets it to 0700, then
// creates "device.lock" in it exclusively (mode 0666 before the umask),
// polling every 40 ms on the monotonic clock until `timeout` has passed
// (Busy). A stale file is removed and the creation retried at once. A
// directory that is not a directory of the calling user is refused (Io), and
// the lock file is never reached through a symbolic link. Blocks the caller.
[[nodiscard]] std::expected<DeviceLock, LockError> acquire_device_lock(
    const std::filesystem::path& directory, std::chrono::nanoseconds timeout);

// Removes the lock file by name if `lock` is held, and marks it released. A
// second call does nothing.
void release_device_lock(DeviceLock& lock) noexcept;

}  // namespace signin
