// The web-view framework: the whole surface the application sees.
//
// Windows and their web views are addressed by label. Every operation may be
// called from any thread: on the main thread it runs inline, elsewhere it is
// posted to the main loop, and operations that return a value block until the
// main thread answers (and fail once the loop has ended).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>
#include <weburl/url.h>

#include "framework/access.h"

typedef struct _WebKitWebView WebKitWebView;

namespace fw {

using Json = nlohmann::json;

struct Error {
  std::string message;
};
template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

// ---------------------------------------------------------------------------
// Application context: what the application tells the framework about itself.

struct AppSettings {
  std::string product_name;
  std::string app_version;
  std::string app_identifier;
  std::string frontend_dir;
  std::vector<std::string> package_icons;
  bool page_api = true;          // add the page-side API script to every web view
  bool freeze_prototype = false;
  bool toolkit_app_id = false;   // pass app_identifier to the toolkit application
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  [[nodiscard]] std::string to_string() const;
};

struct PackageDetails {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Icon {
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The application's built-in content, served under the framework's own scheme.
class Assets {
 public:
  virtual ~Assets() = default;
  // Content of exactly `path` (e.g. "/index.html"), unpacked; nullopt when absent.
  [[nodiscard]] virtual std::optional<std::string> get(std::string_view path) const = 0;
  [[nodiscard]] virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>>
  entries() const = 0;
  [[nodiscard]] virtual std::vector<std::string> csp_hashes(std::string_view path) const = 0;
  virtual void setup() {}
};

struct AppContext {
  AppSettings settings;
  PackageDetails package;
  Icon window_icon;
  AccessData access;
  std::unique_ptr<Assets> assets;
  std::vector<std::string_view> page_scripts;  // added at document start, top frame only
};

// The framework's page-side API script (global page object, invoke, listen).
[[nodiscard]] std::string_view page_api_script() noexcept;
// The framework's version text.
[[nodiscard]] std::string_view framework_version() noexcept;
// Scheme and origin of the framework's own content ("app://localhost").
[[nodiscard]] std::string_view own_content_origin() noexcept;

// ---------------------------------------------------------------------------
// Threads and the async runtime.

[[nodiscard]] bool on_main_thread() noexcept;
// Posts fn to the main loop; false when the loop is not running.
bool post_to_main(std::function<void()> fn);

// Starts fn as a task on the worker pool (created on first use).
void spawn_task(std::function<void()> fn);

namespace detail {
// Runs job on the blocking pool, then starts after as a task; an exception
// of job is dropped.
void spawn_blocking_void(std::function<void()> job, std::function<void()> after);
}  // namespace detail

// Hands job to the blocking pool (created on first use) and returns at once,
// so that a task waiting for a lock or the network holds no worker. Once the
// job has ended, then(result) runs as a new task: the job's result, or
// nullopt when it threw.
template <class F, class Then>
void spawn_blocking(F job, Then then) {
  using R = std::invoke_result_t<F&>;
  auto out = std::make_shared<std::optional<R>>();
  detail::spawn_blocking_void([out, job = std::move(job)]() mutable { out->emplace(job()); },
                              [out, then = std::move(then)]() mutable { then(std::move(*out)); });
}

// Ends the process with status after flushing standard output and error,
// without exit handlers: the pools are never joined, and the libraries'
// clean-up (TLS state, static objects) must not run under a job that is
// still inside them.
[[noreturn]] void end_process(int status) noexcept;

// ---------------------------------------------------------------------------
// Windows.

struct Size {
  double width = 0;
  double height = 0;
};

struct ExternalUrl {
  std::string url;  // an absolute URL, as serialized by the URL parser
};
struct AppUrl {
  std::string path;  // a path of the own content, e.g. "index.html"
};
using WebviewUrl = std::variant<ExternalUrl, AppUrl>;

struct WindowAttributes {
  std::string label;
  WebviewUrl url = AppUrl{"index.html"};
  std::string title;
  std::optional<Size> inner_size;      // logical pixels; default 800 x 600
  std::optional<Size> min_inner_size;  // logical pixels
  bool maximized = false;
  bool focused = true;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  // The framework has no drop handler of its own: drops always reach the web
  // view as they would with this switch off, whatever its value.
  bool drag_drop_handler = true;
  std::vector<std::string> init_scripts;  // document start, top frame only
};

// The framework's label rule: ASCII letters, digits, '-', '/', ':', '_'.
[[nodiscard]] bool is_valid_label(std::string_view label) noexcept;

enum class WindowEventKind { focused, unfocused, resized, moved, close_requested, destroyed };
struct WindowEvent {
  WindowEventKind kind;
};

struct WindowState {
  std::string title;
  Size inner_size;
  std::optional<Size> min_inner_size;
  bool maximized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool visible = false;
  bool focused = false;
  bool resizable = true;
};

namespace detail {
struct WindowCore;
struct AppCore;
}  // namespace detail

class Window {
 public:
  [[nodiscard]] const std::string& label() const noexcept;

