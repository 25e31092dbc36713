// A real framework application under the session's X server: pages of the
// own content and of a foreign HTTPS origin call test commands, listen for
// events, and the test thread (never the main thread) drives the windows.
// The loop runs once per process; the last test ends it.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "framework/framework.h"
#include "framework/test_support.h"
#include "test_app.h"
#include "test_https_server.h"

namespace {

using fw::Json;
using fwtest::call_in_page;
using fwtest::running;

const fw::Window& main_window() { return *running().main; }

std::string own(const std::string& path) { return "app://localhost/" + path; }

std::string host_page(const Json& spec) {
  char* query = g_uri_escape_string(spec.dump().c_str(), nullptr, FALSE);
  std::string out = std::string("host.html?spec=") + query;
  g_free(query);
  return out;
}

Json rejected(const std::string& error) { return {{"ok", false}, {"error", error}}; }
Json resolved(const Json& value) { return {{"ok", true}, {"value", value}}; }

class Framework : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fwtest::load(main_window(), own("blank.html"))); }
};

TEST_F(Framework, CommandAnswersAndErrorsRejectThePromise) {
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('test_echo', {a: [1, 'x'], b: null})"),
            resolved({{"a", {1, "x"}}, {"b", nullptr}}));
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('test_fail', {message: 'it broke'})"),
            rejected("it broke"));
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('test_drop', {})"),
            rejected("Command test_drop returned no answer"));
}

TEST_F(Framework, ArgumentErrorTextsByteForByte) {
  struct Case {
    const char* args;
    Json expected;
  };
  const Case cases[] = {
      {"{}", rejected("invalid args `text` for command `test_args`: command test_args missing required key text")},
      {"{text: 5}",
       rejected("invalid args `text` for command `test_args`: invalid type: integer `5`, expected a string")},
      {"new Uint8Array([1, 2, 3])",
       rejected("invalid args `text` for command `test_args`: command test_args expected a value for key text "
                "but the IPC call used a bytes payload")},
      {"{text: 'hi', rate: null, total: null}", resolved({{"text", "hi"}, {"rate", 1.0}, {"total", 0}})},
      {"{text: 'hi', rate: 'fast'}",
       rejected("invalid args `rate` for command `test_args`: invalid type: string \"fast\", expected f64")},
      {"{text: 'hi', total: -1}",
       rejected("invalid args `total` for command `test_args`: invalid value: integer `-1`, expected u64")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_in_page(main_window(), std::string("__FW__.core.invoke('test_args', ") + c.args + ")"),
              c.expected)
        << c.args;
  }
}

TEST_F(Framework, UnknownNamesAndNamesOutsideTheTable) {
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('test_unhandled', {})"),
            rejected("Command test_unhandled not found"));
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('TEST_ECHO', {})"),
            rejected("Command TEST_ECHO not allowed by ACL"));
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('plugin:window|close', {})"),
            rejected("Command plugin:window|close not allowed by ACL"));
}

TEST_F(Framework, TaskAnswersAfterTheHandlerReturned) {
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('test_later', {})"),
            resolved({{"main_thread", false}, {"job", "from the blocking pool"}, {"failed_job_gave_nothing", true}}));
}

TEST_F(Framework, ContextValuesReachThePage) {
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('test_context')"),
            resolved({{"name", "Framework-test"},
                      {"version", "2.3.4"},
                      {"identifier", "org.example.framework-test"},
                      {"window", "main"},
                      {"local", true}}));
}

TEST_F(Framework, WrongOrMissingInvokeKeyIsRefusedBeforeTheHandler) {
  const int before = running().counted.load();
  auto send = [](const std::string& headers) {
    return "fetch('ipc://localhost/test_count', {method: 'POST', headers: " + headers +
           ", body: '{}'}).then(r => r.text().then(t => ({status: r.status, body: JSON.parse(t)})))";
  };
  const Json refused = resolved({{"status", 400}, {"body", "the call carries no valid invoke key"}});
  EXPECT_EQ(call_in_page(main_window(), send("{'Fw-Invoke-Key': '0123456789abcdef0123456789abcdef'}")), refused);
  EXPECT_EQ(call_in_page(main_window(), send("{}")), refused);
  EXPECT_EQ(running().counted.load(), before);
  // The page API's own key is accepted.
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('test_count', {})"), resolved(before + 1));
}

