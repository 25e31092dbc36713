// The application the window tests run: test pages served as own content,
// test commands, an access table, and helpers that drive real pages from the
// test thread (which is not the main thread).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "framework/framework.h"

namespace fwtest {

class HttpsServer;

// A test_shown_later call: admitted, then held until the test lets it look
// at what its window shows.
struct LaterLook {
  std::promise<void> arrived;
  std::promise<void> go;
  std::shared_future<void> go_future = go.get_future().share();
  std::promise<fw::Json> seen;
};

// Handles of the running application, set by the setup hook.
struct Running {
  std::optional<fw::App> app;
  std::optional<fw::Window> main;
  std::atomic<int> counted{0};  // test_count calls that reached the handler
  std::promise<void> loop_ended;
  std::shared_future<void> loop_ended_future = loop_ended.get_future().share();
  std::atomic<int> run_status{-1};
  std::string https_origin;  // of the test's HTTPS server, e.g. "https://127.0.0.1:4433"
  std::string foreign_origin;  // the same server as "https://localhost:4433"
  std::string plain_origin;    // a plain HTTP server on 127.0.0.1
  HttpsServer* https = nullptr;
  std::array<LaterLook, 2> later_looks;  // by the call's `look` argument
};
Running& running();

// A page that listens for "test:early" while it is parsed; `window.__early`
// settles with "listening" or the refusal, `window.__early_got` takes the payload.
std::string early_listen_page();

// Pages, commands and access rules of the test application.
fw::AppContext make_context();
bool handle_command(const fw::Invoke& call);

// Runs `body` as the body of an async function in the window's top frame and
// returns its value as JSON text; the body returns a JSON-able value. Fails
// when the page cannot run it within `limit` (a hang guard, not a speed goal).
fw::Result<fw::Json> run_js(const fw::Window& window, const std::string& body,
                            std::chrono::seconds limit = std::chrono::seconds(20));

// Awaits a page call made by `expression` and reports {ok, value} or {ok:false, error}.
fw::Json call_in_page(const fw::Window& window, const std::string& expression);

// Loads `uri` and waits until it finished loading.
fw::Result<> load(const fw::Window& window, const std::string& uri,
                  std::chrono::seconds limit = std::chrono::seconds(20));

// Waits until the window's web view no longer loads and its address is one
// that `at` accepts, for a load the page or the server decides on. It asks
// the view, never the page: a call sent into a page while another page
// replaces it may go unanswered.
fw::Result<> loaded_at(const fw::Window& window, const std::function<bool(const std::string&)>& at,
                       std::chrono::seconds limit = std::chrono::seconds(20));

// Waits until `done` holds or `limit` passes; true when it held.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10));

}  // namespace fwtest
