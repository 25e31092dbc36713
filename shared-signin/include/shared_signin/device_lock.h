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
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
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
// path after a successful acquisition can leave the file behind. A lock from
// acquire_device_lock knows its own file, and releasing leaves any other file
// that has taken its name by then (after its own was broken as stale).
class DeviceLock {
 public:
  // Which file the lock created: device, inode and modification time.
  struct Identity {
    std::uint64_t device;
    std::uint64_t inode;
    std::int64_t mtime_ns;
    bool operator==(const Identity&) const = default;
  };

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
  friend std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& directory,
                                                                  std::chrono::nanoseconds timeout);
  std::filesystem::path path_;
  bool held_;
  std::optional<Identity> identity_;  // of the file this lock created
  int dir_fd_ = -1;                   // the sign-in directory it was created in, while held
};

// Creates `directory` (with parents) when missing and sets it to 0700, then
// creates "device.lock" in it exclusively (mode 0666 before the umask),
// polling every 40 ms on the monotonic clock until `timeout` has passed
// (Busy). A stale file is removed and the creation retried at once; among
// processes of this library only one removes a given stale file, and only
// while it is still that file (an flock on the directory orders the steps
// and leaves no file behind). A directory that is not a directory of the
// calling user, or that is a symbolic link, is refused (Io) and left as it
// is; every later step, the release included, works in the directory that
// was checked, and the lock file is never reached through a symbolic link.
// Blocks the caller.
[[nodiscard]] std::expected<DeviceLock, LockError> acquire_device_lock(
    const std::filesystem::path& directory, std::chrono::nanoseconds timeout);

// Removes the lock file if `lock` is held and the file is still the one it
// created (for a lock made by hand: whatever file has the name), and marks it
// released. A second call does nothing.
void release_device_lock(DeviceLock& lock) noexcept;

}  // namespace signin