// A value nested 100,000 levels deep is refused while it is parsed; copying
// or writing it would overflow the main thread's stack.
TEST_F(Framework, DeeplyNestedArgumentsAreRefused) {
  const std::string send =
      "(command, members) => { const deep = '['.repeat(100000) + ']'.repeat(100000);"
      "return fetch('ipc://localhost/' + encodeURIComponent(command), {method: 'POST', headers: "
      "{'Content-Type': 'application/json', 'Fw-Invoke-Key': '" + fw::testing::invoke_key() + "'}, "
      "body: '{' + members + deep + '}'}).then(r => r.text().then(t => ({status: r.status, body: JSON.parse(t)})));}";
  struct Case {
    const char* command;
    const char* members;
    const char* key;
  };
  const Case cases[] = {
      {"plugin:event|emit", "\"event\": \"test:deep\", \"payload\": ", "payload"},
      {"plugin:event|emit_to", "\"target\": \"main\", \"event\": \"test:deep\", \"payload\": ", "payload"},
      {"plugin:event|listen", "\"event\": \"test:deep\", \"handler\": 1, \"extra\": ", "extra"},
      {"test_echo", "\"value\": ", "value"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_in_page(main_window(), "(" + send + ")('" + c.command + "', '" + c.members + "')"),
              resolved({{"status", 400},
                        {"body", std::string("invalid args `") + c.key + "` for command `" + c.command +
                                     "`: nested deeper than 256 levels"}}))
        << c.command;
  }
  // The program is still there, and a deep value within the limit travels.
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('test_echo', JSON.parse('[' + '['.repeat(254) + "
                                        "']'.repeat(254) + ']')).then(v => JSON.stringify(v).length)"),
            resolved(510));
}

// A body is read only for a call that passed every check that needs none of
// it, never on the own-content scheme, and a page call's body has a cap.
TEST_F(Framework, BodiesAreReadOnlyForAdmittedCallsUpToTheCap) {
  const std::string key = fw::testing::invoke_key();
  auto send = [&](const std::string& address, const std::string& method, const std::string& sent_key) {
    return "fetch('" + address + "', {method: '" + method + "', headers: {'Fw-Invoke-Key': '" + sent_key +
           "'}, body: 'x'.repeat(1 << 20)}).then(r => r.status)";
  };
  const std::uint64_t before = fw::testing::body_bytes_read();
  EXPECT_EQ(call_in_page(main_window(), send("ipc://localhost/test_echo", "POST", "wrong")), resolved(400));
  EXPECT_EQ(call_in_page(main_window(), send("ipc://localhost/test_echo", "PUT", key)), resolved(400));
  EXPECT_EQ(call_in_page(main_window(), send("ipc://localhost/TEST_ECHO", "POST", key)), resolved(400));
  EXPECT_EQ(call_in_page(main_window(), send(own("blank.html"), "POST", key)), resolved(200));
  const Json foreign = {{"src", running().https_origin + "/frame.html?key=" + key}};
  ASSERT_TRUE(fwtest::load(main_window(), own(host_page(foreign))));
  EXPECT_EQ(call_in_page(main_window(), "window.__frame"),
            resolved({{"status", 400}, {"body", "Command test_count not allowed by ACL"}}));
  EXPECT_EQ(fw::testing::body_bytes_read(), before);

  // An admitted call's body is read, exactly.
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('test_echo', {s: 'x'.repeat(1000)}).then(v => v.s.length)"),
            resolved(1000));
  EXPECT_EQ(fw::testing::body_bytes_read(), before + 1000 + std::string(R"({"s":""})").size());

  // Up to the cap the bytes reach the command, one byte more is refused.
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('test_args', new Uint8Array(64 << 20))"),
            rejected("invalid args `text` for command `test_args`: command test_args expected a value for key text "
                     "but the IPC call used a bytes payload"));
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('test_args', new Uint8Array((64 << 20) + 1))"),
            rejected("the arguments of command test_args are larger than 64 MiB"));
}

