#include "shell/window_commands.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <velko/injected_script.h>
#include <weburl/url.h>

#include "shell/child_process.h"
#include "shell/main_window_script.h"
#include "velko/panel.h"

namespace velko {
namespace {

constexpr std::size_t kMaxLabelChars = 48;
constexpr std::string_view kDefaultLabel = "velko-game";
constexpr std::string_view kDefaultTitle = "ولکو";

bool is_label_char(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

double clamp_side(std::optional<double> value, double fallback, double min, double max) noexcept {
  return std::min(std::max(value.value_or(fallback), min), max);
}

// Why an address may not be opened: the panel address itself does not parse,
// the address does not, or it is not https on the panel host.
enum class AddressRefusal { no_panel, bad_address, foreign_host };

std::expected<weburl::url, AddressRefusal> panel_host_address(std::string_view address) {
  auto panel = weburl::parse(panel_url());
  if (!panel) return std::unexpected(AddressRefusal::no_panel);
  auto parsed = weburl::parse(address);
  if (!parsed) return std::unexpected(AddressRefusal::bad_address);
  if (parsed->scheme() != "https" || !parsed->has_host() || parsed->hostname() != panel->hostname()) {
    return std::unexpected(AddressRefusal::foreign_host);
  }
  return std::move(*parsed);
}

// The answers to the three refusals, by command.
struct RefusalTexts {
  const char* no_panel;
  const char* bad_address;
  const char* foreign_host;
};
constexpr RefusalTexts kOpenWindowRefusals{"velko_open_window: no panel address",
                                           "velko_open_window: bad address",
                                           "velko_open_window: foreign host refused"};
// Only the first carries the command's name.
constexpr RefusalTexts kOpenAppWindowRefusals{"velko_open_app_window: no panel address", "bad address",
                                              "foreign host refused"};

void reject_address(const fw::Invoke& call, AddressRefusal why, const RefusalTexts& texts) {
  switch (why) {
    case AddressRefusal::no_panel:
      return call.reject(texts.no_panel);
    case AddressRefusal::bad_address:
      return call.reject(texts.bad_address);
    case AddressRefusal::foreign_host:
      return call.reject(texts.foreign_host);
  }
}

template <class T>
bool reject_on_error(const fw::Invoke& call, const fw::Result<T>& taken) {
  if (taken) return false;
  call.reject(taken.error().message);
  return true;
}

// The optional `width` and `height`, in that order; nullopt when the call
// was answered with the argument error.
struct SizeArgs {
  std::optional<double> width, height;
};
std::optional<SizeArgs> take_size_args(const fw::Invoke& call) {
  auto width = call.arg_opt_number("width");
  if (reject_on_error(call, width)) return std::nullopt;
  auto height = call.arg_opt_number("height");
  if (reject_on_error(call, height)) return std::nullopt;
  return SizeArgs{*width, *height};
}

void window_ctl_task(const fw::Invoke& call) {
  auto op_name = call.arg_string("op");
  if (reject_on_error(call, op_name)) return;
  auto size = take_size_args(call);
  if (!size) return;
  auto op = window_ctl_op(*op_name);
  if (!op) return call.reject("velko_window_ctl: unknown op");
  auto done = run_window_ctl(call.window(), *op, clamp_window_size(size->width, size->height, kWindowCtlSize));
  if (!done) return call.reject(done.error().message);
  call.resolve(nullptr);
}

void open_window_task(const fw::Invoke& call) {
  auto url = call.arg_string("url");
  if (reject_on_error(call, url)) return;
  auto size = take_size_args(call);
  if (!size) return;
  auto label = call.arg_opt_string("label");
  if (reject_on_error(call, label)) return;
  auto title = call.arg_opt_string("title");
  if (reject_on_error(call, title)) return;
  // The toolkit takes the title as a C string: refuse one it would cut short.
  if (*title && (*title)->find('\0') != std::string::npos) {
    return call.reject("velko_open_window: the title holds a NUL character");
  }

  auto address = panel_host_address(*url);
  if (!address) return reject_address(call, address.error(), kOpenWindowRefusals);

  std::string window_label = sanitize_window_label(*label);
  if (auto open = call.app().get_window(window_label)) {
    (void)open->show();
    (void)open->set_focus();
    return call.resolve(nullptr);
  }

  fw::WindowAttributes attributes;
  attributes.label = std::move(window_label);
  attributes.url = fw::ExternalUrl{address->href()};
  attributes.title = default_window_title(std::move(*title));
  attributes.inner_size = clamp_window_size(size->width, size->height, kNewWindowSize);
  attributes.focused = true;
  // PANEL_URL parsed above; its serialization is the page global.
  attributes.init_scripts.push_back(
      secondary_window_script(weburl::parse(panel_url())->href(), injected_script()));
  auto built = call.app().build_window(std::move(attributes));
  if (!built) return call.reject(built.error().message);
  (void)built->set_focus();
  call.resolve(nullptr);
}

}  // namespace

std::string sanitize_window_label(const std::optional<std::string>& label) {
  std::string out;
  if (label) {
    for (char c : *label) {
      if (out.size() == kMaxLabelChars) break;
      if (is_label_char(c)) out.push_back(c);
    }
  }
  if (out.empty()) return std::string(kDefaultLabel);
  return out;
}

std::string default_window_title(std::optional<std::string> title) {
  if (title) return std::move(*title);
  return std::string(kDefaultTitle);
}

fw::Size clamp_window_size(std::optional<double> width, std::optional<double> height,
                           const SizeBounds& bounds) noexcept {
  return fw::Size{clamp_side(width, bounds.fallback.width, bounds.min.width, bounds.max.width),
                  clamp_side(height, bounds.fallback.height, bounds.min.height, bounds.max.height)};
}

std::optional<WindowCtlOp> window_ctl_op(std::string_view name) noexcept {
  static constexpr std::array<std::pair<std::string_view, WindowCtlOp>, 7> kOps{{
      {"size", WindowCtlOp::size},
      {"close", WindowCtlOp::close},
      {"front", WindowCtlOp::front},
      {"framed", WindowCtlOp::framed},
      {"frameless", WindowCtlOp::frameless},
      {"maximize", WindowCtlOp::maximize},
      {"fullscreen", WindowCtlOp::fullscreen},
  }};
  for (const auto& [op_name, op] : kOps) {
    if (op_name == name) return op;
  }
  return std::nullopt;
}

fw::Result<> run_window_ctl(const fw::Window& window, WindowCtlOp op, fw::Size size) {
  switch (op) {
    case WindowCtlOp::size: {
      (void)window.set_fullscreen(false);
      (void)window.unmaximize();
      auto sized = window.set_inner_size(size);
      if (!sized) return sized;
      (void)window.center();
      return {};
    }
    case WindowCtlOp::close:
      return window.close();
    case WindowCtlOp::front:
      (void)window.show();
      return window.set_focus();
    case WindowCtlOp::framed:
      return window.set_decorations(true);
    case WindowCtlOp::frameless:
      return window.set_decorations(false);
    case WindowCtlOp::maximize:
      return window.maximize();
    case WindowCtlOp::fullscreen:
      return window.set_fullscreen(true);
  }
  return {};
}

void velko_window_ctl(const fw::Invoke& call) {
  fw::spawn_task([call] { window_ctl_task(call); });
}

void velko_open_window(const fw::Invoke& call) {
  fw::spawn_task([call] { open_window_task(call); });
}

// The program's own running executable, as the system reports it.
static std::expected<std::string, std::string> own_executable() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return std::unexpected(std::string(std::strerror(errno)));
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    if (path.size() >= 65536) return std::unexpected(std::string(std::strerror(ENAMETOOLONG)));
    path.resize(path.size() * 2);
  }
}

void velko_open_app_window(const fw::Invoke& call) {
  auto url = call.arg_string("url");
  if (reject_on_error(call, url)) return;
  auto address = panel_host_address(*url);
  if (!address) return reject_address(call, address.error(), kOpenAppWindowRefusals);
  auto program = own_executable();
  if (!program) return call.reject(program.error());
  auto started = start_child(ChildSpec{.program = std::move(*program), .args = {address->href()}});
  if (!started) return call.reject(started.error());
  call.resolve(nullptr);
}

}  // namespace velko
