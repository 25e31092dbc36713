// What a started program gets from us: the standard three descriptors and
// nothing else of ours (the test holds an inheritable one open), SIGPIPE at
// its default and no blocked signals, whether started by its path, by its
// name on PATH or from an open file; a script run from an open file keeps
// that one descriptor, which its interpreter reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "shell/child_process.h"

namespace velko {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the probe saw of itself.
struct Seen {
  std::map<int, std::string> fds;  // number: what it names
  std::uint64_t blocked = ~0ull, ignored = ~0ull;
};

Seen read_record(const fs::path& path) {
  Seen seen;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string first, rest;
    fields >> first;
    std::getline(fields >> std::ws, rest);
    if (first == "SigBlk:") {
      seen.blocked = std::stoull(rest, nullptr, 16);
    } else if (first == "SigIgn:") {
      seen.ignored = std::stoull(rest, nullptr, 16);
    } else {
      seen.fds[std::stoi(first)] = rest;
    }
  }
  return seen;
}

constexpr std::uint64_t signal_bit(int signal) { return 1ull << (signal - 1); }

class StartedProgram : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/child-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    record_ = dir_ / "record";
    ::setenv("VELKO_TEST_FD_RECORD", record_.c_str(), 1);
    // What a library may leave behind: a descriptor without close-on-exec.
    inheritable_ = ::open("/dev/null", O_RDONLY);
    ASSERT_GT(inheritable_, STDERR_FILENO);
    // As the program has it, plus a blocked signal to see cleared.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &before_);
  }
  void TearDown() override {
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::close(inheritable_);
    ::unsetenv("VELKO_TEST_FD_RECORD");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Starts the spec, waits for it to end with status 0 and reads its record.
  Seen run(const ChildSpec& spec) {
    fs::remove(record_);
    auto pid = start_waited_child(spec);
    EXPECT_TRUE(pid.has_value()) << pid.error();
    if (!pid) return {};
    const auto status = wait_child(*pid, 60s);
    EXPECT_EQ(status, std::optional<int>(0));
    return read_record(record_);
  }

  fs::path dir_, record_;
  int inheritable_ = -1;
  sigset_t before_{};
};

TEST_F(StartedProgram, HoldsOnlyTheStandardThree) {
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  fs::copy_file(VELKO_FD_PROBE, bin / "fd-probe");
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin";
  ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  const int probe = ::open(VELKO_FD_PROBE, O_RDONLY | O_CLOEXEC);
  ASSERT_GT(probe, STDERR_FILENO);
  const struct {
    const char* how;
    ChildSpec spec;
  } cases[] = {
      {"by path", {.program = VELKO_FD_PROBE}},
      {"by name, quiet", {.program = "fd-probe", .search_path = true, .quiet = true}},
      {"from its descriptor", {.program = VELKO_FD_PROBE, .exec_fd = probe}},
      {"from its descriptor, quiet", {.program = VELKO_FD_PROBE, .quiet = true, .exec_fd = probe}},
  };
  for (const auto& c : cases) {
    const Seen seen = run(c.spec);
    EXPECT_EQ(seen.fds.size(), 3u) << c.how;
    for (const auto& [fd, names] : seen.fds) EXPECT_LE(fd, STDERR_FILENO) << c.how << ": " << fd << " " << names;
    if (c.spec.quiet) {
      EXPECT_EQ(seen.fds.at(STDOUT_FILENO), "/dev/null") << c.how;
      EXPECT_EQ(seen.fds.at(STDERR_FILENO), "/dev/null") << c.how;
    }
    EXPECT_EQ(seen.blocked, 0u) << c.how;
    EXPECT_EQ(seen.ignored & signal_bit(SIGPIPE), 0u) << c.how;
  }
  ::setenv("PATH", path.c_str(), 1);
  ::close(probe);
}

TEST_F(StartedProgram, ScriptFromItsDescriptorKeepsOnlyThatOne) {
  const fs::path script = dir_ / "installer";
  std::ofstream(script) << "#!/bin/sh\nexec '" << VELKO_FD_PROBE << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  const int file = ::open(script.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GT(file, STDERR_FILENO);
  const Seen seen = run({.program = script.string(), .quiet = true, .exec_fd = file});
  ::close(file);
  std::map<int, std::string> beyond(seen.fds.upper_bound(STDERR_FILENO), seen.fds.end());
  EXPECT_EQ(beyond, (std::map<int, std::string>{{file, script.string()}}));
  EXPECT_EQ(seen.blocked, 0u);
  EXPECT_EQ(seen.ignored & signal_bit(SIGPIPE), 0u);
}

TEST_F(StartedProgram, FileThatCannotRunFromItsDescriptorIsTheSystemsError) {
  const fs::path file = dir_ / "not-a-program";
  std::ofstream(file) << "#!/bin/sh\n";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GT(fd, STDERR_FILENO);
  auto started = start_waited_child({.program = file.string(), .exec_fd = fd});
  ::close(fd);
  EXPECT_EQ(started ? "(started)" : started.error(), "Permission denied");
  // The failed child is reaped already: no child of ours is left.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace velko
