// The public window handle: every operation from any thread, inline on the
// main thread and posted elsewhere; value-returning ones wait for the answer.
#include <utility>

#include "main_thread.h"
#include "web_view.h"
#include "window_core.h"

namespace fw {
namespace {

using detail::WindowCore;

Result<> gone(const WindowCore& w) { return fail("window `" + w.label + "` is closed"); }

// Posts a void operation; it is dropped if the window is gone by then.
Result<> post_op(const std::shared_ptr<WindowCore>& core, std::function<void(WindowCore&)> op) {
  if (!core) return fail("no such window");
  // Only a call on the main thread with the loop running is told at once that the window is
  // closed. For other calls the check below runs later, and a skipped operation gives its caller
  // no error.
  if (on_main_thread() && detail::loop_running() && !core->alive.load()) return gone(*core);
  // The lambda owns a reference to the core, so the memory stays valid until it runs, even if the
  // window is destroyed first.
  return detail::run_on_main([core, op = std::move(op)] {
    // detach nulls both `window` and `webview`, so after this check an operation may use either
    // without testing it again.
    if (core->alive.load() && core->window) op(*core);
  });
}

// Unlike post_op, this reports a window that is gone as an error whatever the thread, since the
// caller waits for the answer. Callers name T because it cannot be deduced from a lambda.
template <class T>
Result<T> ask(const std::shared_ptr<WindowCore>& core, std::function<T(WindowCore&)> question) {
  if (!core) return fail("no such window");
  return detail::call_on_main<T>([core, question = std::move(question)]() -> Result<T> {
    if (!core->alive.load() || !core->window) return std::unexpected(gone(*core).error());
    return question(*core);
  });
}

}  // namespace

const std::string& Window::label() const noexcept { return core_->label; }

Result<> Window::show() const { return post_op(core_, detail::window_show); }
Result<> Window::hide() const { return post_op(core_, detail::window_hide); }
Result<> Window::close() const { return post_op(core_, detail::window_close); }
Result<> Window::set_focus() const { return post_op(core_, detail::window_focus); }
Result<> Window::maximize() const { return post_op(core_, detail::window_maximize); }
Result<> Window::unmaximize() const { return post_op(core_, detail::window_unmaximize); }

Result<> Window::set_fullscreen(bool on) const {
  return post_op(core_, [on](WindowCore& w) { detail::window_fullscreen(w, on); });
}

Result<> Window::set_decorations(bool on) const {
  return post_op(core_, [on](WindowCore& w) { detail::window_decorations(w, on); });
}

Result<> Window::set_inner_size(Size logical) const {
  return post_op(core_, [logical](WindowCore& w) { detail::window_inner_size(w, logical); });
}

Result<> Window::center() const { return post_op(core_, detail::window_center); }

Result<WindowState> Window::state() const {
  return ask<WindowState>(core_, [](WindowCore& w) { return detail::window_state(w); });
}

Result<std::string> Window::url() const {
  return ask<std::string>(core_, [](WindowCore& w) { return w.webview->uri(); });
}

// The text moves into the operation, which may run after this call has returned.
Result<> Window::navigate(std::string url) const {
  return post_op(core_, [url = std::move(url)](WindowCore& w) { w.webview->load(url); });
}

Result<> Window::clear_all_browsing_data() const {
  return post_op(core_, [](WindowCore& w) { w.webview->clear_browsing_data(); });
}

// fn runs on the main thread. The pointer belongs to the window's web view, which detach lets go,
// so fn must not keep it past the window's life.
Result<> Window::with_webview(std::function<void(WebKitWebView*)> fn) const {
  return post_op(core_, [fn = std::move(fn)](WindowCore& w) { fn(w.webview->view()); });
}

// A listener added from inside another listener is first called for the next event, since notify
// walks a copy.
Result<> Window::on_window_event(std::function<void(const WindowEvent&)> fn) const {
  // Inline on the main thread like every operation, so that no event that
  // comes after the registration is missed.
  return post_op(core_, [fn = std::move(fn)](WindowCore& w) { w.listeners.push_back(fn); });
}

Result<> Window::eval(std::string script) const {
  return post_op(core_, [script = std::move(script)](WindowCore& w) { w.webview->eval(script); });
}

}  // namespace fw
