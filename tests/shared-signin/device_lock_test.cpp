// device.lock: exclusive between processes, stale files broken at once,
// Busy at the timeout, Io for file errors, and never through a link or in
// another user's folder.
#include "shared_signin/device_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "shared_signin/clock.h"
#include "shared_signin/signed_out_marker.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using signin::LockError;
using signin_test::TempDir;
using Clock = std::chrono::steady_clock;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A lock file left by a holder, its modification time `age` in the past
// (negative: in the future).
void leave_lock_file(const std::filesystem::path& dir, std::chrono::seconds age) {
  const auto path = dir / "device.lock";
  std::ofstream(path) << "12345\n";
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= age.count();
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(DeviceLock, FreeLockIsTakenAtOnceWithPidAndPrivateDirectory) {
  TempDir tmp;
  const auto dir = tmp / "a" / "signin";
  auto lock = signin::acquire_device_lock(dir, 0s);
  ASSERT_TRUE(lock) << lock.error().message;
  EXPECT_TRUE(lock->held());
  EXPECT_EQ(lock->path(), dir / "device.lock");
  EXPECT_EQ(read_file(dir / "device.lock"), std::to_string(::getpid()) + "\n");
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  signin::release_device_lock(*lock);
  EXPECT_FALSE(lock->held());
  EXPECT_FALSE(std::filesystem::exists(dir / "device.lock"));
  // A second release does nothing, not even to somebody else's new file.
  std::ofstream(dir / "device.lock") << "other\n";
  signin::release_device_lock(*lock);
  EXPECT_TRUE(std::filesystem::exists(dir / "device.lock"));
}

TEST(DeviceLock, DestructorReleasesAHeldLock) {
  TempDir dir;
  {
    auto lock = signin::acquire_device_lock(dir.path(), 0s);
    ASSERT_TRUE(lock);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "device.lock"));
}

TEST(DeviceLock, HeldLockIsBusyAfterTheTimeout) {
  TempDir dir;
  auto first = signin::acquire_device_lock(dir.path(), 0s);
  ASSERT_TRUE(first);
  const auto t0 = Clock::now();
  auto second = signin::acquire_device_lock(dir.path(), 300ms);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, LockError::Kind::Busy);
  EXPECT_GE(Clock::now() - t0, 300ms);
  EXPECT_TRUE(first->held());
}

TEST(DeviceLock, WaiterGetsTheLockSoonAfterItsRelease) {
  TempDir dir;
  auto first = signin::acquire_device_lock(dir.path(), 0s);
  ASSERT_TRUE(first);
  std::thread releaser([&] {
    std::this_thread::sleep_for(1s);
    signin::release_device_lock(*first);
  });
  const auto t0 = Clock::now();
  auto second = signin::acquire_device_lock(dir.path(), 3s);
  const auto waited = Clock::now() - t0;
  releaser.join();
  ASSERT_TRUE(second);
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 2500ms);
}

TEST(DeviceLock, StaleFileIsBrokenAtOnceEvenWithZeroTimeout) {
  TempDir dir;
  leave_lock_file(dir.path(), 21s);
  auto lock = signin::acquire_device_lock(dir.path(), 0s);
  ASSERT_TRUE(lock);
  EXPECT_EQ(read_file(dir / "device.lock"), std::to_string(::getpid()) + "\n");
}

TEST(DeviceLock, FileOf19SecondsIsTakenOnceItPasses20) {
  TempDir dir;
  leave_lock_file(dir.path(), 19s);
  const auto t0 = Clock::now();
  auto lock = signin::acquire_device_lock(dir.path(), 3s);
  ASSERT_TRUE(lock);
  EXPECT_GE(Clock::now() - t0, 500ms);
}

TEST(DeviceLock, FutureDatedFileIsNeverStale) {
  TempDir dir;
  leave_lock_file(dir.path(), -3600s);
  auto lock = signin::acquire_device_lock(dir.path(), 200ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Busy);
  EXPECT_TRUE(std::filesystem::exists(dir / "device.lock"));
}

