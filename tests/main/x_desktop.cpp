/*
 * Runs a private X server with a window manager and looks at other programs' windows through an X
 * connection of its own. Child owns each process: it starts it, polls it, and kills and reaps it
 * at the end, keeping the exit status once it is known. XDesktop starts Xvfb, learns the display
 * number through a pipe, connects, and then starts openbox on that display; the order matters, as
 * each step needs the one before. Reading goes from the window list on the root window to the
 * properties of each window. Changes are sent as requests to the window manager and take effect
 * later, so callers have to poll facts() for the result.
 */
#include "x_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace velko::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the strings of items, which must outlive the result and stay unchanged.
// The closing null pointer is how posix_spawn finds the end of the list.
std::vector<char*> c_strings(const std::vector<std::string>& items) {
  std::vector<char*> out;
  for (const auto& item : items) out.push_back(const_cast<char*>(item.c_str()));
  out.push_back(nullptr);
  return out;
}

// Exit code 3 gives 3, and death by SIGKILL gives -9, so the sign tells the two kinds of ending
// apart.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

// A property of 32-bit items (returned as longs by Xlib).
std::vector<unsigned long> long_property(Display* d, Window w, const char* name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  // The length counts 32-bit units, so at most 4096 items are read. A missing property or one of
  // another type leaves the result empty, which callers take as "not set".
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &actual,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      // Xlib hands out items of format 32 as longs, which take 8 bytes each on a 64-bit system, so
      // the cast must not be to a 32-bit type.
      auto* items = reinterpret_cast<unsigned long*>(data);
      out.assign(items, items + count);
    }
    XFree(data);
  }
  return out;
}

// Reads up to 4096 units of 4 bytes, that is 16384 bytes. A window without the property gives the
// same empty string as one with an empty value.
std::string utf8_property(Display* d, Window w, const char* name) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False,
                         XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    out.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return out;
}

// Windows come and go while they are looked at; a failed request is no
// reason to end the test process (Xlib's default handler exits).
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const ChildStreams& streams) {
  // Both lists point into argv and env, which stay alive until the spawn call has returned.
  auto args = c_strings(argv);
  auto vars = c_strings(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // closed takes precedence: with it set, stderr_path is ignored.
  if (streams.closed) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      posix_spawn_file_actions_addclose(&actions, fd);
    }
  } else if (!streams.stderr_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, streams.stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  // The result is the error number itself, not -1 with errno, hence strerror(rc) below. The child
  // gets only the variables in env, nothing of this process's own environment.
  int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), vars.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv.at(0) + ": " + std::strerror(rc));
  }
}

Child::Child(Child&& other) noexcept : pid_(other.pid_), status_(other.status_) {
  // The moved-from object lets go of the process, so that just one owner kills and reaps it.
  other.pid_ = -1;
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The process held so far is ended first, as its pid is about to be overwritten and nobody
    // could reap it afterwards.
    if (pid_ > 0 && !status_) stop(std::chrono::milliseconds(0));
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
  }
  return *this;
}

Child::~Child() {
  // A known status means that the process was already reaped; its pid may belong to another
  // process by now and must not be signalled.
  if (pid_ > 0 && !status_) stop(std::chrono::milliseconds(0));
}

bool Child::running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  // With WNOHANG this returns 0 while the child lives. When it has ended, the same call reaps it,
  // so the status is stored at once; it cannot be fetched a second time.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = decode_status(status);
    return false;
  }
  return true;
}