  Result<> show() const;
  Result<> hide() const;
  Result<> close() const;
  Result<> set_focus() const;
  Result<> maximize() const;
  Result<> unmaximize() const;
  Result<> set_fullscreen(bool on) const;
  Result<> set_decorations(bool on) const;
  Result<> set_inner_size(Size logical) const;
  Result<> center() const;
  [[nodiscard]] Result<WindowState> state() const;

  // The web view's current address: once a load has started, the address it
  // goes to, while the page before it still runs. Nothing may judge a page
  // by it; shown_page() is the page the window shows.
  [[nodiscard]] Result<std::string> url() const;
  // The address the page the window shows committed with, parsed. A load
  // still pending does not count. Null before the first commit, when the
  // address does not parse, or once the window is gone.
  [[nodiscard]] std::shared_ptr<const weburl::url> shown_page() const;
  Result<> navigate(std::string url) const;
  // Asks for every kind of browsing data to be cleared, for all time; the
  // clearing completes later, its result fetched and any error dropped.
  Result<> clear_all_browsing_data() const;
  // Runs fn with the platform web view on the main thread (inline when
  // already there); fails when the window is gone or the loop has ended.
  Result<> with_webview(std::function<void(WebKitWebView*)> fn) const;
  // Registers a window-event listener; it hears every event after this.
  Result<> on_window_event(std::function<void(const WindowEvent&)> fn) const;
  // Evaluates a script in the top frame; the result is dropped.
  Result<> eval(std::string script) const;

  explicit Window(std::shared_ptr<detail::WindowCore> core) : core_(std::move(core)) {}
  [[nodiscard]] const std::shared_ptr<detail::WindowCore>& core() const noexcept { return core_; }

 private:
  std::shared_ptr<detail::WindowCore> core_;
};

// ---------------------------------------------------------------------------
// The application handle.

class App {
 public:
  Result<Window> build_window(WindowAttributes attributes) const;
  [[nodiscard]] std::optional<Window> get_window(std::string_view label) const;
  [[nodiscard]] std::vector<Window> windows() const;

  // Managed state by type. A type registered already keeps its value; the
  // answer is false then.
  template <class T>
  bool manage(T value) const {
    return manage_erased(typeid(T), std::make_shared<T>(std::move(value)));
  }
  template <class T>
  [[nodiscard]] T* state() const {
    return static_cast<T*>(state_erased(typeid(T)));
  }

  // Delivers an event to every web view whose page listens for `event`;
  // nobody waits for delivery.
  void emit(std::string_view event, Json payload) const;
  // The same with the payload given as JSON text, which reaches the pages as
  // it is: members keep their order (a Json object sorts them). Fails when
  // the text is not JSON or the loop has ended.
  Result<> emit_json(std::string_view event, std::string payload_json) const;
  // Ends the event loop with `status`; false when the request could not be
  // delivered because the loop has ended already.
  bool exit(int status) const;

  [[nodiscard]] const AppContext& context() const;

  explicit App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
  [[nodiscard]] const std::shared_ptr<detail::AppCore>& core() const noexcept { return core_; }

