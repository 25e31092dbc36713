// The core plugins through a real application under the session's X server:
// a page of the application's own content calls the commands through the
// page API, exactly as a page would, and reports every answer back to a
// test command. The application runs once; each test reads its answers.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "framework/framework.h"

namespace {

// The script awaits each step before the next, so the order of the table matters: the window and
// webview lists are read before `create` adds a third window, and `theme_dark` is read right after
// `set_dark`. An answer is stored under its step's name as `{ok: true, value}` or `{ok: false,
// error}`, so one refused command does not stop the steps after it. The two `until` results are
// plain booleans. Nothing is sent until the end, when one `report` call carries the answers
// together.
constexpr const char* kPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>plugins</title></head><body><script>
'use strict';
const invoke = (key, args) => window.__FW__.core.invoke(key, args);
const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
// Polls a test command until it answers `want` (a hang guard of about 20 s).
async function until(key, want) {
  for (let i = 0; i < 400; i++) {
    if ((await invoke(key)) === want) return true;
    await pause(50);
  }
  return false;
}
window.addEventListener('load', async () => {
  if (location.pathname !== '/index.html') return;  // the second window only listens
  const out = {};
  const steps = [
    ['name', 'plugin:app|name'],
    ['version', 'plugin:app|version'],
    ['identifier', 'plugin:app|identifier'],
    ['framework_version', 'plugin:app|framework_version'],
    ['package_kind', 'plugin:app|package_kind'],
    ['multiple', 'plugin:app|supports_multiple_windows'],
    ['inner_size', 'plugin:window|inner_size'],
    ['title', 'plugin:window|title'],
    ['is_maximized', 'plugin:window|is_maximized'],
    ['is_visible', 'plugin:window|is_visible'],
    ['is_decorated', 'plugin:window|is_decorated'],
    ['is_resizable', 'plugin:window|is_resizable'],
    ['scale_factor', 'plugin:window|scale_factor'],
    ['theme', 'plugin:window|theme'],
    ['windows', 'plugin:window|get_all_windows'],
    ['second_size', 'plugin:window|inner_size', { label: 'second' }],
    ['second_visible', 'plugin:window|is_visible', { label: 'second' }],
    ['second_title', 'plugin:window|title', { label: 'second' }],
    ['missing_title', 'plugin:window|title', { label: 'nope' }],
    ['current_monitor', 'plugin:window|current_monitor'],
    ['monitors', 'plugin:window|available_monitors'],
    ['monitor_at', 'plugin:window|monitor_from_point', { x: 5, y: 5 }],
    ['monitor_outside', 'plugin:window|monitor_from_point', { x: -50000, y: 5 }],
    ['activity', 'plugin:window|activity_name'],
    ['toggle_maximize', 'plugin:window|internal_toggle_maximize'],
    ['webviews', 'plugin:webview|get_all_webviews'],
    ['webview_size', 'plugin:webview|webview_size'],
    ['webview_position', 'plugin:webview|webview_position'],
    ['app_config', 'plugin:path|resolve_directory', { directory: 'appConfig', path: 'settings.json' }],
    ['image', 'plugin:image|new'],
    ['set_dark', 'plugin:app|set_theme', { theme: 'dark' }],
    ['theme_dark', 'plugin:window|theme'],
    ['set_unknown_theme', 'plugin:app|set_theme', { theme: 'blue' }],
    ['set_default', 'plugin:app|set_theme', { theme: null }],
    ['theme_default', 'plugin:window|theme'],
    ['create', 'plugin:window|create',
      { options: { label: 'made', url: 'other.html', title: 'Made', visible: false, width: 200, height: 100 } }],
    ['create_again', 'plugin:window|create', { options: { label: 'made' } }],
    ['made_size', 'plugin:window|inner_size', { label: 'made' }],
    ['made_title', 'plugin:window|title', { label: 'made' }],
  ];
  for (const [name, key, args] of steps) out[name] = await settle(invoke(key, args));

  const registered = await settle(invoke('plugin:app|register_listener', { event: 'app-event' }));
  out.registered = registered;
  out.second_registered = await settle(invoke('plugin:app|register_listener', { event: 'app-event' }));
  out.removed = await settle(invoke('plugin:app|remove_listener', { event: 'app-event', id: registered.value }));

  out.devtools_before = await settle(invoke('devtools_open'));
  out.toggle_open = await settle(invoke('plugin:webview|internal_toggle_devtools'));
  out.devtools_opened = await until('devtools_open', true);
  out.toggle_close = await settle(invoke('plugin:webview|internal_toggle_devtools'));
  out.devtools_closed = await until('devtools_open', false);

  await invoke('report', { results: out });
});
</script></body></html>
)html";

