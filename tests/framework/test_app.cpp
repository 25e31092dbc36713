/*
 * Serves the test pages from memory, answers the test commands, and drives real pages from a
 * thread that is not the main one. The context carries the pages and the access table, while the
 * command handler answers through the call itself or through the process-wide Running state. Page
 * driving rests on one primitive: a script is posted to the web view, its JSON text comes back
 * through a promise, and the caller waits on the future with a limit. The load helpers poll that
 * primitive and the view's own state. The HTTPS origin must be in Running before the context is
 * built.
 */
#include "test_app.h"

#include <webkit2/webkit2.h>

#include <map>
#include <thread>

namespace fwtest {

// Built on first use, which C++ makes safe across threads, and shared by the whole process. A
// promise can be set only once, so the one-shot members here serve a single run.
Running& running() {
  static Running state;
  return state;
}

namespace {

// Built once and unchanged afterwards, so views into its strings stay valid while the process
// runs.
const std::map<std::string, std::string>& pages() {
  static const std::string kEarlyListenPage = early_listen_page();
  static const std::map<std::string, std::string> files = {
      {"/index.html", "<!doctype html><html><head><title>placeholder</title></head><body></body></html>\n"},
      {"/blank.html", "<!doctype html><title>blank</title><body>blank</body>"},
      {"/early.html", kEarlyListenPage},
      // Hosts a subframe given in the query (spec=JSON) and keeps what it posts back.
      {"/host.html", R"(<!doctype html><title>host</title><script>
window.__frame = new Promise(resolve => addEventListener('message', e => resolve(e.data)));
</script><body><script>
const f = document.createElement('iframe');
const spec = JSON.parse(new URLSearchParams(location.search).get('spec'));
if (spec.sandbox) { f.setAttribute('sandbox', 'allow-scripts'); f.srcdoc = spec.srcdoc; } else { f.src = spec.src; }
document.body.appendChild(f);
</script></body>)"},
  };
  return files;
}

class TestAssets final : public fw::Assets {
 public:
  // The lookup is exact, leading slash included: "/blank.html" is found, "blank.html" gives
  // nullopt.
  std::optional<std::string> get(std::string_view path) const override {
    auto at = pages().find(std::string(path));
    if (at == pages().end()) return std::nullopt;
    return at->second;
  }
  // Paths and spans point into the static map instead of copies, so the result may outlive this
  // object. The size leaves out the string's terminating null.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries() const override {
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
    for (const auto& [path, content] : pages()) {
      out.emplace_back(path, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    }
    return out;
  }
  std::vector<std::string> csp_hashes(std::string_view) const override { return {}; }
};

fw::AccessRule local_rule() {
  fw::AccessRule rule;
  rule.local_content = true;
  rule.window_patterns = {fw::LabelPattern("main"), fw::LabelPattern("second*")};
  return rule;
}

// 4 x 4 blue pixels: enough to prove the window takes the context's icon.
constexpr std::uint8_t kIcon[4 * 4 * 4] = {
#define PX 0x20, 0x40, 0xc0, 0xff
    PX, PX, PX, PX, PX, PX, PX, PX, PX, PX, PX, PX, PX, PX, PX, PX
#undef PX
};

// What the call's window shows, what its web view's address is, and the page
// the call came from when that is the page shown.
fw::Json shown_facts(const fw::Invoke& call) {
  // A missing page becomes JSON null, which a test can tell apart from an address.
  auto href = [](const std::shared_ptr<const weburl::url>& page) {
    return page ? fw::Json(page->href()) : fw::Json();
  };
  // A failed read of the address is also reported as null, so this command still answers.
  auto current = call.window().url();
  return {{"calling", href(call.calling_page())},
          {"shown", href(call.window().shown_page())},
          {"current", current ? fw::Json(*current) : fw::Json()}};
}

}  // namespace

std::string early_listen_page() {
  return R"(<!doctype html><title>early</title><script>
window.__early = __FW__.event.listen('test:early', e => { window.__early_got = e.payload; })
  .then(() => 'listening', e => String(e));
</script>)";
}