TEST_F(Framework, ForeignAndSandboxedSubframesAreRefusedByOrigin) {
  const int before = running().counted.load();
  const std::string key = fw::testing::invoke_key();
  ASSERT_EQ(key.size(), 32u);
  const Json foreign = {{"src", running().https_origin + "/frame.html?key=" + key}};
  ASSERT_TRUE(fwtest::load(main_window(), own(host_page(foreign))));
  EXPECT_EQ(call_in_page(main_window(), "window.__frame"),
            resolved({{"status", 400}, {"body", "Command test_count not allowed by ACL"}}));

  // A sandboxed frame has the opaque origin "null".
  const std::string srcdoc =
      "<script>fetch('ipc://localhost/test_count', {method: 'POST', headers: {'Fw-Invoke-Key': '" + key +
      "'}, body: '{}'}).then(r => r.text().then(t => parent.postMessage({status: r.status, body: JSON.parse(t)}, "
      "'*')))</script>";
  const Json sandboxed = {{"sandbox", true}, {"srcdoc", srcdoc}};
  ASSERT_TRUE(fwtest::load(main_window(), own(host_page(sandboxed))));
  EXPECT_EQ(call_in_page(main_window(), "window.__frame"),
            resolved({{"status", 400}, {"body", "Command test_count not allowed by ACL"}}));
  EXPECT_EQ(running().counted.load(), before);
  // Subframes get no page API at all, not even those of the own content.
  ASSERT_TRUE(fwtest::load(main_window(), own("blank.html")));
  EXPECT_EQ(call_in_page(main_window(),
                         "new Promise(r => { const f = document.createElement('iframe');"
                         "f.onload = () => r([typeof f.contentWindow.__FW__, typeof f.contentWindow.__fwtest_init]);"
                         "f.src = 'app://localhost/blank.html'; document.body.appendChild(f); })"),
            resolved({"undefined", "undefined"}));
  // The window's own script ran in the top frame, after the page API.
  EXPECT_EQ(call_in_page(main_window(), "window.__fwtest_init"), resolved("object"));
}

// Listeners belong to the page shown: a listen of another origin (here an
// admitted one, from a subframe holding the key; in life also the page shown
// before, whose call arrives after the next page committed) registers nothing.
TEST_F(Framework, ListenOfAnotherOriginThanTheShownPageIsRefused) {
  const std::string query = "key=" + fw::testing::invoke_key() + "&command=plugin%3Aevent%7Clisten&args=" +
                            "%7B%22event%22%3A%22test%3Aframe%22%2C%22handler%22%3A1%7D";
  const Json foreign = {{"src", running().https_origin + "/frame.html?" + query}};
  ASSERT_TRUE(fwtest::load(main_window(), own(host_page(foreign))));
  EXPECT_EQ(call_in_page(main_window(), "window.__frame"),
            resolved({{"status", 400}, {"body", "the calling page is not the page its window shows"}}));
  // The same origin's page, once the window shows it, may listen.
  ASSERT_TRUE(fwtest::load(main_window(), running().https_origin + "/top.html"));
  EXPECT_EQ(call_in_page(main_window(), "__FW__.event.listen('test:frame', () => {}).then(f => typeof f)"),
            resolved("function"));
}

// A page that listens while it is still being parsed is the page shown by
// then, also right after a switch between the own content and a remote site.
TEST_F(Framework, ListenWhileThePageParsesIsAdmitted) {
  for (int round = 0; round < 4; ++round) {
    for (const std::string& page : {own("early.html"), running().https_origin + "/early.html"}) {
      ASSERT_TRUE(fwtest::load(main_window(), page));
      ASSERT_EQ(call_in_page(main_window(), "window.__early"), resolved("listening")) << page;
      running().app->emit("test:early", round);
      EXPECT_TRUE(fwtest::eventually(
          [&] { return call_in_page(main_window(), "window.__early_got") == resolved(round); }))
          << page;
    }
  }
}

TEST_F(Framework, RemoteTopFrameCallsAsItsOrigin) {
  ASSERT_TRUE(fwtest::load(main_window(), running().https_origin + "/top.html"));
  EXPECT_EQ(call_in_page(main_window(), "document.title"), resolved("remote"));
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('test_context')"),
            resolved({{"name", "Framework-test"},
                      {"version", "2.3.4"},
                      {"identifier", "org.example.framework-test"},
                      {"window", "main"},
                      {"local", false}}));
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('test_echo', {})"),
            rejected("Command test_echo not allowed by ACL"));
}