TEST(DeviceLock, StaleLockThatCannotBeRemovedEndsBusyAtTheTimeout) {
  TempDir dir;
  const auto path = dir / "device.lock";
  std::filesystem::create_directory(path);
  timespec old[2];
  clock_gettime(CLOCK_REALTIME, &old[0]);
  old[0].tv_sec -= 60;
  old[1] = old[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  const auto t0 = Clock::now();
  auto lock = signin::acquire_device_lock(dir.path(), 300ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Busy);
  EXPECT_GE(Clock::now() - t0, 300ms);
}

TEST(DeviceLock, SymbolicLinkInPlaceOfTheLockIsNeverWrittenThrough) {
  TempDir dir;
  const auto victim = dir / "victim";
  std::ofstream(victim) << "keep\n";
  const auto signin_dir = dir / "signin";
  std::filesystem::create_directory(signin_dir);
  std::filesystem::create_symlink(victim, signin_dir / "device.lock");
  // A fresh link counts as held; the victim is untouched either way.
  auto lock = signin::acquire_device_lock(signin_dir, 100ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Busy);
  EXPECT_EQ(read_file(victim), "keep\n");
}

TEST(DeviceLock, DirectoryThatCannotBeMadeIsIo) {
  TempDir dir;
  std::ofstream(dir / "file") << "x";
  auto lock = signin::acquire_device_lock(dir / "file" / "signin", 3s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  EXPECT_FALSE(lock.error().message.empty());
}

TEST(DeviceLock, DirectoryOfAnotherUserIsIo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  TempDir dir;
  const auto foreign = dir / "foreign";
  std::filesystem::create_directory(foreign);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  auto lock = signin::acquire_device_lock(foreign, 3s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  EXPECT_FALSE(std::filesystem::exists(foreign / "device.lock"));
}

std::int64_t mono_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// What the contenders' event log shows.
struct LockLog {
  int acquired = 0;
  int busy = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> marks;  // marker before and after, in order
};

// Reads the log, failing the test where two contenders held the lock at
// once or one ended Busy outside its timeout.
LockLog check_lock_log(const std::string& text, std::int64_t timeout_ms) {
  LockLog log;
  std::istringstream lines(text);
  std::string holder;  // pid holding the lock, "" when free
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind, pid;
    fields >> kind >> pid;
    if (kind == "A") {
      EXPECT_EQ(holder, "") << "two holders at once: " << holder << " and " << pid;
      holder = pid;
      ++log.acquired;
    } else if (kind == "R") {
      EXPECT_EQ(holder, pid);
      holder.clear();
    } else if (kind == "M") {
      std::int64_t before = 0, after = 0;
      fields >> before >> after;
      log.marks.emplace_back(before, after);
    } else if (kind == "B") {
      std::int64_t t0 = 0, t1 = 0;
      fields >> t0 >> t1;
      EXPECT_GE(t1 - t0, timeout_ms * 1'000'000) << "Busy before the timeout";
      EXPECT_LT(t1 - t0, (timeout_ms + 2000) * 1'000'000) << "Busy long after the timeout";
      ++log.busy;
    }
  }
  return log;
}

TEST(DeviceLock, ManyProcessesNeverHoldItTogether) {
  constexpr int kProcesses = 20;
  constexpr std::int64_t kTimeoutMs = 3000;
  constexpr int kHoldMs = 200;  // 20 x 200 ms > 3 s: some must end Busy
  TempDir dir;
  const auto log = dir / "events.log";
  std::ofstream(log).close();
  const std::string start = std::to_string(mono_ns() + 500'000'000);

  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i)
    children.push_back(signin_test::spawn({LOCK_CONTENDER, (dir / "signin").string(), std::to_string(kTimeoutMs),
                                           std::to_string(kHoldMs), start, log.string()},
                                          {}));
  for (const pid_t pid : children) EXPECT_EQ(signin_test::wait_exit(pid), 0);

  const LockLog events = check_lock_log(read_file(log), kTimeoutMs);
  EXPECT_EQ(events.acquired + events.busy, kProcesses);
  EXPECT_GT(events.acquired, 1);
  EXPECT_GT(events.busy, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "signin" / "device.lock"));
}

// Many processes that find the same stale file at once: only one may break
// it and hold the lock, and the marker they advance under it only grows.
TEST(DeviceLock, ProcessesMeetingOneStaleFileLetOneHolderIn) {
  constexpr int kProcesses = 32;
  constexpr int kTrials = 24;
  constexpr int kHoldMs = 30;
  TempDir dir;
  const auto signin_dir = dir / "signin";
  std::filesystem::create_directory(signin_dir);
  const auto log = dir / "events.log";
  // Ahead of the clock, so that every advance adds exactly 1.
  std::int64_t marker = signin::now_ms() + 3'600'000;
  std::ofstream(signin_dir / "signed-out-at") << marker << "\n";

  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    leave_lock_file(signin_dir, 60s);
    std::ofstream(log, std::ios::trunc).close();
    // Every contender waits for the end of this pipe, then all go at once.
    int gate[2];
    ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(gate[0], F_SETFD, 0), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i)
      children.push_back(signin_test::spawn({LOCK_CONTENDER, signin_dir.string(), "0", std::to_string(kHoldMs),
                                             "fd:" + std::to_string(gate[0]), log.string(), "--mark"},
                                            {}));
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t pid : children) EXPECT_EQ(signin_test::wait_exit(pid), 0);

    const LockLog events = check_lock_log(read_file(log), 0);
    EXPECT_EQ(events.acquired + events.busy, kProcesses);
    EXPECT_GE(events.acquired, 1);
    for (const auto& [before, after] : events.marks) {
      EXPECT_EQ(before, marker);
      EXPECT_EQ(after, marker + 1);
      marker = after;
    }
    EXPECT_EQ(signin::read_signed_out_at(signin_dir), marker);
    EXPECT_FALSE(std::filesystem::exists(signin_dir / "device.lock"));
    if (testing::Test::HasFailure()) break;
  }
}

TEST(DeviceLock, ReleaseLeavesAFileThatTookItsName) {
  TempDir dir;
  auto lock = signin::acquire_device_lock(dir.path(), 0s);
  ASSERT_TRUE(lock);
  // Broken as stale while held, and taken by the next holder.
  std::filesystem::remove(dir / "device.lock");
  leave_lock_file(dir.path(), 1s);
  signin::release_device_lock(*lock);
  EXPECT_FALSE(lock->held());
  EXPECT_EQ(read_file(dir / "device.lock"), "12345\n");
}

}  // namespace