// Serves a single page. Another path finds nothing here, so `/other.html` ends at `/index.html`
// through the fallback, while the document keeps its own path; the script tells the windows apart
// by that path.
class TestAssets : public fw::Assets {
 public:
  std::optional<std::string> get(std::string_view path) const override {
    if (path == "/index.html") return std::string(kPage);
    return std::nullopt;
  }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries() const override { return {}; }
  std::vector<std::string> csp_hashes(std::string_view) const override { return {}; }
};

// Every framework command and the test's own, from this program's own
// content in any window: what the tests call must pass the access check.
fw::AccessData open_access() {
  fw::CommandAccessTable allowed;
  // Adds one rule per key that admits local content whatever the window's label, so `main`,
  // `second` and the later `made` are covered alike.
  auto grant = [&](const std::string& key) {
    fw::AccessRule rule;
    rule.local_content = true;
    rule.window_patterns.emplace_back("*");
    allowed[key].push_back(std::move(rule));
  };
  // The names must match those in the page's steps: a step whose command is left out here would
  // come back as an error answer in place of a value.
  const std::map<std::string, std::vector<std::string>> keys{
      {"app", {"name", "version", "identifier", "framework_version", "package_kind", "supports_multiple_windows",
               "register_listener", "remove_listener", "set_theme"}},
      {"window", {"inner_size", "title", "is_maximized", "is_visible", "is_decorated", "is_resizable",
                  "scale_factor", "theme", "get_all_windows", "current_monitor", "available_monitors",
                  "monitor_from_point", "activity_name", "internal_toggle_maximize", "create"}},
      {"webview", {"get_all_webviews", "webview_size", "webview_position", "internal_toggle_devtools"}},
      {"path", {"resolve_directory"}},
      {"image", {"new"}},
  };
  for (const auto& [plugin, commands] : keys) {
    for (const auto& command : commands) grant("plugin:" + plugin + "|" + command);
  }
  grant("report");
  grant("devtools_open");
  return fw::AccessData({}, std::move(allowed), {}, true);
}

// Carries the outcome from the application's run to the tests. The handler, the hang guard and the
// suite's set-up take `lock`; the test bodies read without it, because they start only after the
// run has returned and the last write is done.
struct Session {
  std::mutex lock;
  std::condition_variable changed;
  bool reported = false;
  bool ended = false;
  fw::Json results;
  std::string run_error;
  // Stays at -1 when the run fails with an error, so that case differs from the 0 of a reported
  // run and the 2 of the hang guard.
  int status = -1;
};

// Built on first use and kept until the program ends, so the detached guard thread can use it
// after the function that started it has returned.
Session& session() {
  static Session s;
  return s;
}

bool handle(const fw::Invoke& call) {
  if (call.command() == "report") {
    {
      // The inner block frees the lock before the call is answered and the application is told to
      // exit.
      std::lock_guard guard(session().lock);
      session().results = call.args().value("results", fw::Json());
      session().reported = true;
    }
    call.resolve(nullptr);
    call.app().exit(0);
    return true;
  }
  if (call.command() == "devtools_open") {
    // The call is captured by value, so the copy in the callback can answer even if the callback
    // runs after `handle` has returned.
    auto ran = call.window().with_webview([call](WebKitWebView* view) {
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
      const bool extras = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
      // The inspector has a web view of its own only while it is open, so a null one means closed.
      // With developer extras off the answer is false as well.
      call.resolve(extras && webkit_web_inspector_get_web_view(inspector) != nullptr);
    });
    if (!ran) call.reject(ran.error().message);
    return true;
  }
  return false;
}