std::optional<int> Child::wait_for(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // The child is looked at before the clock, so a limit of 0 still notices one that has already
  // ended.
  while (running()) {
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

int Child::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return -1;
  if (running()) {
    // Without grace the first signal is already SIGKILL, since a SIGTERM would get no time to
    // work.
    kill(pid_, grace.count() > 0 ? SIGTERM : SIGKILL);
    if (!wait_for(grace)) {
      kill(pid_, SIGKILL);
      int status = 0;
      // SIGKILL cannot be ignored, so this waits without a limit and leaves no zombie.
      waitpid(pid_, &status, 0);
      status_ = decode_status(status);
    }
  }
  return status_.value_or(-1);
}

XDesktop::XDesktop() {
  int fds[2];
  // With O_CLOEXEC neither end of the pipe leaks into the processes started here; the server gets
  // the duplicate made below.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The server writes its display number to the descriptor it is given; keep
  // only the write end open in the child by duplicating it without CLOEXEC.
  int write_end = dup(fds[1]);
  ::close(fds[1]);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  // With -noreset the server keeps its state when its last client disconnects, so programs can
  // come and go on it.
  xvfb_ = Child({"Xvfb", "-displayfd", std::to_string(write_end), "-screen", "0", "1920x1080x24",
                 "-nolisten", "tcp", "-noreset"},
                env);
  ::close(write_end);
  // This process has closed both of its write ends by now, so a server that dies early ends the
  // loop with end-of-file instead of blocking it. A server that answers "7" and a newline gives
  // the display name ":7".
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  ::close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not report a display");
  display_name_ = ":" + number;

  // The handler applies to the whole process, not just to this connection.
  XSetErrorHandler(&ignore_x_error);
  display_ = XOpenDisplay(display_name_.c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot open " + display_name_);

  std::vector<std::string> wm_env;
  for (const auto& var : env) {
    // The inherited DISPLAY is dropped first; with two entries the window manager could end up on
    // the desktop the tests were started from.
    if (!var.starts_with("DISPLAY=")) wm_env.push_back(var);
  }
  wm_env.push_back("DISPLAY=" + display_name_);
  wm_ = Child({"openbox", "--sm-disable"}, wm_env);

  const auto deadline = Clock::now() + std::chrono::seconds(20);
  // The window manager sets this property on the root window once it is in charge; before that,
  // requests and the client list would lead nowhere. If waiting fails, the exception skips
  // ~XDesktop, but the Child members are still destroyed and end both processes.
  while (long_property(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK",
                       XA_WINDOW)
             .empty()) {
    if (Clock::now() >= deadline || !wm_.running()) {
      throw std::runtime_error("the window manager (openbox) did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

XDesktop::~XDesktop() {
  if (display_ != nullptr) XCloseDisplay(display_);
  // The window manager is a client of the server and so is stopped before it.
  wm_.stop();
  xvfb_.stop();
}

std::optional<WindowFacts> XDesktop::find_window(
    pid_t pid, std::chrono::milliseconds limit,
    const std::function<bool(const WindowFacts&)>& accept) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // The list is kept by the window manager, so windows it does not manage do not appear. It is
    // read afresh on each pass, as windows may open or change meanwhile.
    auto clients =
        long_property(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW);
    for (unsigned long window : clients) {
      auto owner = long_property(display_, window, "_NET_WM_PID", XA_CARDINAL);
      // The pid is a property that the window's program sets itself; windows without it are
      // skipped.
      if (owner.empty() || static_cast<pid_t>(owner[0]) != pid) continue;
      auto found = facts(window);
      if (found && accept(*found)) return found;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::optional<WindowFacts> XDesktop::facts(unsigned long window) {
  XWindowAttributes attributes;
  // Zero means that the window no longer exists, which is reported as nullopt rather than as an
  // error.
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  WindowFacts out;
  out.id = window;
  out.title = utf8_property(display_, window, "_NET_WM_NAME");
  out.width = attributes.width;
  out.height = attributes.height;
  XSizeHints hints{};
  long supplied = 0;
  // The minimum counts only if its flag is set; otherwise both fields stay 0.
  if (XGetWMNormalHints(display_, window, &hints, &supplied) != 0 && (hints.flags & PMinSize)) {
    out.min_width = hints.min_width;
    out.min_height = hints.min_height;
  }
  const Atom vert = XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom horz = XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  const Atom hidden = XInternAtom(display_, "_NET_WM_STATE_HIDDEN", False);
  bool has_vert = false, has_horz = false;
  for (unsigned long atom : long_property(display_, window, "_NET_WM_STATE", XA_ATOM)) {
    has_vert |= atom == vert;
    has_horz |= atom == horz;
    out.minimized |= atom == hidden;
  }
  // A window stretched in just one direction does not count as maximized.
  out.maximized = has_vert && has_horz;
  const auto active = long_property(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  out.active = !active.empty() && active[0] == window;
  return out;
}

// The message names the window but goes to the root, with the event masks under which a window
// manager receives such requests. The fifth data slot stays 0.
void XDesktop::send_to_wm(unsigned long window, const char* message, std::array<long, 4> data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, message, False);
  event.xclient.format = 32;
  for (std::size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // No reply is read, so without the flush the request could stay in Xlib's buffer. It does not
  // wait for the window manager to act.
  XFlush(display_);
}

void XDesktop::unmaximize(unsigned long window) {
  // Atoms are unsigned, and the braces below would reject the narrowing to long, hence the cast.
  auto atom = [&](const char* name) { return static_cast<long>(XInternAtom(display_, name, False)); };
  // Remove both maximized states; the request comes from a normal application.
  send_to_wm(window, "_NET_WM_STATE",
             {0, atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1});
}

void XDesktop::minimize(unsigned long window) {
  send_to_wm(window, "WM_CHANGE_STATE", {IconicState, 0, 0, 0});
}

void XDesktop::activate(unsigned long window) {
  // Source 2: a pager, whose requests the window manager always follows.
  send_to_wm(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0});
}

void XDesktop::close(unsigned long window) {
  // The time comes first here and the source second, the reverse of _NET_ACTIVE_WINDOW; source 1
  // stands for a normal application.
  send_to_wm(window, "_NET_CLOSE_WINDOW", {CurrentTime, 1, 0, 0});
}

}  // namespace velko::testing