TEST_F(Framework, OwnContentAddressesAllShowThePlaceholder) {
  for (const char* path : {"", "index.html", "index", "nothing/here", "deep/path.html?q=1", "%7Ex"}) {
    ASSERT_TRUE(fwtest::load(main_window(), own(path)));
    EXPECT_EQ(call_in_page(main_window(), "document.title"), resolved("placeholder")) << path;
  }
  EXPECT_EQ(call_in_page(main_window(), "typeof window.__FW__.core.invoke"), resolved("function"));
}

TEST_F(Framework, EventsReachOnlyAdmittedListeners) {
  auto& app = *running().app;
  auto listener = app.build_window({.label = "second-listener", .url = fw::AppUrl{"blank.html"}});
  ASSERT_TRUE(listener) << listener.error().message;
  auto quiet = app.build_window({.label = "second-quiet", .url = fw::AppUrl{"blank.html"}});
  ASSERT_TRUE(quiet);
  auto outsider = app.build_window({.label = "outsider", .url = fw::AppUrl{"blank.html"}});
  ASSERT_TRUE(outsider);
  for (const auto* w : {&*listener, &*quiet, &*outsider}) ASSERT_TRUE(fwtest::load(*w, own("blank.html")));

  const std::string listen =
      "(() => { window.__got = []; window.__wake = null;"
      "return __FW__.event.listen('test:ping', e => { window.__got.push(e.payload); if (window.__wake) "
      "window.__wake(); }).then(() => 'listening'); })()";
  EXPECT_EQ(call_in_page(*listener, listen), resolved("listening"));
  EXPECT_EQ(call_in_page(*outsider, listen), rejected("Command plugin:event|listen not allowed by ACL"));
  EXPECT_EQ(call_in_page(*quiet, "(() => { window.__got = []; return 'ready'; })()"), resolved("ready"));

  app.emit("test:ping", {{"n", 1}});
  EXPECT_EQ(call_in_page(*listener,
                         "window.__got.length ? window.__got : new Promise(r => { window.__wake = () => "
                         "r(window.__got); })"),
            resolved(Json::array({{{"n", 1}}})));
  EXPECT_EQ(call_in_page(*quiet, "window.__got"), resolved(Json::array()));
  EXPECT_EQ(call_in_page(*outsider, "window.__got"), resolved(Json::array()));

  // A page can emit too; after unlisten nothing more arrives.
  EXPECT_EQ(call_in_page(*listener, "__FW__.event.emit('test:ping', 'from the page')"), resolved(nullptr));
  EXPECT_TRUE(fwtest::eventually([&] {
    return call_in_page(*listener, "window.__got.length") == resolved(2);
  }));
  // A new page drops the old page's listeners.
  ASSERT_TRUE(fwtest::load(*listener, own("blank.html")));
  app.emit("test:ping", 3);
  EXPECT_EQ(call_in_page(*listener, "typeof window.__got"), resolved("undefined"));

  for (const auto* w : {&*listener, &*quiet, &*outsider}) EXPECT_TRUE(w->close());
  EXPECT_TRUE(fwtest::eventually([&] { return !app.get_window("outsider"); }));
}

// A payload given as JSON text reaches the page as it is, members in order.
TEST_F(Framework, JsonTextPayloadKeepsItsMemberOrder) {
  EXPECT_EQ(call_in_page(main_window(),
                         "(() => { window.__texts = []; return __FW__.event.listen('test:ordered', "
                         "e => window.__texts.push(JSON.stringify(e.payload))).then(() => 'listening'); })()"),
            resolved("listening"));
  const std::string progress = R"({"received":5,"total":1000,"percent":1})";
  EXPECT_TRUE(running().app->emit_json("test:ordered", progress));
  EXPECT_TRUE(fwtest::eventually([&] { return call_in_page(main_window(), "window.__texts") == resolved({progress}); }));
  auto bad = running().app->emit_json("test:ordered", "{\"received\":");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "the payload of event test:ordered is not JSON");
}

