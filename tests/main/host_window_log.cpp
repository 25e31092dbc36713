// The test host's log of what the program asks of its windows through their
// handles: with VELKO_TEST_WINDOW_LOG, one line for each address read,
// browsing-data clear and navigation, named by the thread that asked
// ("main", or its thread id):
//
//   url WHO ok|failed
//   clear WHO
//   navigate WHO ADDRESS
//
// The sign-out check is the only caller of the address read, so a test can
// count the watcher's checks as they happen and see what each did, instead
// of sleeping and hoping that one happened.
//
// The link of the test host sends every call of these three through the
// functions below (tests/main/CMakeLists.txt: --wrap with their symbol
// names), which write the line and call the framework's own. Each is
// declared as a free function taking the handle by reference, which the
// Itanium C++ ABI passes exactly as it passes `this`.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <framework/framework.h>

namespace velko::host_window_log {
namespace {

int log_fd() {
  static const int fd = [] {
    const char* path = std::getenv("VELKO_TEST_WINDOW_LOG");
    return path != nullptr ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  }();
  return fd;
}

// One write per line, so that lines of several threads never interleave.
void note(const std::string& op, const std::string& rest = {}) {
  const int fd = log_fd();
  if (fd < 0) return;
  std::string line = op + " " + (fw::on_main_thread() ? std::string("main") : std::to_string(::gettid()));
  if (!rest.empty()) line += " " + rest;
  line += "\n";
  (void)!::write(fd, line.data(), line.size());
}

}  // namespace

fw::Result<std::string> real_url(const fw::Window& window) __asm__("__real__ZNK2fw6Window3urlB5cxx11Ev");
fw::Result<> real_clear(const fw::Window& window) __asm__("__real__ZNK2fw6Window23clear_all_browsing_dataEv");
fw::Result<> real_navigate(const fw::Window& window, std::string url) __asm__(
    "__real__ZNK2fw6Window8navigateENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");

fw::Result<std::string> logged_url(const fw::Window& window) __asm__("__wrap__ZNK2fw6Window3urlB5cxx11Ev");
fw::Result<> logged_clear(const fw::Window& window) __asm__("__wrap__ZNK2fw6Window23clear_all_browsing_dataEv");
fw::Result<> logged_navigate(const fw::Window& window, std::string url) __asm__(
    "__wrap__ZNK2fw6Window8navigateENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");

fw::Result<std::string> logged_url(const fw::Window& window) {
  auto answer = real_url(window);
  note("url", answer ? "ok" : "failed");
  return answer;
}

fw::Result<> logged_clear(const fw::Window& window) {
  note("clear");
  return real_clear(window);
}

fw::Result<> logged_navigate(const fw::Window& window, std::string url) {
  note("navigate", url);
  return real_navigate(window, std::move(url));
}

}  // namespace velko::host_window_log