// Runs as the application's setup. It builds both windows before it starts the hang guard, so a
// failed build returns its error without leaving a thread behind.
fw::Result<> open_windows(const fw::App& app) {
  // No `url` is set, so this window depends on the default leading to `/index.html`, the one path
  // on which the script does its work.
  fw::WindowAttributes main;
  main.label = "main";
  main.title = "Plugin window";
  main.inner_size = fw::Size{640, 480};
  if (auto built = app.build_window(std::move(main)); !built) return std::unexpected(built.error());
  fw::WindowAttributes second;
  second.label = "second";
  second.title = "Second";
  second.url = fw::AppUrl{"other.html"};  // the same page through the fallback chain
  second.inner_size = fw::Size{320, 200};
  second.visible = false;
  if (auto built = app.build_window(std::move(second)); !built) return std::unexpected(built.error());
  // A hang guard: a page that never reports still ends the run.
  std::thread([app] {
    std::unique_lock guard(session().lock);
    // The wait lets go of the lock while it sleeps and checks `ended` under it, so a run that
    // ended before the wait began is noticed at once. It yields false only when 90 seconds pass
    // without an end, well beyond the two polls of about 20 seconds each.
    if (!session().changed.wait_for(guard, std::chrono::seconds(90), [] { return session().ended; })) {
      // Unlocked first because the set-up takes the same lock after the run, to record the status.
      guard.unlock();
      app.exit(2);
    }
  }).detach();
  return {};
}

class CorePluginsInWindow : public ::testing::Test {
 protected:
  // Runs once for the suite and blocks until the application exits; after that the answers no
  // longer change.
  static void SetUpTestSuite() {
    fw::AppContext context;
    context.settings.product_name = "Plugin-test";
    context.settings.app_version = "2.3.4";
    context.settings.app_identifier = "org.example.plugintest";
    context.package.name = "Plugin-test";
    // The pre-release part makes this differ from `app_version` above, so the expected
    // `2.3.4-beta.1` shows that the `version` command reads the package and not the settings.
    context.package.version = fw::SemVer{2, 3, 4, "beta.1", ""};
    context.access = open_access();
    context.assets = std::make_unique<TestAssets>();
    fw::Builder builder;
    // The lock must not be held during the run, since both the handler and the guard thread take
    // it.
    auto status = builder.context(std::move(context)).invoke_handler(handle).setup(open_windows).run();
    std::lock_guard guard(session().lock);
    session().ended = true;
    if (status) {
      session().status = *status;
    } else {
      session().run_error = status.error().message;
    }
    session().changed.notify_all();
  }

  // Looks an answer up without copying it. An unknown name, or a run without a report, gives a
  // shared null.
  const fw::Json& result(const std::string& name) {
    static const fw::Json none;
    const auto& all = session().results;
    return all.contains(name) ? all[name] : none;
  }
  // Expects success and returns the payload. The `false` default makes an answer without an `ok`
  // field count as a failure; `error` below uses `true` for the same reason.
  fw::Json value(const std::string& name) {
    const fw::Json& r = result(name);
    EXPECT_EQ(r.value("ok", false), true) << name << ": " << r;
    return r.value("value", fw::Json());
  }
  fw::Json error(const std::string& name) {
    const fw::Json& r = result(name);
    EXPECT_EQ(r.value("ok", true), false) << name << ": " << r;
    return r.value("error", fw::Json());
  }
};

TEST_F(CorePluginsInWindow, TheRunEndedByThePagesReport) {
  EXPECT_EQ(session().run_error, "");
  EXPECT_EQ(session().status, 0);
  EXPECT_TRUE(session().reported);
}

TEST_F(CorePluginsInWindow, AppIdentityComesFromTheContext) {
  EXPECT_EQ(value("name"), "Plugin-test");
  EXPECT_EQ(value("version"), "2.3.4-beta.1");
  EXPECT_EQ(value("identifier"), "org.example.plugintest");
  EXPECT_EQ(value("framework_version"), std::string(fw::framework_version()));
  EXPECT_EQ(value("package_kind"), "deb");
  EXPECT_EQ(value("multiple"), true);
}

TEST_F(CorePluginsInWindow, WindowQueriesAnswerTheCallingWindowOrTheLabelledOne) {
  EXPECT_EQ(value("inner_size"), (fw::Json{{"width", 640}, {"height", 480}}));
  EXPECT_EQ(value("title"), "Plugin window");
  EXPECT_EQ(value("is_maximized"), false);
  EXPECT_EQ(value("is_visible"), true);
  EXPECT_EQ(value("is_decorated"), true);
  EXPECT_EQ(value("is_resizable"), true);
  EXPECT_EQ(value("scale_factor"), 1.0);
  EXPECT_EQ(value("second_size"), (fw::Json{{"width", 320}, {"height", 200}}));
  EXPECT_EQ(value("second_visible"), false);
  EXPECT_EQ(value("second_title"), "Second");
  EXPECT_EQ(error("missing_title"), "window `nope` not found");
  // The order of the labels is not checked, hence the set. `made` is absent because the list was
  // read before `create`.
  const fw::Json windows = value("windows");
  EXPECT_EQ(std::set<std::string>(windows.begin(), windows.end()), (std::set<std::string>{"main", "second"}));
  EXPECT_EQ(error("activity"), "not supported on this platform");
  EXPECT_EQ(value("toggle_maximize"), nullptr);
}