TEST_F(Framework, EmitToReachesOnlyTheTarget) {
  auto& app = *running().app;
  auto a = app.build_window({.label = "second-a", .url = fw::AppUrl{"blank.html"}});
  auto b = app.build_window({.label = "second-b", .url = fw::AppUrl{"blank.html"}});
  ASSERT_TRUE(a && b);
  const std::string listen =
      "(() => { window.__got = []; return __FW__.event.listen('test:to', e => window.__got.push(e.payload))"
      ".then(() => 'listening'); })()";
  for (const auto* w : {&*a, &*b}) {
    ASSERT_TRUE(fwtest::load(*w, own("blank.html")));
    EXPECT_EQ(call_in_page(*w, listen), resolved("listening"));
  }
  EXPECT_EQ(call_in_page(*a, "__FW__.event.emitTo('second-b', 'test:to', {to: 'b'})"), resolved(nullptr));
  EXPECT_EQ(call_in_page(*a, "__FW__.event.emitTo({kind: 'WebviewWindow', label: 'second-a'}, 'test:to', 'a')"),
            resolved(nullptr));
  EXPECT_TRUE(fwtest::eventually([&] { return call_in_page(*b, "window.__got") == resolved({{{"to", "b"}}}); }));
  EXPECT_TRUE(fwtest::eventually([&] { return call_in_page(*a, "window.__got") == resolved({"a"}); }));
  EXPECT_EQ(call_in_page(*a, "__FW__.event.emit('bad name', 1)"),
            rejected("invalid args `event` for command `plugin:event|emit`: Event name must include only "
                     "alphanumeric characters, `-`, `/`, `:` and `_`."));
  EXPECT_TRUE(a->close());
  EXPECT_TRUE(b->close());
}

TEST_F(Framework, WindowOperationsFromAWorkerThread) {
  ASSERT_FALSE(fw::on_main_thread());
  auto& app = *running().app;
  auto second = app.build_window({.label = "second-ops", .url = fw::AppUrl{"blank.html"}, .title = "Ops",
                                  .inner_size = fw::Size{500, 400}, .min_inner_size = fw::Size{200, 150}});
  ASSERT_TRUE(second) << second.error().message;
  auto again = app.build_window({.label = "second-ops"});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "a window labelled `second-ops` already exists");
  auto bad = app.build_window({.label = "bad label"});
  ASSERT_FALSE(bad);
  EXPECT_FALSE(app.build_window({.label = ""}));

  EXPECT_TRUE(second->set_decorations(false));
  EXPECT_TRUE(second->set_inner_size(fw::Size{640, 480}));
  EXPECT_TRUE(second->center());
  auto state = second->state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->title, "Ops");
  EXPECT_FALSE(state->decorated);
  EXPECT_TRUE(state->visible);
  ASSERT_TRUE(state->min_inner_size);
  EXPECT_EQ(state->min_inner_size->width, 200);
  EXPECT_TRUE(fwtest::eventually([&] {
    auto s = second->state();
    return s && s->inner_size.width == 640 && s->inner_size.height == 480;
  }));

  EXPECT_TRUE(second->hide());
  EXPECT_TRUE(fwtest::eventually([&] { return second->state() && !second->state()->visible; }));
  EXPECT_TRUE(second->show());
  EXPECT_TRUE(fwtest::eventually([&] { return second->state() && second->state()->visible; }));

  // Navigate, read the address, evaluate a script, run with the web view.
  EXPECT_TRUE(second->navigate(own("index.html")));
  EXPECT_TRUE(fwtest::eventually([&] { return second->url() == own("index.html"); }));
  EXPECT_TRUE(second->eval("window.__evaluated = 7;"));
  EXPECT_TRUE(fwtest::eventually([&] { return call_in_page(*second, "window.__evaluated") == resolved(7); }));
  std::promise<bool> ran_on_main;
  ASSERT_TRUE(second->with_webview([&](WebKitWebView* view) {
    // The window carries the context's icon.
    GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))));
    ran_on_main.set_value(fw::on_main_thread() && icon && gdk_pixbuf_get_width(icon) == 4);
  }));
  EXPECT_TRUE(ran_on_main.get_future().get());
  EXPECT_TRUE(second->clear_all_browsing_data());

  std::atomic<int> destroyed{0};
  ASSERT_TRUE(second->on_window_event([&](const fw::WindowEvent& e) {
    if (e.kind == fw::WindowEventKind::destroyed) destroyed.fetch_add(1);
  }));
  EXPECT_EQ(app.windows().size(), 2u);
  ASSERT_TRUE(app.get_window("second-ops"));
  EXPECT_TRUE(second->close());
  EXPECT_TRUE(fwtest::eventually([&] { return destroyed.load() == 1; }));
  EXPECT_FALSE(app.get_window("second-ops"));
  auto gone = second->url();
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "window `second-ops` is closed");
}