fw::AppContext make_context() {
  fw::AppContext context;
  context.settings.product_name = "Framework-test";
  context.settings.app_version = "2.3.4";
  context.settings.app_identifier = "org.example.framework-test";
  context.package.name = "Framework-test";
  context.package.version = fw::SemVer{2, 3, 4, "", ""};
  context.window_icon = fw::Icon{std::span(kIcon), 4, 4};
  context.assets = std::make_unique<TestAssets>();
  fw::CommandAccessTable allowed;
  for (const char* key : {"test_echo", "test_fail", "test_args", "test_later", "test_drop", "test_context",
                          "test_count", "test_shown", "test_shown_later", "test_unhandled", "plugin:event|listen", "plugin:event|unlisten",
                          "plugin:event|emit", "plugin:event|emit_to", "plugin:app|register_listener",
                          "plugin:app|remove_listener"}) {
    allowed[key].push_back(local_rule());
  }
  // Pages of the test's HTTPS origin may ask for the context and listen,
  // nothing else.
  for (const char* key : {"test_context", "test_shown", "test_shown_later", "plugin:event|listen"}) {
    // The pattern takes the origin as it stands at this call; setting the origin later has no
    // effect on this context. If it does not compile, the key keeps its local rule alone.
    auto remote = fw::UrlPattern::compile(running().https_origin);
    if (!remote) continue;
    fw::AccessRule rule;
    rule.remote = std::move(*remote);
    rule.window_patterns = {fw::LabelPattern("main")};
    // Added beside the local rule, not in its place: "test_context" ends up with two rules, and
    // the remote one names window "main" but not "second*".
    allowed[key].push_back(std::move(rule));
  }
  context.access = fw::AccessData({}, std::move(allowed), {}, true);
  return context;
}

// The result says whether the name was recognised, not whether the command succeeded: a rejected
// or unanswered call still gives true. "test_unhandled" has an access rule but no branch here, so
// it takes the false path.
bool handle_command(const fw::Invoke& call) {
  const std::string& name = call.command();
  if (name == "test_echo") {
    call.resolve(call.args());
  } else if (name == "test_fail") {
    auto message = call.arg_string("message");
    // Rejects in both cases, with the given message or, when the argument cannot be read, with
    // that error's text.
    call.reject(message ? *message : message.error().message);
  } else if (name == "test_args") {
    // Taken in order; the first failure is the answer.
    auto text = call.arg_string("text");
    // The comma expression rejects first and then returns true, because a bad argument is still a
    // handled call.
    if (!text) return call.reject(text.error().message), true;
    auto rate = call.arg_opt_number("rate");
    if (!rate) return call.reject(rate.error().message), true;
    auto total = call.arg_opt_u64("total");
    if (!total) return call.reject(total.error().message), true;
    // Absent optional arguments take defaults: with only text "a" the answer is text "a", rate
    // 1.0, total 0.
    call.resolve({{"text", *text}, {"rate", rate->value_or(1.0)}, {"total", total->value_or(0)}});
  } else if (name == "test_later") {
    // Holds the task back until the handler's last step sets the promise, so the answer comes from
    // later work and not from within the handler. A shared_future can be copied into the task, and
    // its state outlives this local pointer.
    auto returned = std::make_shared<std::promise<void>>();
    auto seen = returned->get_future().share();
    fw::spawn_task([call, seen] {
      seen.wait();  // the handler has returned by now
      fw::spawn_blocking([] { return std::string("from the blocking pool"); },
                         [call](std::optional<std::string> from_pool) {
                           // This job throws on purpose, so that the callback can report whether a
                           // failed job arrives as an empty optional. The first job's result is
                           // carried along for the same answer.
                           fw::spawn_blocking([]() -> int { throw std::runtime_error("job failed"); },
                                              [call, from_pool](std::optional<int> failed) {
                                                call.resolve({{"main_thread", fw::on_main_thread()},
                                                              {"job", from_pool.value_or("none")},
                                                              {"failed_job_gave_nothing", !failed.has_value()}});
                                              });
                         });
    });
    returned->set_value();
  } else if (name == "test_drop") {
    // Recognised, then dropped unanswered.
  } else if (name == "test_context") {
    const auto& context = call.app().context();
    call.resolve({{"name", context.package.name},
                  {"version", context.package.version.to_string()},
                  {"identifier", context.settings.app_identifier},
                  {"window", call.window().label()},
                  {"local", call.origin().kind == fw::CallOrigin::Kind::local}});
  } else if (name == "test_shown") {
    call.resolve(shown_facts(call));
  } else if (name == "test_shown_later") {
    // A task that looks only when the test says so; the page may be gone by
    // then, so the facts go to the test, not to the page.
    auto look = call.arg_opt_u64("look");
    // The tests run in this order so that each dereference is valid: unreadable, absent, then out
    // of range. With two slots, 0 and 1 pass and 2 is rejected.
    if (!look || !*look || **look >= running().later_looks.size()) return call.reject("bad look"), true;
    LaterLook& slot = running().later_looks[**look];
    // Tells the test that the call was admitted. A slot takes one call per process, since setting
    // its promise again would throw.
    slot.arrived.set_value();
    // The slot is captured by reference, which holds because Running is static. The facts are read
    // only after the test sets `go`, and they reach the test before the page is answered.
    fw::spawn_task([call, &slot] {
      slot.go_future.wait();
      slot.seen.set_value(shown_facts(call));
      call.resolve(nullptr);
    });
  } else if (name == "test_count") {
    running().counted.fetch_add(1);
    call.resolve(running().counted.load());
  } else {
    return false;
  }
  return true;
}

