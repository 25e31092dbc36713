// The shipped program as a process, where it stops before any window: a
// toolkit that cannot start is fatal with the shell's own message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "x_desktop.h"

extern char** environ;

namespace velko {
namespace {

using namespace std::chrono_literals;

// This environment without a display to open.
std::vector<std::string> environment_without_display() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
        entry.starts_with("GDK_BACKEND=")) {
      continue;
    }
    env.push_back(entry);
  }
  env.emplace_back("GDK_BACKEND=x11");
  return env;
}

TEST(ShellProcess, NoDisplayIsFatalWithTheShellsMessage) {
  const auto log = std::filesystem::temp_directory_path() /
                   ("velko-no-display-" + std::to_string(getpid()) + ".log");
  testing::Child program({VELKO_PROGRAM}, environment_without_display(),
                         {.stderr_path = log.string()});
  auto status = program.wait_for(60s);
  ASSERT_TRUE(status.has_value()) << "the program did not stop";
  EXPECT_EQ(*status, -SIGABRT);

  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(log);
  const std::string prefix = "error while running velko desktop shell: ";
  EXPECT_TRUE(text.starts_with(prefix)) << text;
  // The framework's reason follows on the same line.
  const auto line_end = text.find('\n');
  ASSERT_NE(line_end, std::string::npos) << text;
  EXPECT_GT(line_end, prefix.size()) << text;
}

}  // namespace
}  // namespace velko