// On the main thread the registration is inline: an event right after it is
// heard.
TEST_F(Framework, WindowEventListenerFromTheMainThreadHearsTheNextEvent) {
  auto window = running().app->build_window({.label = "second-events", .url = fw::AppUrl{"blank.html"}});
  ASSERT_TRUE(window);
  auto destroyed = std::make_shared<std::atomic<int>>(0);
  std::promise<fw::Result<>> registered;
  ASSERT_TRUE(window->with_webview([&, handle = *window](WebKitWebView* view) {
    registered.set_value(handle.on_window_event([destroyed](const fw::WindowEvent& e) {
      if (e.kind == fw::WindowEventKind::destroyed) destroyed->fetch_add(1);
    }));
    gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  }));
  EXPECT_TRUE(registered.get_future().get());
  EXPECT_TRUE(fwtest::eventually([&] { return !running().app->get_window("second-events"); }));
  EXPECT_EQ(destroyed->load(), 1);
}

TEST_F(Framework, FocusChangesReachWindowEventListeners) {
  auto& app = *running().app;
  struct Seen {
    std::atomic<int> gained{0}, lost{0};
  };
  auto seen = std::make_shared<Seen>();  // the listener outlives this test
  ASSERT_TRUE(main_window().on_window_event([seen](const fw::WindowEvent& e) {
    if (e.kind == fw::WindowEventKind::focused) seen->gained.fetch_add(1);
    if (e.kind == fw::WindowEventKind::unfocused) seen->lost.fetch_add(1);
  }));
  auto other = app.build_window({.label = "second-focus", .url = fw::AppUrl{"blank.html"}});
  ASSERT_TRUE(other);
  EXPECT_TRUE(main_window().set_focus());
  EXPECT_TRUE(fwtest::eventually([&] { return seen->gained.load() > 0; }));
  EXPECT_TRUE(other->set_focus());
  EXPECT_TRUE(fwtest::eventually([&] { return seen->lost.load() > 0; }));
  EXPECT_TRUE(main_window().set_focus());
  EXPECT_TRUE(fwtest::eventually([&] { return seen->gained.load() > 1; }));
  auto state = main_window().state();
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->focused);
  EXPECT_TRUE(other->close());
}

TEST_F(Framework, BrowsingDataLivesUnderTheIdentifierAndIsCleared) {
  EXPECT_EQ(call_in_page(main_window(),
                         "(() => { localStorage.setItem('kept', 'yes'); return localStorage.getItem('kept'); })()"),
            resolved("yes"));
  const char* data_home = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(data_home, nullptr) << "run inside tools/test-session";
  EXPECT_TRUE(fwtest::eventually([&] {
    return std::filesystem::is_directory(std::filesystem::path(data_home) / "org.example.framework-test");
  }));
  // Another view of the same origin sees the item once the storage holds it;
  // only then can a clearing not race with the write.
  auto other = running().app->build_window({.label = "second-storage", .url = fw::AppUrl{"blank.html"}});
  ASSERT_TRUE(other);
  ASSERT_TRUE(fwtest::load(*other, own("blank.html")));
  EXPECT_TRUE(fwtest::eventually(
      [&] { return call_in_page(*other, "localStorage.getItem('kept')") == resolved("yes"); }));

  ASSERT_TRUE(main_window().clear_all_browsing_data());
  EXPECT_TRUE(fwtest::eventually(
      [&] {
        return fwtest::load(*other, own("blank.html")) &&
               call_in_page(*other, "localStorage.getItem('kept')") == resolved(nullptr);
      },
      std::chrono::seconds(30)));
  EXPECT_TRUE(other->close());
}

TEST_F(Framework, ManagedStateByType) {
  auto& app = *running().app;
  struct Counter {
    int value;
  };
  EXPECT_EQ(app.state<Counter>(), nullptr);
  EXPECT_TRUE(app.manage(Counter{1}));
  EXPECT_FALSE(app.manage(Counter{2}));
  ASSERT_NE(app.state<Counter>(), nullptr);
  EXPECT_EQ(app.state<Counter>()->value, 1);
}

