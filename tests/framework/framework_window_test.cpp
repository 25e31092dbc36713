// A real framework application under the session's X server: pages of the
// own content and of a foreign HTTPS origin call test commands, listen for
// events, and the test thread (never the main thread) drives the windows.
// The loop runs once per process; the last test ends it.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "framework/framework.h"
#include "framework/test_support.h"
#include "scheme_request.h"
#include "test_app.h"
#include "test_https_server.h"
#include "transport.h"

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

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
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
      // A long string is quoted up to its 100th character, whole characters.
      {"{text: 'hi', rate: 'é'.repeat(100)}",
       rejected("invalid args `rate` for command `test_args`: invalid type: string \"" + repeat("é", 100) +
                "\", expected f64")},
      {"{text: 'hi', rate: 'a'.repeat(99) + 'é'.repeat(1 << 16)}",
       rejected("invalid args `rate` for command `test_args`: invalid type: string \"" + std::string(99, 'a') +
                "é…\", expected f64")},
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

// A request to the call scheme as the engine hands it over, made by the test.
class MadeRequest final : public fw::detail::SchemeRequest {
 public:
  std::expected<std::string, fw::detail::BodyError> read_body(std::size_t) override { return body; }
  void respond(int status, std::string, std::string text, Headers) override {
    if (!answered_.exchange(true)) answer.set_value({status, fw::Json::parse(text, nullptr, false)});
  }
  std::expected<std::string, fw::detail::BodyError> body;
  std::promise<std::pair<int, fw::Json>> answer;

 private:
  std::atomic<bool> answered_{false};
};

