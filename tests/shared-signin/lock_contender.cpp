// One contender for device.lock, run many times at once by device_lock_test:
//   lock_contender DIR TIMEOUT_MS HOLD_MS START LOG [--mark]
// START is a CLOCK_MONOTONIC time in ns shared by all processes, or "fd:N":
// wait until the inherited pipe end N reads end-of-file (the parent closes
// its end once every contender runs). Then tries the lock. Appends one line
// per event to LOG with a single O_APPEND write:
//   "A pid t" acquired, "R pid t" about to release (both while holding),
//   "B pid t0 t" Busy after waiting since t0,
//   "M pid before after" (with --mark) the signed-out-at marker read before
//   and after advancing it while holding.
// Exit 0 for acquired or Busy, 2 for Io, 64 for bad arguments.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "shared_signin/device_lock.h"
#include "shared_signin/signed_out_marker.h"

namespace {

std::int64_t mono_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void log_line(int fd, const std::string& line) {
  [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
}

void wait_for_start(std::string_view start) {
  if (start.starts_with("fd:")) {
    const int fd = std::atoi(start.substr(3).data());
    char byte = 0;
    while (::read(fd, &byte, 1) != 0) {
    }
    ::close(fd);
    return;
  }
  const std::int64_t at = std::atoll(start.data());
  while (mono_ns() < at) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) return 64;
  const bool mark = argc == 7 && std::string_view(argv[6]) == "--mark";
  if (argc == 7 && !mark) return 64;
  const std::filesystem::path dir = argv[1];
  const auto timeout = std::chrono::milliseconds(std::atoll(argv[2]));
  const auto hold = std::chrono::milliseconds(std::atoll(argv[3]));
  const int log = ::open(argv[5], O_WRONLY | O_APPEND | O_CLOEXEC);
  if (log < 0) return 64;
  const std::string pid = std::to_string(::getpid());

  wait_for_start(argv[4]);
  const std::int64_t t0 = mono_ns();
  auto lock = signin::acquire_device_lock(dir, timeout);
  if (!lock) {
    if (lock.error().kind == signin::LockError::Kind::Io) return 2;
    log_line(log, "B " + pid + " " + std::to_string(t0) + " " + std::to_string(mono_ns()) + "\n");
    return 0;
  }
  log_line(log, "A " + pid + " " + std::to_string(mono_ns()) + "\n");
  if (mark) {
    const std::int64_t before = signin::read_signed_out_at(dir);
    signin::write_signed_out_at(dir);
    const std::int64_t after = signin::read_signed_out_at(dir);
    log_line(log, "M " + pid + " " + std::to_string(before) + " " + std::to_string(after) + "\n");
  }
  std::this_thread::sleep_for(hold);
  log_line(log, "R " + pid + " " + std::to_string(mono_ns()) + "\n");
  signin::release_device_lock(*lock);
  return 0;
}
