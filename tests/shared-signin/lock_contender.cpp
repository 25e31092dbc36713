// One contender for device.lock, run many times at once by device_lock_test:
//   lock_contender DIR TIMEOUT_MS HOLD_MS START_MONO_NS LOG
// Waits until START (CLOCK_MONOTONIC, shared by all processes), then tries
// the lock. Appends one line per event to LOG with a single O_APPEND write:
//   "A pid t" acquired, "R pid t" about to release (both while holding),
//   "B pid t0 t" Busy after waiting since t0.
// Exit 0 for acquired or Busy, 2 for Io, 64 for bad arguments.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "shared_signin/device_lock.h"

namespace {

std::int64_t mono_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void log_line(int fd, const std::string& line) {
  [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 64;
  const std::filesystem::path dir = argv[1];
  const auto timeout = std::chrono::milliseconds(std::atoll(argv[2]));
  const auto hold = std::chrono::milliseconds(std::atoll(argv[3]));
  const std::int64_t start = std::atoll(argv[4]);
  const int log = ::open(argv[5], O_WRONLY | O_APPEND | O_CLOEXEC);
  if (log < 0) return 64;
  const std::string pid = std::to_string(::getpid());

  while (mono_ns() < start) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const std::int64_t t0 = mono_ns();
  auto lock = signin::acquire_device_lock(dir, timeout);
  if (!lock) {
    if (lock.error().kind == signin::LockError::Kind::Io) return 2;
    log_line(log, "B " + pid + " " + std::to_string(t0) + " " + std::to_string(mono_ns()) + "\n");
    return 0;
  }
  log_line(log, "A " + pid + " " + std::to_string(mono_ns()) + "\n");
  std::this_thread::sleep_for(hold);
  log_line(log, "R " + pid + " " + std::to_string(mono_ns()) + "\n");
  signin::release_device_lock(*lock);
  return 0;
}
