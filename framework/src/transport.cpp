#include "transport.h"

#include <glib.h>

#include <cstdio>
#include <utility>

#include "app_core.h"
#include "call_args.h"
#include "core_plugins.h"
#include "events.h"
#include "main_thread.h"
#include "page_scripts.h"
#include "percent_decode.h"
#include "reply_state.h"
#include "web_view.h"
#include "window_core.h"

namespace fw::detail {
namespace {

// Only a frame whose origin may read the answer gets it; the check itself
// never relies on this.
SchemeRequest::Headers answer_headers(const SchemeRequest& request) {
  SchemeRequest::Headers headers;
  headers.emplace_back("Access-Control-Allow-Origin", request.origin.value_or("*"));
  headers.emplace_back("Cache-Control", "no-store");
  return headers;
}

// Refuses a call before it reached any command.
void refuse(SchemeRequest& request, const std::string& message) {
  request.respond(400, "application/json", Json(message).dump(-1, ' ', false, Json::error_handler_t::replace),
                  answer_headers(request));
}

// A reply handle whose answer travels back to the request on the main thread.
Reply make_reply(const std::shared_ptr<SchemeRequest>& request, const std::string& command) {
  auto sink = [request](bool ok, std::string json) mutable {
    auto finish = [request, ok, json = std::move(json)]() mutable {
      request->respond(ok ? 200 : 400, "application/json", std::move(json), answer_headers(*request));
    };
    // Most answers are given on the main thread: sent at once, nothing posted.
    if (on_main_thread() && loop_running()) return finish();
    // After the loop has ended the answer cannot reach the page any more.
    (void)run_on_main(std::move(finish));
  };
  return Reply(std::make_shared<Reply::State>(command, std::move(sink)));
}

std::optional<std::string> decode_command(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) return std::nullopt;
  auto out = percent_decode(path);
  if (!out || !g_utf8_validate(out->data(), static_cast<gssize>(out->size()), nullptr)) return std::nullopt;
  return out;
}

bool is_local_address(std::string_view address) {
  const std::string_view own = own_content_origin();
  if (address == own || (address.starts_with(own) && address.substr(own.size()).starts_with('/'))) return true;
  // Any address of a scheme the framework serves itself.
  const std::string prefix = std::string(kOwnScheme) + ":";
  return address.starts_with(prefix);
}

void dispatch(const std::shared_ptr<AppCore>& app, const Invoke& call, WindowCore& caller) {
  const std::string& key = call.command();
  constexpr std::string_view kPlugin = "plugin:";
  if (key.starts_with(kPlugin)) {
    const std::string_view rest = std::string_view(key).substr(kPlugin.size());
    const auto bar = rest.find('|');
    if (bar != std::string_view::npos) {
      const std::string_view plugin = rest.substr(0, bar);
      const std::string_view command = rest.substr(bar + 1);
      const bool known = plugin == "event" ? handle_event_plugin(command, call, caller)
                                           : handle_core_plugin(plugin, command, call);
      if (known) return;
    }
  } else if (app->handler && app->handler(call)) {
    return;
  }
  call.reject("Command " + key + " not found");
}

}  // namespace

CallOrigin call_origin(std::string_view address) {
  if (is_local_address(address)) return CallOrigin::local();
  return CallOrigin::remote(std::string(address));
}

std::expected<AdmittedCall, std::string> admit_page_call(SchemeRequest& request, const CallCheck* check) {
  if (request.method != "POST") return std::unexpected("page calls are POST requests");
  if (!check) return std::unexpected(kLoopNotRunning);
  if (!request.invoke_key || !same_key(*request.invoke_key, check->invoke_key)) {
    return std::unexpected("the call carries no valid invoke key");
  }
  auto command = decode_command(request.path);
  if (!command) return std::unexpected("the call names no valid command");
  // The engine names the origin of every call a page makes; a request
  // without one is no page's call, and the web view's address would name the
  // window's page instead of the request's sender.
  if (!request.origin) return std::unexpected("the call carries no origin");
  const std::optional<std::string> label = check->caller_label();
  if (!label) return std::unexpected("the calling web view belongs to no window");
  CallOrigin origin = call_origin(*request.origin);
  // One web view per window: the web view's label is its window's.
  auto admitted = check->access.check(*command, *label, *label, origin);
  if (!admitted) return std::unexpected(admitted.error());

  // Only an admitted call's body is read.
  auto body = request.read_body(kMaxCallBody);
  if (!body) {
    return std::unexpected("the arguments of command " + *command +
                           (body.error() == BodyError::too_large
                                ? " are larger than " + std::to_string(kMaxCallBody >> 20) + " MiB"
                                : " could not be read"));
  }
  AdmittedCall call{std::move(*command), Json(), std::nullopt, std::move(origin)};
  if (request.content_type.starts_with("application/octet-stream")) {
    call.bytes = std::move(*body);
  } else {
    auto parsed = parse_call_args(*body, call.command);
    if (!parsed) return std::unexpected(parsed.error().message);
    call.args = std::move(*parsed);
  }
  return call;
}

void handle_page_call(std::shared_ptr<SchemeRequest> request) {
  require_main_thread("handle_page_call");
  auto app = current_app();
  std::shared_ptr<WindowCore> caller;
  std::optional<CallCheck> check;
  if (app) {
    check.emplace(app->invoke_key, app->context.access, [&]() -> std::optional<std::string> {
      caller = app->window_of(request->view);
      if (!caller || !caller->alive.load()) return std::nullopt;
      return caller->label;
    });
  }
  // Nothing may have a side effect before the call is admitted.
  auto admitted = admit_page_call(*request, check ? &*check : nullptr);
  if (!admitted) {
    refuse(*request, admitted.error());
    return;
  }

  AdmittedCall& taken = *admitted;
  Reply reply = make_reply(request, taken.command);
  request.reset();  // the reply holds it now
  Invoke call(taken.command, std::move(taken.args), std::move(taken.bytes), Window(caller), caller->label,
              std::move(taken.origin), App(app), reply);
  try {
    dispatch(app, call, *caller);
  } catch (const std::exception& e) {
    call.reject("Command " + call.command() + " failed: " + e.what());
  } catch (...) {
    call.reject("Command " + call.command() + " failed");
  }
}

}  // namespace fw::detail
