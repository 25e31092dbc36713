// A private X desktop for window tests: an Xvfb server with the openbox
// window manager, so that maximizing and size hints behave as on a real
// desktop, and a reader of the facts a window manager sees of a window.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace velko::testing {

// What a child gets as standard input, output and error.
struct ChildStreams {
  bool closed = false;        // start with all three closed
  std::string stderr_path;    // else, when set: standard error into this file
};

// A child process started with an environment of its own; killed (SIGKILL)
// and reaped when dropped.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const ChildStreams& streams = {});
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();

  [[nodiscard]] pid_t pid() const noexcept { return pid_; }
  [[nodiscard]] bool running();
  // Sends SIGTERM and waits up to `grace` before SIGKILL; the exit status,
  // or -signal when killed by one.
  int stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
  // Waits for the child to end by itself, up to `limit`; nullopt on time-out.
  std::optional<int> wait_for(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct WindowFacts {
  unsigned long id = 0;
  std::string title;                 // _NET_WM_NAME
  int width = 0, height = 0;         // the client area
  int min_width = 0, min_height = 0; // WM_NORMAL_HINTS
  bool maximized = false;            // _NET_WM_STATE: both maximized atoms
  bool minimized = false;            // _NET_WM_STATE: hidden
  bool active = false;               // the root's _NET_ACTIVE_WINDOW
};

class XDesktop {
 public:
  // Starts Xvfb (1920 x 1080) and openbox; throws std::runtime_error when
  // either does not come up.
  XDesktop();
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  [[nodiscard]] const std::string& display_name() const noexcept { return display_name_; }

  // A managed top-level window of process `pid` that `accept` takes, once
  // the window manager lists it; nullopt after `limit`.
  std::optional<WindowFacts> find_window(
      pid_t pid, std::chrono::milliseconds limit,
      const std::function<bool(const WindowFacts&)>& accept = [](const WindowFacts&) {
        return true;
      });
  [[nodiscard]] std::optional<WindowFacts> facts(unsigned long window);
  // Asks the window manager to restore a maximized window.
  void unmaximize(unsigned long window);
  // Asks the window manager to minimize (iconify) a window.
  void minimize(unsigned long window);
  // Asks the window manager to give a window the input focus.
  void activate(unsigned long window);
  // Asks the window manager to close a window, as its close button does.
  void close(unsigned long window);

 private:
  void send_to_wm(unsigned long window, const char* message, std::array<long, 4> data);

  std::string display_name_;
  Child xvfb_;
  Child wm_;
  Display* display_ = nullptr;
};

}  // namespace velko::testing