// Last: ends the loop, then checks that operations fail at once.
TEST(ZLoopEnd, OperationsAfterTheLoopEndedFailWithoutHanging) {
  auto& app = *running().app;
  const fw::Window window = main_window();
  EXPECT_TRUE(app.exit(5));
  running().loop_ended_future.wait();
  EXPECT_EQ(running().run_status.load(), 5);
  auto url = window.url();
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error().message, "event loop is not running");
  EXPECT_FALSE(window.show());
  EXPECT_FALSE(window.navigate(own("index.html")));
  EXPECT_FALSE(window.with_webview([](WebKitWebView*) {}));
  EXPECT_FALSE(app.build_window({.label = "late"}));
  EXPECT_FALSE(fw::post_to_main([] {}));
  EXPECT_FALSE(app.emit_json("test:late", "1"));
  EXPECT_FALSE(app.exit(0));
}

// The process-level behaviour runs in a child process of this same program.
struct ChildRun {
  int exit_code = -1;
  int signal = 0;
  std::string output;
};

ChildRun run_child(const std::string& mode, const std::string& env = "") {
  const std::string command = env + " '" + std::filesystem::read_symlink("/proc/self/exe").string() +
                              "' --child " + mode + " 2>&1";
  ChildRun out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
  // popen runs a shell, which reports a child's signal as 128 + signal.
  if (out.exit_code > 128) out.signal = out.exit_code - 128;
  return out;
}

TEST(Process, ExitRequestEndsTheLoopWithItsStatus) {
  auto child = run_child("exit-status");
  EXPECT_EQ(child.exit_code, 7) << child.output;
  EXPECT_NE(child.output.find("loop ended with 7"), std::string::npos) << child.output;
}

TEST(Process, ClosingTheLastWindowEndsTheLoopWithZero) {
  auto child = run_child("close-last");
  EXPECT_EQ(child.exit_code, 0) << child.output;
  EXPECT_NE(child.output.find("loop ended with 0"), std::string::npos) << child.output;
}

TEST(Process, SetupFailureIsFatal) {
  auto child = run_child("setup-fails");
  EXPECT_EQ(child.signal, SIGABRT) << child.output;
  EXPECT_NE(child.output.find("Failed to setup app: no window today\n"), std::string::npos) << child.output;
  EXPECT_EQ(child.output.find("loop ended"), std::string::npos) << child.output;
}

TEST(Process, NoDisplayIsAnErrorOfTheBuilder) {
  auto child = run_child("exit-status", "env -u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(child.exit_code, 3) << child.output;
  EXPECT_NE(child.output.find("run failed: error while creating the toolkit application"), std::string::npos)
      << child.output;
}

int child_main(const std::string& mode) {
  fw::Builder builder;
  builder.context(fwtest::make_context()).setup([mode](const fw::App& app) -> fw::Result<> {
    if (mode == "setup-fails") return fw::fail("no window today");
    auto window = app.build_window({.label = "main", .url = fw::AppUrl{"blank.html"}});
    if (!window) return std::unexpected(window.error());
    if (mode == "exit-status") app.exit(7);
    if (mode == "close-last") (void)window->close();
    return {};
  });
  auto status = builder.run();
  if (!status) {
    std::printf("run failed: %s\n", status.error().message.c_str());
    return 3;
  }
  std::printf("loop ended with %d\n", *status);
  return *status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return child_main(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  const char* root = std::getenv("TMPDIR");
  const std::filesystem::path dir =
      std::filesystem::path(root ? root : "/tmp") / ("framework-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  fwtest::HttpsServer https(dir.string());
  running().https_origin = https.origin();
  fw::testing::allow_tls_certificate(https.certificate_path(), {"127.0.0.1"});

  int tests_status = 1;
  std::thread tester;
  fw::Builder builder;
  builder.context(fwtest::make_context())
      .invoke_handler(fwtest::handle_command)
      .setup([&](const fw::App& app) -> fw::Result<> {
        running().app = app;
        auto main = app.build_window({.label = "main",
                                      .url = fw::AppUrl{"blank.html"},
                                      .title = "Framework test",
                                      .init_scripts = {"window.__fwtest_init = typeof window.__FW__;"}});
        if (!main) return std::unexpected(main.error());
        running().main = *main;
        tester = std::thread([&tests_status] {
          tests_status = RUN_ALL_TESTS();
          running().app->exit(0);  // when the last test did not run
        });
        return {};
      });
  auto status = builder.run();
  running().run_status.store(status ? *status : -1);
  running().loop_ended.set_value();
  if (!status) {
    std::fprintf(stderr, "the framework did not run: %s\n", status.error().message.c_str());
    return 1;
  }
  tester.join();
  std::filesystem::remove_all(dir);
  return tests_status;
}