TEST_F(CorePluginsInWindow, CreateBuildsAWindowFromThePagesOptions) {
  EXPECT_EQ(value("create"), nullptr);
  EXPECT_EQ(error("create_again"), "a window labelled `made` already exists");
  EXPECT_EQ(value("made_size"), (fw::Json{{"width", 200}, {"height", 100}}));
  EXPECT_EQ(value("made_title"), "Made");
}

TEST_F(CorePluginsInWindow, MonitorsInPhysicalPixels) {
  // The session's X server has one 1920 x 1080 screen.
  const fw::Json monitor = value("current_monitor");
  EXPECT_EQ(monitor["size"], (fw::Json{{"width", 1920}, {"height", 1080}}));
  EXPECT_EQ(monitor["position"], (fw::Json{{"x", 0}, {"y", 0}}));
  EXPECT_EQ(monitor["scaleFactor"], 1);
  EXPECT_TRUE(monitor["workArea"].contains("size"));
  EXPECT_EQ(value("monitors"), fw::Json::array({monitor}));
  // The point (5, 5) lies on the one screen and finds the same monitor, while x = -50000 lies
  // outside it and gives null rather than an error.
  EXPECT_EQ(value("monitor_at"), monitor);
  EXPECT_EQ(value("monitor_outside"), nullptr);
}

TEST_F(CorePluginsInWindow, WebviewsCarryTheirWindowsLabels) {
  const fw::Json webviews = value("webviews");
  ASSERT_TRUE(webviews.is_array());
  std::set<std::pair<std::string, std::string>> pairs;
  for (const auto& w : webviews) pairs.emplace(w.value("label", ""), w.value("windowLabel", ""));
  EXPECT_EQ(pairs, (std::set<std::pair<std::string, std::string>>{{"main", "main"}, {"second", "second"}}));
  EXPECT_EQ(value("webview_size"), (fw::Json{{"width", 640}, {"height", 480}}));
  EXPECT_EQ(value("webview_position"), (fw::Json{{"x", 0}, {"y", 0}}));
}

TEST_F(CorePluginsInWindow, NamedDirectoryUnderTheIdentifier) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(value("app_config"), std::string(config) + "/org.example.plugintest/settings.json");
}

TEST_F(CorePluginsInWindow, ThemeFollowsTheApplicationsChoice) {
  // The answers were gathered in this order: light, dark, a refused name, then null, which brings
  // light back.
  EXPECT_EQ(value("theme"), "light");
  EXPECT_EQ(value("set_dark"), nullptr);
  EXPECT_EQ(value("theme_dark"), "dark");
  EXPECT_EQ(error("set_unknown_theme"),
            "invalid args `theme` for command `plugin:app|set_theme`: expected \"light\", \"dark\" or null");
  EXPECT_EQ(value("set_default"), nullptr);
  EXPECT_EQ(value("theme_default"), "light");
}

TEST_F(CorePluginsInWindow, AppListenersGetDistinctIds) {
  const fw::Json first = value("registered");
  const fw::Json second = value("second_registered");
  EXPECT_TRUE(first.is_number_unsigned());
  EXPECT_NE(first, second);
  EXPECT_EQ(value("removed"), nullptr);
}

TEST_F(CorePluginsInWindow, DevtoolsToggleOpensAndClosesTheInspector) {
  EXPECT_EQ(value("devtools_before"), false);
  EXPECT_EQ(value("toggle_open"), nullptr);
  // `until` gives a bare boolean without an `ok` field, so it is read with `result`; false would
  // mean that 400 polls went by without the wanted state.
  EXPECT_EQ(result("devtools_opened"), true);
  EXPECT_EQ(value("toggle_close"), nullptr);
  EXPECT_EQ(result("devtools_closed"), true);
}

TEST_F(CorePluginsInWindow, PluginsWithoutACounterpartAnswerInThePage) {
  EXPECT_EQ(error("image"), "the image plugin is not available on this shell");
}

}  // namespace
