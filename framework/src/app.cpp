// The public application handle.
#include <gtk/gtk.h>

#include "app_core.h"
#include "events.h"
#include "main_thread.h"
#include "test_support_registry.h"
#include "web_view.h"
#include "window_core.h"

namespace fw {

// Building runs through call_on_main, so the caller may be on another thread. The closure holds
// its own reference to the core, and a failed build comes back as the error of build_window_core.
Result<Window> App::build_window(WindowAttributes attributes) const {
  auto core = core_;
  return detail::call_on_main<Window>([core, attributes = std::move(attributes)]() mutable -> Result<Window> {
    auto built = detail::build_window_core(core, std::move(attributes));
    if (!built) return std::unexpected(built.error());
    return Window(std::move(*built));
  });
}

std::optional<Window> App::get_window(std::string_view label) const {
  auto found = core_->find_window(label);
  if (!found) return std::nullopt;
  return Window(std::move(found));
}

std::vector<Window> App::windows() const {
  std::vector<Window> out;
  for (auto& core : core_->all_windows()) out.emplace_back(std::move(core));
  return out;
}

bool App::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  return core_->manage(type, std::move(value));
}

// The pointer is borrowed. The core never replaces or removes a managed value, so it stays valid
// for as long as the core lives.
void* App::state_erased(std::type_index type) const { return core_->state(type); }

namespace detail {

// Delivers to every web view with a listener for `event`, or only to the one
// labelled `target`.
void deliver_event(const AppCore& app, const std::string& event, const std::string& payload_json,
                   const std::optional<std::string>& target) {
  require_main_thread("deliver_event");
  // The loop walks a copy of the window list, so windows_lock_ is not held during delivery and a
  // window added or forgotten meanwhile cannot invalidate the iteration.
  for (const auto& window : app.all_windows()) {
    if (!window->alive.load() || !window->webview) continue;
    if (target && window->label != *target) continue;
    auto at = window->page_listeners.find(event);
    if (at == window->page_listeners.end() || at->second.empty()) continue;
    // One delivery carries all listener ids of the page: three listeners for the same event mean
    // one deliver_event call with three ids, counted once by note_delivery.
    std::vector<std::uint32_t> ids(at->second.begin(), at->second.end());
    window->webview->deliver_event(event, payload_json, ids);
    note_delivery(window->label, event);
  }
}

Result<> emit_event_text(const std::shared_ptr<AppCore>& app, std::string_view event, std::string payload_json,
                         std::optional<std::string> target) {
  // The closure owns copies of the name, payload and target, because `event` is only a view and
  // its text may be gone when the closure runs.
  return run_on_main([app, name = std::string(event), text = std::move(payload_json), target = std::move(target)] {
    deliver_event(*app, name, text, target);
  });
}

Result<> emit_event(const std::shared_ptr<AppCore>& app, std::string_view event, const Json& payload,
                    std::optional<std::string> target) {
  // The replace handler turns invalid UTF-8 in the payload into U+FFFD; the default handler would
  // throw here. The -1 keeps the text on one line.
  return emit_event_text(app, event, payload.dump(-1, ' ', false, Json::error_handler_t::replace),
                         std::move(target));
}

}  // namespace detail

void App::emit(std::string_view event, Json payload) const {
  (void)detail::emit_event(core_, event, payload, std::nullopt);
}

Result<> App::emit_json(std::string_view event, std::string payload_json) const {
  // Only the syntax is checked, without building a value, and the caller's text is then passed on
  // as it was written.
  if (!Json::accept(payload_json)) return fail("the payload of event " + std::string(event) + " is not JSON");
  return detail::emit_event_text(core_, event, std::move(payload_json), std::nullopt);
}

bool App::exit(int status) const {
  auto core = core_;
  // The status is stored before the quit is requested, so Builder::run finds it once the loop has
  // returned.
  core->exit_status.store(status);
  return detail::run_on_main([core] {
           // The toolkit pointer is main-thread data and is null before run creates it and after
           // teardown, so it is tested inside the closure.
           if (core->toolkit) g_application_quit(G_APPLICATION(core->toolkit));
         })
      .has_value();
}

const AppContext& App::context() const { return core_->context; }

}  // namespace fw
