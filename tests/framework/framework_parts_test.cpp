// The framework's parts that need no window: argument taking with its exact
// texts, the label rule, the own-content fallback chain and content types,
// and how a call's origin is classified.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "call_args.h"
#include "events.h"
#include "framework/framework.h"
#include "own_content.h"
#include "page_scripts.h"
#include "reply_state.h"
#include "transport.h"
#include "web_view.h"
#include "window_core.h"

namespace {

// The window, application and reply are built from null, so a call made here serves only for
// reading arguments. The expected error texts repeat its command name, `tts_speak`.
fw::Invoke call_with(fw::Json args, std::optional<std::string> bytes = std::nullopt) {
  return fw::Invoke("tts_speak", std::move(args), std::move(bytes), fw::Window(nullptr), "main",
                    fw::CallOrigin::local(), fw::App(nullptr), fw::Reply(nullptr));
}

// Gives the error text of a failed result. A success gives a marker text instead, so an unexpected
// success shows up as a text mismatch rather than as a read of an error that isn't there.
std::string error_of(const auto& result) { return result ? std::string("(no error)") : result.error().message; }

TEST(ArgumentTaking, RequiredStringPresentMissingAndWrong) {
  auto call = call_with({{"text", "hello"}, {"n", 5}});
  EXPECT_EQ(call.arg_string("text").value(), "hello");
  EXPECT_EQ(error_of(call.arg_string("missing")),
            "invalid args `missing` for command `tts_speak`: command tts_speak missing required key missing");
  EXPECT_EQ(error_of(call.arg_string("n")),
            "invalid args `n` for command `tts_speak`: invalid type: integer `5`, expected a string");
  // The uncopied form reads the call's own text and fails alike.
  EXPECT_EQ(call.arg_string_view("text").value().data(), call.args()["text"].get_ref<const std::string&>().data());
  EXPECT_EQ(error_of(call.arg_string_view("n")), error_of(call.arg_string("n")));
}

TEST(ArgumentTaking, BytesPayloadFailsEveryKey) {
  // The length is given because the first byte is zero, and a plain literal would end there.
  auto call = call_with(nullptr, std::string("\x00\x01", 2));
  const std::string expected =
      "invalid args `text` for command `tts_speak`: command tts_speak expected a value for key text but the IPC "
      "call used a bytes payload";
  EXPECT_EQ(error_of(call.arg_string("text")), expected);
  // Even the optional form fails: a bytes payload is not treated as an absent key.
  EXPECT_EQ(error_of(call.arg_opt_string("text")), expected);
  EXPECT_TRUE(call.is_bytes());
}

TEST(ArgumentTaking, OptionalAbsentOrNullTakeTheDefaultOtherTypesFail) {
  auto call = call_with({{"lang", nullptr}, {"rate", "fast"}, {"total", -1}, {"size", 1.5}, {"flag", true}});
  EXPECT_EQ(call.arg_opt_string("lang").value(), std::nullopt);
  EXPECT_EQ(call.arg_opt_string("absent").value(), std::nullopt);
  EXPECT_EQ(call.arg_opt_number("absent").value(), std::nullopt);
  EXPECT_EQ(call.arg_opt_u64("absent").value(), std::nullopt);
  EXPECT_EQ(call.arg_opt_bool("flag").value(), std::optional<bool>(true));
  EXPECT_EQ(error_of(call.arg_opt_number("rate")),
            "invalid args `rate` for command `tts_speak`: invalid type: string \"fast\", expected f64");
  // A whole number below zero has the right kind but not the range, so the text says `invalid
  // value`; 1.5 and the string are `invalid type`.
  EXPECT_EQ(error_of(call.arg_opt_u64("total")),
            "invalid args `total` for command `tts_speak`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(error_of(call.arg_opt_u64("size")),
            "invalid args `size` for command `tts_speak`: invalid type: floating point `1.5`, expected u64");
}

TEST(ArgumentTaking, NumbersAcceptIntegersAndFractions) {
  auto call = call_with({{"a", 2}, {"b", 0.25}, {"c", 18446744073709551615ULL}});
  EXPECT_EQ(call.arg_number("a").value(), 2.0);
  EXPECT_EQ(call.arg_opt_number("b").value(), std::optional<double>(0.25));
  // This is 2^64 - 1, the largest u64. A double can't hold it and would round it up to 2^64, so
  // the exact match shows that the value is not read through a double.
  EXPECT_EQ(call.arg_opt_u64("c").value(), std::optional<std::uint64_t>(18446744073709551615ULL));
  // A non-negative integer held signed (made in code, not parsed) is one too.
  EXPECT_EQ(call.arg_opt_u64("a").value(), std::optional<std::uint64_t>(2));
}

TEST(ArgumentTaking, ArgumentsThatAreNoObjectHaveNoMembers) {
  auto call = call_with(fw::Json::array({1, 2}));
  EXPECT_EQ(error_of(call.arg_string("text")),
            "invalid args `text` for command `tts_speak`: command tts_speak missing required key text");
  EXPECT_EQ(call.arg_opt_string("text").value(), std::nullopt);
}

// Nesting is bounded while the text is parsed, so no deep value is ever
// copied or written (both recurse per level).
TEST(ArgumentTaking, ArgumentsNestedTooDeepAreRefusedWhileParsed) {
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  auto objects = [](int levels) {  // unfinished: refused before its end
    std::string out;
    for (int i = 0; i < levels; ++i) out += "{\"a\":";
    return out;
  };
  const std::string too_deep = "invalid args `payload` for command `c`: nested deeper than 256 levels";
  struct Case {
    std::string text;
    std::optional<std::string> error;  // nullopt: accepted
  };
  // The outermost value counts as a level. An object holding `nested(255)` is 1 + 255 = 256 levels
  // and passes, while `nested(256)` inside it makes 257 and fails. The case with `x` adds up to 1
  // + 1 + 1 + 254 = 257. The error names the top-level key that holds the depth, so `payload` and
  // not `x`; a bare array has no such key and is reported as `args`. Empty text is accepted.
  const Case cases[] = {
      {"", std::nullopt},
      {"{\"payload\":" + nested(255) + "}", std::nullopt},
      {"{\"payload\":" + nested(256) + "}", too_deep},
      {"{\"event\":\"e\",\"payload\":" + nested(100000) + "}", too_deep},
      {"{\"payload\":" + objects(100000), too_deep},
      {"{\"a\":1,\"payload\":[{\"x\":" + nested(254) + "}]}", too_deep},
      {nested(256), std::nullopt},
      {nested(257), "invalid args `args` for command `c`: nested deeper than 256 levels"},
      // Brackets inside strings and long flat lists are no nesting.
      {"{\"payload\":\"" + std::string(1000, '[') + "\"}", std::nullopt},
      {"{\"payload\":", "the arguments of command c are not JSON"},
      {"{\"payload\":" + nested(300).substr(0, 400) + "}", too_deep},
  };
  // The unfinished texts show which check comes first: one that breaks off too deep gets the depth
  // error, one that breaks off earlier is not JSON.
  for (const auto& c : cases) {
    auto parsed = fw::detail::parse_call_args(c.text, "c");
    if (c.error) {
      EXPECT_EQ(error_of(parsed), *c.error) << c.text.substr(0, 40);
    } else {
      EXPECT_TRUE(parsed) << c.text.substr(0, 40) << ": " << error_of(parsed);
    }
  }
  // Builds `[[1],[1],...]`, with 100000 inner arrays side by side but only two levels deep, so a
  // check that counted opening brackets without their closing ones would refuse it.
  std::string flat = "[";
  for (int i = 0; i < 100000; ++i) flat += i ? ",[1]" : "[1]";
  flat += "]";
  auto wide = fw::detail::parse_call_args(flat, "c");
  ASSERT_TRUE(wide) << error_of(wide);
  EXPECT_EQ(wide->size(), 100000u);
}

TEST(Labels, FrameworkRule) {
  const std::map<std::string, bool> cases = {
      {"main", true}, {"velko-battle-1", true}, {"a/b:c_d", true}, {"ABC09", true},
      {"", false}, {"with space", false}, {"dot.label", false}, {"é", false}, {"tab\t", false},
  };
  for (const auto& [label, valid] : cases) EXPECT_EQ(fw::is_valid_label(label), valid) << label;
}

// Holds its files in memory and finds only exact paths, leading slash included, so a fallback seen
// in the tests comes from `resolve_asset`.
class MapAssets : public fw::Assets {
 public:
  explicit MapAssets(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  std::optional<std::string> get(std::string_view path) const override {
    auto at = files_.find(std::string(path));
    if (at == files_.end()) return std::nullopt;
    return at->second;
  }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries() const override { return {}; }
  std::vector<std::string> csp_hashes(std::string_view) const override { return {}; }

 private:
  std::map<std::string, std::string> files_;
};

TEST(OwnContent, FallbackChain) {
  MapAssets assets({{"/index.html", "root"}, {"/about.html", "about"}, {"/docs/index.html", "docs"},
                    {"/app.js", "js"}});
  // A path that names a file is served as it stands. Otherwise `/about` gains `.html`, `/docs`
  // gains `/index.html`, and a path with no match, such as `/missing/deep`, ends at the root page.
  // An empty request and one without a leading slash work too.
  const std::map<std::string, std::string> cases = {
      {"", "/index.html"},          {"/", "/index.html"},        {"index.html", "/index.html"},
      {"/about", "/about.html"},    {"/docs", "/docs/index.html"}, {"/app.js", "/app.js"},
      {"/missing/deep", "/index.html"}, {"/about.html", "/about.html"},
  };
  for (const auto& [request, answered] : cases) {
    auto found = fw::detail::resolve_asset(assets, request);
    ASSERT_TRUE(found) << request;
    EXPECT_EQ(found->path, answered) << request;
  }
  MapAssets empty({});
  EXPECT_FALSE(fw::detail::resolve_asset(empty, "/index.html"));
}

TEST(OwnContent, ContentTypes) {
  // The extension is matched without regard to case, as `.JS` shows, and is looked for only in the
  // last path segment: the dot in `/d.v/noext` belongs to a directory, so that path gets the
  // general binary type.
  const std::map<std::string, std::string> cases = {
      {"/index.html", "text/html"}, {"/a/b.JS", "text/javascript"}, {"/s.css", "text/css"},
      {"/i.svg", "image/svg+xml"}, {"/x", "application/octet-stream"}, {"/d.v/noext", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(fw::detail::content_type_for(path), type) << path;
}

TEST(CallOrigins, OwnContentIsLocalEverythingElseRemote) {
  using fw::detail::call_origin;
  EXPECT_EQ(call_origin("app://localhost").kind, fw::CallOrigin::Kind::local);
  EXPECT_EQ(call_origin("app://localhost/index.html").kind, fw::CallOrigin::Kind::local);
  auto remote = call_origin("https://example.test");
  EXPECT_EQ(remote.kind, fw::CallOrigin::Kind::remote);
  EXPECT_EQ(remote.url, "https://example.test");
  // Browsers write an opaque origin, such as that of a sandboxed frame, as the text `null`. It
  // counts as remote and keeps that text as its url.
  auto sandboxed = call_origin("null");
  EXPECT_EQ(sandboxed.kind, fw::CallOrigin::Kind::remote);
  EXPECT_EQ(sandboxed.url, "null");
  EXPECT_EQ(call_origin("https://app.example.test/x").url, "https://app.example.test/x");
  // A look-alike host is not the own content.
  EXPECT_EQ(call_origin("https://app.localhost").kind, fw::CallOrigin::Kind::remote);
  EXPECT_EQ(call_origin("app://localhost.evil").kind, fw::CallOrigin::Kind::local);
}

// listen and unlisten on a window whose page is `page_uri`: their argument
// texts, and that only a call of the shown page's origin touches its
// listeners.
TEST(EventPlugin, ListenArgumentsAndTheShownPage) {
  using fw::CallOrigin;
  struct Case {
    const char* command;
    fw::Json args;
    CallOrigin origin;
    const char* page_uri;
    bool ok;
    fw::Json answer;
  };
  const std::string refused = "the calling page is not the page its window shows";
  const std::string longest(256, 'n');
  // An admitted listen answers with the handler id it was given. The page match goes by origin:
  // path, query and fragment are ignored, but a caller without the port 8443 does not match a page
  // that has it. An empty page address refuses even a local call. The u32 limit is tested on both
  // sides, with 4294967295 accepted and 4294967296 refused, and so is the name limit of 256 bytes,
  // with `longest` and one character more.
  const Case cases[] = {
      {"listen", {{"event", "a"}, {"handler", 7}}, CallOrigin::local(), "app://localhost/x.html", true, 7},
      {"listen", {{"event", "a"}, {"handler", 7}}, CallOrigin::remote("https://p.test:8443"),
       "https://p.test:8443/deep/page?q#f", true, 7},
      {"listen", {{"event", "a"}, {"handler", 7}}, CallOrigin::remote("https://p.test"),
       "https://p.test:8443/page", false, refused},
      {"listen", {{"event", "a"}, {"handler", 7}}, CallOrigin::remote("https://p.test"), "app://localhost/x.html",
       false, refused},
      {"listen", {{"event", "a"}, {"handler", 7}}, CallOrigin::local(), "https://p.test/", false, refused},
      {"listen", {{"event", "a"}, {"handler", 7}}, CallOrigin::remote("null"), "https://p.test/", false, refused},
      {"listen", {{"event", "a"}, {"handler", 7}}, CallOrigin::local(), "", false, refused},
      {"unlisten", {{"event", "a"}, {"eventId", 7}}, CallOrigin::remote("https://q.test"), "https://p.test/",
       false, refused},
      {"listen", {{"event", "a b"}, {"handler", 7}}, CallOrigin::local(), "app://localhost/", false,
       "invalid args `event` for command `plugin:event|listen`: Event name must include only alphanumeric "
       "characters, `-`, `/`, `:` and `_`."},
      {"listen", {{"event", "a"}}, CallOrigin::local(), "app://localhost/", false,
       "invalid args `handler` for command `plugin:event|listen`: command plugin:event|listen missing required "
       "key handler"},
      {"listen", {{"event", "a"}, {"handler", nullptr}}, CallOrigin::local(), "app://localhost/", false,
       "invalid args `handler` for command `plugin:event|listen`: invalid type: null, expected u32"},
      {"listen", {{"event", "a"}, {"handler", 4294967296ULL}}, CallOrigin::local(), "app://localhost/", false,
       "invalid args `handler` for command `plugin:event|listen`: invalid value: integer `4294967296`, expected "
       "u32"},
      {"listen", {{"event", "a"}, {"handler", 4294967295ULL}}, CallOrigin::local(), "app://localhost/", true,
       4294967295ULL},
      {"listen", {{"event", longest}, {"handler", 7}}, CallOrigin::local(), "app://localhost/", true, 7},
      {"listen", {{"event", longest + "n"}, {"handler", 7}}, CallOrigin::local(), "app://localhost/", false,
       "invalid args `event` for command `plugin:event|listen`: Event name must be at most 256 bytes long."},
      {"unlisten", {{"event", "a"}, {"eventId", 7}}, CallOrigin::local(), "app://localhost/", true, nullptr},
  };
  for (const auto& c : cases) {
    fw::detail::WindowCore window;
    window.shown = fw::detail::shown_page_of(c.page_uri);
    // One listener is there beforehand, so a refused call that cleared or replaced the set would
    // be noticed.
    window.page_listeners["a"].insert(9);
    struct Answer {
      bool ok = false;
      std::string json;
    };
    auto answer = std::make_shared<Answer>();
    const std::string key = std::string("plugin:event|") + c.command;
    fw::Reply reply(std::make_shared<fw::Reply::State>(key, [answer](bool ok, std::string json) {
      answer->ok = ok;
      answer->json = std::move(json);
    }));
    const fw::Invoke call(key, c.args, std::nullopt, fw::Window(nullptr), "main", c.origin, fw::App(nullptr),
                          reply);
    // True means that the plugin knows the command, not that the call was admitted; refused calls
    // pass here too and are judged by their answer.
    ASSERT_TRUE(fw::detail::handle_event_plugin(c.command, call, window)) << key;
    EXPECT_EQ(answer->ok, c.ok) << c.args << " from " << c.origin.url << " on " << c.page_uri;
    EXPECT_EQ(fw::Json::parse(answer->json), c.answer) << c.args << " on " << c.page_uri;
    // Only an admitted listen adds its id; nothing else touches the page's listeners.
    const std::string name = c.args["event"];
    // For event `a` the start is {9}; an admitted listen with handler 7 makes it {7, 9}. Names
    // other than `a` start empty. The admitted unlisten of 7, which was not registered, answers
    // null and leaves {9}.
    std::set<std::uint32_t> expected = name == "a" ? std::set<std::uint32_t>{9} : std::set<std::uint32_t>{};
    if (c.ok && std::string(c.command) == "listen") expected.insert(c.answer.get<std::uint32_t>());
    EXPECT_EQ(window.page_listeners[name], expected) << c.args << " on " << c.page_uri;
  }
}

// A page's listeners are bounded in number; one more is refused, and a
// listener registered already may be registered again.
TEST(EventPlugin, ListenersOfAPageAreBounded) {
  fw::detail::WindowCore window;
  window.shown = fw::detail::shown_page_of("app://localhost/x.html");
  // Registers one listener and returns the answer as text, such as `ok 1`. The text is read as
  // soon as the handler returns, so this relies on the answer being given during the call.
  auto listen = [&](const std::string& event, std::uint32_t id) {
    auto answer = std::make_shared<std::string>();
    fw::Reply reply(std::make_shared<fw::Reply::State>(
        "plugin:event|listen", [answer](bool ok, std::string json) { *answer = (ok ? "ok " : "error ") + json; }));
    const fw::Invoke call("plugin:event|listen", {{"event", event}, {"handler", id}}, std::nullopt,
                          fw::Window(nullptr), "main", fw::CallOrigin::local(), fw::App(nullptr), reply);
    fw::detail::handle_event_plugin("listen", call, window);
    return *answer;
  };
  // Odd ids go to `odd` and even ids to one of five `even:` events, for example id 14 to `even:4`.
  // That puts 512 under `odd` and 512 across the others, so reaching the bound here shows that it
  // counts over the page's events together.
  for (std::uint32_t id = 1; id <= 1024; ++id) {
    ASSERT_EQ(listen(id % 2 ? "odd" : "even:" + std::to_string(id % 10), id), "ok " + std::to_string(id));
  }
  const std::string refused = "error \"a page may register at most 1024 listeners\"";
  EXPECT_EQ(listen("odd", 1025), refused);
  // Id 1 is already in use under `odd`, yet under another event it counts as a new listener.
  EXPECT_EQ(listen("other", 1), refused);
  // Uses `contains` because `operator[]` would create the very entry whose absence is checked.
  EXPECT_FALSE(window.page_listeners.contains("other"));
  EXPECT_EQ(listen("odd", 1), "ok 1");
  EXPECT_EQ(window.page_listeners["odd"].size(), 512u);
}

TEST(PageScripts, KeyLineStandsInFrontOfTheConstantText) {
  fw::AppContext context;
  context.page_scripts = {fw::page_api_script(), "window.extra = 1;"};
  // The order is the page API behind its key line, then the context's other script, then the
  // window's own. The extra scripts pass through unchanged; only the first gets the key.
  auto scripts = fw::detail::web_view_scripts(context, "00ff", {"window.own = 2;"});
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0].source, "window.__FW_INVOKE_KEY__=\"00ff\";\n" + std::string(fw::page_api_script()));
  EXPECT_EQ(scripts[1].source, "window.extra = 1;");
  EXPECT_EQ(scripts[2].source, "window.own = 2;");
  // Only the page API is limited to documents the table may admit.
  EXPECT_EQ(scripts[0].only_in, std::vector<std::string>{"app://localhost/*"});
  EXPECT_TRUE(scripts[1].only_in.empty());
  EXPECT_TRUE(scripts[2].only_in.empty());
  EXPECT_TRUE(fw::page_api_script().starts_with("// The framework's page-side API"));
  EXPECT_EQ(fw::detail::make_invoke_key().size(), 32u);
  EXPECT_NE(fw::detail::make_invoke_key(), fw::detail::make_invoke_key());
}

}  // namespace

namespace {

// The engine's patterns for the page API cover every origin a table pattern
// may admit, and no wider than the engine's pattern form forces.
TEST(PageScripts, PageApiDocumentsCoverTheTablePatterns) {
  struct Case {
    const char* table;
    const char* engine;
  };
  // The expected engine patterns take a wildcard only as a whole leading label and carry no port
  // or table path. A star inside a label therefore widens to the whole label: `app*.example.com`
  // becomes `*.example.com`. In `*example.com` the star can also match across the label's start,
  // so only `.com` is certain, and an open end such as `example.*` leaves every host. Scheme and
  // host come out in lower case, and `http*` becomes `*`.
  const Case cases[] = {
      {"https://app.example.com", "https://app.example.com/*"},
      {"HTTPS://App.Example.com/path?q#f", "https://app.example.com/*"},
      {"https://*.example.com", "https://*.example.com/*"},
      {"https://app*.example.com", "https://*.example.com/*"},
      {"https://*x.example.com", "https://*.example.com/*"},
      {"https://127.0.0.1:8443", "https://127.0.0.1/*"},
      {"http://plain.example.com", "http://plain.example.com/*"},
      {"http*://app.example.com", "*://app.example.com/*"},
      {"https://*example.com", "https://*.com/*"},
      {"https://example.*", "https://*/*"},
      {"https://*", "https://*/*"},
  };
  for (const auto& c : cases) {
    auto pattern = fw::UrlPattern::compile(c.table);
    ASSERT_TRUE(pattern) << c.table;
    fw::AccessRule remote;
    remote.remote = std::move(*pattern);
    fw::AccessRule local;
    local.local_content = true;
    fw::CommandAccessTable allowed;
    allowed["a"].push_back(std::move(remote));
    allowed["b"].push_back(std::move(local));
    const fw::AccessData access({}, std::move(allowed), {}, true);
    const auto documents = fw::detail::page_api_documents(access);
    EXPECT_EQ(std::set<std::string>(documents.begin(), documents.end()),
              (std::set<std::string>{c.engine, "app://localhost/*"}))
        << c.table;
  }
}

}  // namespace

namespace {

TEST(OwnContent, RemotePagesMayNotNavigateToIt) {
  struct Case {
    const char* shown;
    const char* target;
    bool allowed;
  };
  // A target with the own-content scheme is allowed only from a page of that scheme or when
  // nothing is shown yet; `about:blank` and `blob:` pages count as foreign. The scheme is matched
  // whatever its case and host, but as a whole, so `application:` is free to open. Leaving the own
  // content for a remote page is allowed.
  const Case cases[] = {
      {"", "app://localhost/index.html", true},  // the first page
      {"app://localhost/index.html", "app://localhost/other.html", true},
      {"app://localhost/index.html", "https://example.com/", true},
      {"https://example.com/", "https://example.org/", true},
      {"https://example.com/", "app://localhost/index.html", false},
      {"https://example.com/", "APP://localhost/", false},
      {"http://example.com/", "app://elsewhere/", false},
      {"about:blank", "app://localhost/", false},
      {"blob:https://example.com/1", "app://localhost/", false},
      {"https://example.com/", "application://x/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::detail::may_navigate(c.shown, c.target), c.allowed) << c.shown << " -> " << c.target;
  }
}

}  // namespace