 private:
  bool manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  void* state_erased(std::type_index type) const;
  std::shared_ptr<detail::AppCore> core_;
};

// ---------------------------------------------------------------------------
// Page calls.

// Takes exactly one answer, from any thread. Copies share the one answer;
// later answers are ignored. A call dropped unanswered rejects the page's
// promise.
class Reply {
 public:
  void resolve(Json value) const;
  void reject(std::string message) const;
  [[nodiscard]] bool answered() const noexcept;

  struct State;
  explicit Reply(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

class Invoke {
 public:
  [[nodiscard]] const std::string& command() const noexcept { return command_; }
  // The JSON arguments; a null value when the call carried raw bytes.
  [[nodiscard]] const Json& args() const noexcept { return args_; }
  [[nodiscard]] bool is_bytes() const noexcept { return bytes_.has_value(); }
  [[nodiscard]] const std::optional<std::string>& bytes() const noexcept { return bytes_; }
  [[nodiscard]] const Window& window() const noexcept { return window_; }
  [[nodiscard]] const std::string& webview_label() const noexcept { return webview_label_; }
  [[nodiscard]] const CallOrigin& origin() const noexcept { return origin_; }
  [[nodiscard]] const App& app() const noexcept { return app_; }
  [[nodiscard]] const Reply& reply() const noexcept { return reply_; }
  // The page the call came from, when that page is the one its window shows:
  // the call's origin equals the origin of the window's last committed page,
  // and the answer is that page's address as it committed, parsed. Null for
  // a call from a frame of another origin, from a page that another has
  // replaced since, or once the window is gone. A load still pending does
  // not count. One step on the main thread; from another thread it waits
  // for it.
  [[nodiscard]] std::shared_ptr<const weburl::url> calling_page() const;

  // Argument taking with the framework's error texts ("invalid args `k` for
  // command `c`: ..."). Optional members that are absent or null give nullopt.
  [[nodiscard]] Result<std::string> arg_string(std::string_view key) const;
  // The same without a copy: the text stays valid while this call lives.
  [[nodiscard]] Result<std::string_view> arg_string_view(std::string_view key) const;
  [[nodiscard]] Result<std::optional<std::string>> arg_opt_string(std::string_view key) const;
  [[nodiscard]] Result<double> arg_number(std::string_view key) const;
  [[nodiscard]] Result<std::optional<double>> arg_opt_number(std::string_view key) const;
  [[nodiscard]] Result<std::optional<std::uint64_t>> arg_opt_u64(std::string_view key) const;
  [[nodiscard]] Result<std::optional<bool>> arg_opt_bool(std::string_view key) const;
  [[nodiscard]] Result<Json> arg_json(std::string_view key) const;

  // Shorthands for the reply.
  void resolve(Json value) const { reply_.resolve(std::move(value)); }
  void reject(std::string message) const { reply_.reject(std::move(message)); }

  Invoke(std::string command, Json args, std::optional<std::string> bytes, Window window,
         std::string webview_label, CallOrigin origin, App app, Reply reply)
      : command_(std::move(command)), args_(std::move(args)), bytes_(std::move(bytes)),
        window_(std::move(window)), webview_label_(std::move(webview_label)),
        origin_(std::move(origin)), app_(std::move(app)), reply_(std::move(reply)) {}

 private:
  std::string command_;
  Json args_;
  std::optional<std::string> bytes_;
  Window window_;
  std::string webview_label_;
  CallOrigin origin_;
  App app_;
  Reply reply_;
};

// The application's handler of page calls that passed the access check and
// address no framework plugin. Answers whether it knew the command; when
// false the framework answers "Command {} not found".
using CommandHandler = std::function<bool(const Invoke&)>;
// Runs once on the main thread when the loop is ready; an error is fatal.
using SetupHook = std::function<Result<>(const App&)>;

class Builder {
 public:
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  Builder& context(AppContext context);
  // Creates the toolkit application and runs the loop; the loop's exit
  // status, or an error when the application could not be created.
  Result<int> run();

 private:
  CommandHandler handler_;
  SetupHook setup_;
  std::optional<AppContext> context_;
};

}  // namespace fw