namespace {

// Passed through the C callback as a raw pointer. Once the script is posted, on_called owns it; if
// posting fails, run_js frees it.
struct JsOutcome {
  std::promise<fw::Result<fw::Json>> promise;
};

void on_called(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership at once, so both the error path and the normal one free the outcome.
  std::unique_ptr<JsOutcome> outcome(static_cast<JsOutcome*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    outcome->promise.set_value(fw::fail(error ? error->message : "no value"));
    g_clear_error(&error);
    return;
  }
  // A body that returns nothing yields the text "undefined", which is not JSON. The parse is told
  // not to throw, so no exception crosses the C callback.
  char* text = jsc_value_to_string(value);
  g_object_unref(value);
  auto parsed = fw::Json::parse(text ? text : "null", nullptr, false);
  g_free(text);
  outcome->promise.set_value(parsed);
}

}  // namespace

// Must not run on the main thread: blocking there would keep the main loop from delivering
// on_called.
fw::Result<fw::Json> run_js(const fw::Window& window, const std::string& body, std::chrono::seconds limit) {
  auto* outcome = new JsOutcome();
  // The future is taken before posting, because on_called may delete the outcome any time after
  // that.
  auto answer = outcome->promise.get_future();
  // The inner async function lets the body use both await and return. For example, "return 1 + 1;"
  // comes back as the text "2" and is parsed to the number 2.
  const std::string wrapped = "return JSON.stringify(await (async () => {" + body + "})());";
  auto posted = window.with_webview([outcome, wrapped](WebKitWebView* view) {
    webkit_web_view_call_async_javascript_function(view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_called, outcome);
  });
  // A refused post is taken to mean that the lambda did not run, so no callback will free the
  // outcome.
  if (!posted) {
    delete outcome;
    return std::unexpected(posted.error());
  }
  // The outcome is not deleted on a timeout, since a late on_called still writes to it and frees
  // it.
  if (answer.wait_for(limit) != std::future_status::ready) return fw::fail("the page did not answer");
  return answer.get();
}

// Script errors and transport failures share one shape; the "run_js: " prefix marks the latter. A
// call that resolves to undefined gives {ok: true} without `value`, as JSON.stringify drops it.
fw::Json call_in_page(const fw::Window& window, const std::string& expression) {
  auto out = run_js(window, "try { return {ok: true, value: await (" + expression +
                                ")}; } catch (e) { return {ok: false, error: e}; }");
  if (!out) return {{"ok", false}, {"error", "run_js: " + out.error().message}};
  return *out;
}

namespace {

// The view's address once it no longer loads; nothing while it loads.
std::optional<std::string> address_when_idle(const fw::Window& window) {
  auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
  auto idle = answer->get_future();
  auto asked = window.with_webview([answer](WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    // An idle view without an address gives an empty string, which still counts as idle; only
    // nullopt means loading.
    answer->set_value(webkit_web_view_is_loading(view) ? std::nullopt
                                                       : std::optional<std::string>(uri ? uri : ""));
  });
  // A view that cannot be asked looks like one still loading, so pollers simply try again.
  if (!asked) return std::nullopt;
  return idle.get();
}

}  // namespace

// Done when the view no longer loads (the load asked for here cancels every
// earlier one) and the document is a new one (without the old one's mark)
// that finished loading.
fw::Result<> load(const fw::Window& window, const std::string& uri, std::chrono::seconds limit) {
  (void)run_js(window, "window.__fwtest_stale = true; return true;", std::chrono::seconds(5));
  auto posted = window.navigate(uri);
  if (!posted) return posted;
  const bool loaded = eventually(
      [&] {
        // Asked before the script runs, because a call into a page that is being replaced may go
        // unanswered.
        if (!address_when_idle(window)) return false;
        auto ready = run_js(window, "return !window.__fwtest_stale && document.readyState === 'complete';",
                            std::chrono::seconds(5));
        // A failed probe counts as "not yet". The mark sits on the old window object, so an idle
        // view that still shows the old document also fails here and is polled again.
        return ready && *ready == fw::Json(true);
      },
      limit);
  if (!loaded) return fw::fail("the page did not load: " + uri);
  return {};
}

// An `at` that also accepts the address from before the expected load can succeed before that load
// begins.
fw::Result<> loaded_at(const fw::Window& window, const std::function<bool(const std::string&)>& at,
                       std::chrono::seconds limit) {
  std::optional<std::string> last;
  const bool loaded = eventually(
      [&] {
        // Kept outside the lambda so that the failure text can tell a wrong address from a load
        // that never ended.
        last = address_when_idle(window);
        return last && at(*last);
      },
      limit);
  if (!loaded) return fw::fail(last ? "the view rests at another address: " + *last : "the view still loads");
  return {};
}

// The limit is checked between calls and does not interrupt `done`, so a slow `done` can overrun
// it.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look catches a condition that came true during the final sleep, and gives a zero
  // limit one check.
  return done();
}

}  // namespace fwtest