// Hands the transport a test_count call of the main window's web view with
// the invoke key, the given origin and body; gives the answer.
std::pair<int, fw::Json> made_call(std::optional<std::string> origin,
                                   std::expected<std::string, fw::detail::BodyError> body = "{}") {
  auto request = std::make_shared<MadeRequest>();
  request->method = "POST";
  request->host = "localhost";
  request->path = "/test_count";
  request->origin = std::move(origin);
  request->invoke_key = fw::testing::invoke_key();
  request->content_type = "application/json";
  request->body = std::move(body);
  auto answer = request->answer.get_future();
  auto posted = main_window().with_webview([request](WebKitWebView* view) {
    request->view = view;
    fw::detail::handle_page_call(request);
  });
  if (!posted || answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {0, nullptr};
  return answer.get();
}

// A body that breaks off while it is read is no call: half of it never
// reaches a command.
TEST_F(Framework, CallWhoseBodyCannotBeReadIsRefused) {
  const int before = running().counted.load();
  EXPECT_EQ(made_call("app://localhost", std::unexpected(fw::detail::BodyError::unreadable)),
            std::make_pair(400, Json("the arguments of command test_count could not be read")));
  EXPECT_EQ(running().counted.load(), before);
}

// Without an Origin header a call is nobody's: the window's page is not taken
// for its sender.
TEST_F(Framework, CallWithoutAnOriginIsRefused) {
  const auto call = [](std::optional<std::string> origin) { return made_call(std::move(origin)); };
  const int before = running().counted.load();
  EXPECT_EQ(call(std::nullopt), std::make_pair(400, Json("the call carries no origin")));
  EXPECT_EQ(running().counted.load(), before);
  // The same request with the page's origin reaches the command.
  EXPECT_EQ(call("app://localhost"), std::make_pair(200, Json(before + 1)));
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

// A load that the application starts changes the web view's address at once,
// while the page before it still runs, and calls it sent before are still
// being handled. Until the new page commits, the window shows the old page
// and those calls are that page's; once a page of another origin has
// committed, they are no page's that the window shows.
TEST_F(Framework, APendingLoadIsNotTheShownPage) {
  const std::string top = running().https_origin + "/top.html";
  const std::string held = running().foreign_origin + "/held.html";
  auto& looks = running().later_looks;
  ASSERT_TRUE(fwtest::load(main_window(), top));
  ASSERT_TRUE(main_window().eval("__FW__.core.invoke('test_shown_later', {look: 0}).catch(() => {});"
                                 "__FW__.core.invoke('test_shown_later', {look: 1}).catch(() => {});"));
  for (auto& look : looks) ASSERT_EQ(look.arrived.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

  ASSERT_TRUE(main_window().navigate(held));
  ASSERT_TRUE(running().https->wait_held(std::chrono::seconds(30)));
  looks[0].go.set_value();
  EXPECT_EQ(looks[0].seen.get_future().get(), Json({{"calling", top}, {"shown", top}, {"current", held}}));

  running().https->release_held();
  ASSERT_TRUE(fwtest::loaded_at(main_window(), [&](const std::string& uri) { return uri == held; }));
  EXPECT_EQ(call_in_page(main_window(), "document.title"), resolved("held"));
  looks[1].go.set_value();
  EXPECT_EQ(looks[1].seen.get_future().get(), Json({{"calling", nullptr}, {"shown", held}, {"current", held}}));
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

// The page API and its key reach only documents whose origin the access
// table may admit: the own content and the test's HTTPS origin here.
TEST_F(Framework, PageApiOnlyInDocumentsTheTableMayAdmit) {
  const std::string probe = "[document.title, typeof window.__FW__, typeof window.__FW_INVOKE_KEY__]";
  struct Case {
    std::string address;
    Json seen;
  };
  const Case cases[] = {
      {own("blank.html"), resolved({"blank", "object", "undefined"})},
      {running().https_origin + "/top.html", resolved({"remote", "object", "undefined"})},
      {running().foreign_origin + "/top.html", resolved({"remote", "undefined", "undefined"})},
      {running().plain_origin + "/top.html", resolved({"plain", "undefined", "undefined"})},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(fwtest::load(main_window(), c.address)) << c.address;
    EXPECT_EQ(call_in_page(main_window(), probe), c.seen) << c.address;
  }
  // A blob: document made by an admitted page is not of the admitted origin's
  // address form, and gets nothing either.
  ASSERT_TRUE(fwtest::load(main_window(), running().https_origin + "/top.html"));
  (void)call_in_page(main_window(),
                     "(location.href = URL.createObjectURL(new Blob(['<title>blob</title>'], {type: 'text/html'})),"
                     " true)");
  ASSERT_TRUE(fwtest::loaded_at(main_window(), [](const std::string& uri) { return uri.starts_with("blob:"); }));
  EXPECT_EQ(call_in_page(main_window(), "[location.protocol, " + probe + "]"),
            resolved({"blob:", {"blob", "undefined", "undefined"}}));
}

// A page that puts getters on Object.prototype or replaces the built-ins the
// page API uses sees neither the key nor the call, and calls still work.
TEST_F(Framework, PageCannotReachTheKeyThroughPrototypesOrBuiltIns) {
  const std::string key = fw::testing::invoke_key();
  ASSERT_EQ(key.size(), 32u);
  const char* tamperings[] = {
      "Object.defineProperty(Object.prototype, 'signal', {configurable: true, get() { spy(this); }})",
      "Object.defineProperty(Object.prototype, Symbol.iterator, {configurable: true, get() { spy(this); }})",
      "Object.defineProperty(Object.prototype, 'get', {configurable: true, get() { spy(this); }})",
      "window.fetch = function (...a) { spy(a); return original.fetch.apply(this, a); }",
      "JSON.stringify = function (...a) { spy(a); return original.stringify.apply(JSON, a); }",
      "Function.prototype.bind = function (...a) { spy(a); return original.bind.apply(this, a); }",
      "Reflect.apply = function (f, t, a) { spy(a); return original.apply(f, t, a); }",
      "Promise.prototype.then = function (...a) { spy(this); return original.then.apply(this, a); }",
      "Response.prototype.text = function () { const t = original.text.apply(this); original.then.call(t, spy); "
      "return t; }",
  };
  for (const char* tampering : tamperings) {
    ASSERT_TRUE(fwtest::load(main_window(), own("blank.html")));
    const std::string script = std::string(R"JS((async () => {
  const seen = [];
  const original = {fetch: window.fetch, stringify: JSON.stringify, bind: Function.prototype.bind,
                    apply: Reflect.apply, then: Promise.prototype.then, text: Response.prototype.text};
  const spy = (value) => {
    try {
      seen.push(original.stringify(value, (k, v) => (v instanceof Headers ? [...v] : v)));
    } catch (e) {
      seen.push(String(e));
    }
  };
  )JS") + tampering + R"JS(;
  const answer = await __FW__.core.invoke('test_echo', {x: 'call-7f3e'}).then((v) => v, (e) => ({error: String(e)}));
  return {answer, seen: original.stringify(seen)};
})())JS";
    const Json result = call_in_page(main_window(), script);
    ASSERT_EQ(result["ok"], true) << tampering << ": " << result;
    EXPECT_EQ(result["value"]["answer"], Json({{"x", "call-7f3e"}})) << tampering;
    const std::string seen = result["value"]["seen"].get<std::string>();
    EXPECT_EQ(seen.find(key), std::string::npos) << tampering << ": " << seen;
    // Nor do the call's arguments or answer pass through what the page replaced.
    EXPECT_EQ(seen.find("call-7f3e"), std::string::npos) << tampering << ": " << seen;
  }
}

// A remote page may not send a frame to the own content, where it would sit
// with local rights: neither its top frame nor a subframe. The own content
// may, and so may the application itself.
TEST_F(Framework, RemotePagesCannotOpenTheOwnContent) {
  auto refused = [](const std::string& address) {
    return fwtest::eventually([&] {
      const auto seen = fw::testing::refused_navigations();
      return std::find(seen.begin(), seen.end(), address) != seen.end();
    });
  };
  ASSERT_TRUE(fwtest::load(main_window(), running().https_origin + "/top.html"));
  EXPECT_EQ(call_in_page(main_window(), "(location.href = 'app://localhost/index.html?top', true)"), resolved(true));
  EXPECT_TRUE(refused("app://localhost/index.html?top"));
  EXPECT_EQ(call_in_page(main_window(), "[document.title, location.href]"),
            resolved({"remote", running().https_origin + "/top.html"}));

  const std::string add_frame =
      "(window.__f = document.createElement('iframe'), __f.src = 'app://localhost/blank.html?frame',"
      " document.body.appendChild(__f), true)";
  EXPECT_EQ(call_in_page(main_window(), add_frame), resolved(true));
  EXPECT_TRUE(refused("app://localhost/blank.html?frame"));
  // Still the parent's own empty document, not the own content.
  EXPECT_EQ(call_in_page(main_window(), "__f.contentWindow.location.href"), resolved("about:blank"));

  ASSERT_TRUE(fwtest::load(main_window(), own("blank.html")));
  EXPECT_EQ(call_in_page(main_window(),
                         "new Promise(r => { const f = document.createElement('iframe');"
                         " f.onload = () => r(f.contentWindow.location.href);"
                         " f.src = 'app://localhost/blank.html?own'; document.body.appendChild(f); })"),
            resolved("app://localhost/blank.html?own"));
  ASSERT_TRUE(fwtest::load(main_window(), running().https_origin + "/top.html"));
  ASSERT_TRUE(fwtest::load(main_window(), own("blank.html")));
  EXPECT_EQ(call_in_page(main_window(), "location.href"), resolved("app://localhost/blank.html"));
}

// The own-content scheme answers for its own host only.
TEST_F(Framework, OwnContentIsServedOnlyForItsHost) {
  struct Case {
    const char* address;
    const char* body;
  };
  const Case cases[] = {
      {"app://localhost/blank.html", "blank"},
      {"app://elsewhere/blank.html", "not found"},
      {"app://localhost.example/blank.html", "not found"},
      {"app://127.0.0.1/blank.html", "not found"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(fwtest::load(main_window(), c.address)) << c.address;
    EXPECT_EQ(call_in_page(main_window(), "document.body.textContent"), resolved(c.body)) << c.address;
  }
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

// A new page inherits none of the old page's listeners: the old page's event
// is not delivered to the new page at all (its own table would hide it).
TEST_F(Framework, ANewPageGetsNoDeliveryForTheOldPagesListeners) {
  auto& app = *running().app;
  fw::testing::count_deliveries();
  EXPECT_EQ(call_in_page(main_window(), "__FW__.event.listen('test:old', () => {}).then(() => 'listening')"),
            resolved("listening"));
  ASSERT_TRUE(fwtest::load(main_window(), own("blank.html")));
  EXPECT_EQ(call_in_page(main_window(),
                         "(() => { window.__fresh = new Promise(r => __FW__.event.listen('test:fresh', e => "
                         "r(e.payload))); return 'listening'; })()"),
            resolved("listening"));
  const std::size_t old_before = fw::testing::deliveries("main", "test:old");
  const std::size_t fresh_before = fw::testing::deliveries("main", "test:fresh");
  app.emit("test:old", 1);
  app.emit("test:fresh", 2);  // delivered after the old one would have been
  EXPECT_EQ(call_in_page(main_window(), "window.__fresh"), resolved(2));
  EXPECT_EQ(fw::testing::deliveries("main", "test:fresh"), fresh_before + 1);
  EXPECT_EQ(fw::testing::deliveries("main", "test:old"), old_before);
}

// A page's app-level listeners are bounded in number, with short event
// names, and go with the page's document.
TEST_F(Framework, AppListenersAreBoundedAndGoWithTheirPage) {
  const std::string register_all =
      "Promise.all(Array.from({length: 1024}, () => __FW__.core.invoke('plugin:app|register_listener', "
      "{event: 'e'}))).then(ids => { window.__ids = ids; return new Set(ids).size; })";
  const std::string one_more = "__FW__.core.invoke('plugin:app|register_listener', {event: 'e'})";
  EXPECT_EQ(call_in_page(main_window(), register_all), resolved(1024));
  EXPECT_EQ(call_in_page(main_window(), one_more), rejected("a page may register at most 1024 listeners"));
  EXPECT_EQ(call_in_page(main_window(), "__FW__.core.invoke('plugin:app|remove_listener', {event: 'e', id: window.__ids[0]})"
                                        ".then(() => " + one_more + ").then(id => typeof id)"),
            resolved("number"));
  ASSERT_TRUE(fwtest::load(main_window(), own("blank.html")));
  EXPECT_EQ(call_in_page(main_window(), register_all), resolved(1024));
  EXPECT_EQ(call_in_page(main_window(),
                         "__FW__.core.invoke('plugin:app|register_listener', {event: 'e'.repeat(257)})"),
            rejected("invalid args `event` for command `plugin:app|register_listener`: Event name must be at most "
                     "256 bytes long."));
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
  // The script waits for the new page: sent while the page before it still
  // shows, it would run there and be gone with it.
  ASSERT_TRUE(fwtest::load(*second, own("index.html")));
  EXPECT_EQ(second->url().value_or("no address"), own("index.html"));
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

// The X server's input focus is shared with every other program on it (tests
// run in parallel on one server), so another window may take it at any time:
// the state is checked against the events seen by then, read in one step on
// the main thread, and not against a focus that nothing holds still.
TEST_F(Framework, FocusChangesReachWindowEventListeners) {
  auto& app = *running().app;
  struct Seen {
    std::atomic<int> gained{0}, lost{0};
    std::atomic<bool> focused_last{false};  // the latest focus event was a gain
  };
  auto seen = std::make_shared<Seen>();  // the listener outlives this test
  ASSERT_TRUE(main_window().on_window_event([seen](const fw::WindowEvent& e) {
    if (e.kind == fw::WindowEventKind::focused) seen->gained.fetch_add(1), seen->focused_last.store(true);
    if (e.kind == fw::WindowEventKind::unfocused) seen->lost.fetch_add(1), seen->focused_last.store(false);
  }));
  auto other = app.build_window({.label = "second-focus", .url = fw::AppUrl{"blank.html"}});
  ASSERT_TRUE(other);
  EXPECT_TRUE(main_window().set_focus());
  EXPECT_TRUE(fwtest::eventually([&] { return seen->gained.load() > 0; }));
  EXPECT_TRUE(other->set_focus());
  EXPECT_TRUE(fwtest::eventually([&] { return seen->lost.load() > 0; }));
  EXPECT_TRUE(main_window().set_focus());
  EXPECT_TRUE(fwtest::eventually([&] { return seen->gained.load() > 1; }));
  std::promise<std::pair<bool, bool>> agreed;  // {state says focused, the last event was a gain}
  ASSERT_TRUE(main_window().with_webview([&, handle = main_window()](WebKitWebView*) {
    auto state = handle.state();  // inline on the main thread
    agreed.set_value({state && state->focused, seen->focused_last.load()});
  }));
  const auto [state_focused, gained_last] = agreed.get_future().get();
  EXPECT_EQ(state_focused, gained_last);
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
  running().foreign_origin = https.foreign_origin();
  running().plain_origin = https.plain_origin();
  running().https = &https;
  fw::testing::allow_tls_certificate(https.certificate_path(), {"127.0.0.1", "localhost"});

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
