// Shared sign-in in the running program: the test host under a private X
// desktop, the fake web application reached under its real names, the
// session's real Secret Service. The hand-off page at start, the window that
// shows whatever sign-in cannot do, the five commands from the main window
// and their refusals elsewhere, a window command that does not queue behind
// sign-in calls waiting for the lock, and a sign-out in a second process of
// ours seen by the watcher and by the focus hook, whose checks the test
// host's window log lets a test count.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <shared_signin/clock.h>
#include <shared_signin/shared_record.h>
#include <shared_signin/signed_out_marker.h>
#include <shared_signin/vault.h>

#include "bus_relay.h"
#include "shell_e2e.h"
#include "velko/build_settings.h"
#include "velko/panel.h"
#include "x_desktop.h"

namespace velko {
namespace {

using namespace std::chrono_literals;
using e2e::Child;
using e2e::Json;
using e2e::WindowFacts;

const std::string kPanelHost(kAppHost);
const std::string kToken = "abcdefghijklmnop";
const std::string kNewToken = "NEWrefresh-token.0123456789";
const std::string kTicket = "ticket-0123456789abcdef";

using e2e::page;

// The panel. With ?run=commands it works through the sign-in commands and
// reports each answer; with ?run=forget_here it signs out at once; with
// ?go=elsewhere it opens a game window and leaves for another admitted host,
// and the pages there sign everyone out; otherwise it reports its address
// and the cookies it found, having set a cookie that a later load would see
// unless the browsing data was cleared, and then reports each change of its
// window's focus as the program sees it.
const std::string kPanelPage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  const q = new URLSearchParams(location.search);
  if (q.get('go') === 'elsewhere') {
    await call('velko_open_window', {url: 'https://)JS" + kPanelHost + R"JS(/app/battle?forget=1', label: 'velko-battle-1'});
    location.href = 'https://)JS" + std::string(kServiceHost) + R"JS(/elsewhere?forget=1';
    return;
  }
  if (q.get('run') === 'forget_here') {
    call('velko_signin_forget_here');
    return;
  }
  if (q.get('run') === 'off') {
    document.cookie = 'seen=1; path=/; max-age=3600; secure';
    await report('off', {state: await call('velko_signin_state'),
                         mint: await call('velko_signin_mint', {access: 'good'}),
                         share: await call('velko_signin_share', {ticket: 'good-0123456789abcdef'}),
                         forget: await call('velko_signin_forget')});
    call('velko_signin_forget_here');
    return;
  }
  if (q.get('run') === 'locked') {
    // Waits while the test locks the keyring, then asks once, and then many
    // times at once.
    await fetch('/__locked');
    const first = await call('velko_signin_state');
    const next = await Promise.all([1, 2, 3, 4, 5, 6].map(() => call('velko_signin_state')));
    await report('locked', {first, next});
    // Asks until the answer changes once the test has unlocked the keyring
    // and dismissed the prompt that the first call raised.
    await fetch('/__unlocked');
    let last;
    const until = Date.now() + 60000;
    do last = await call('velko_signin_state'); while (!(last.ok && last.ok.signed_in) && Date.now() < until);
    await report('unlocked', {last});
    return;
  }
  if (q.get('run') === 'crowd') {
    // Once another process holds the lock: many mints that wait for it, and
    // a window command behind them. Answers are noted as they come.
    await fetch('/__locked');
    const order = [];
    const noted = (name) => (answer) => { order.push(name); return answer; };
    const mints = [];
    for (let i = 0; i < 16; ++i) mints.push(call('velko_signin_mint', {access: 'crowd-' + i}).then(noted('mint')));
    const front = call('velko_window_ctl', {op: 'front'}).then(noted('front'));
    await report('crowd', {front: await front, mints: await Promise.all(mints), order});
    return;
  }
  if (q.get('run') !== 'commands') {
    const cookie = document.cookie;
    // Set before the report leaves, so that a sign-out after it meets the cookie.
    document.cookie = 'seen=1; path=/; max-age=3600; secure';
    await report('panel', {href: location.href, cookie, panel: window.__VK_PANEL_URL});
    let focused = null;
    for (;;) {
      const now = await window_query('is_focused');
      if (now !== focused) await report('focus', {href: location.href, focused: (focused = now)});
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  document.cookie = 'seen=1; path=/; max-age=3600; secure';
  const r = {};
  r.state0 = await call('velko_signin_state');
  r.mint_missing = await call('velko_signin_mint', {});
  r.mint_blank = await call('velko_signin_mint', {access: ' \n '});
  r.mint_refused = await call('velko_signin_mint', {access: 'refused'});
  r.mint = await call('velko_signin_mint', {access: 'good'});
  r.state1 = await call('velko_signin_state');
  r.share_blank = await call('velko_signin_share', {ticket: ''});
  r.share_down = await call('velko_signin_share', {ticket: 'down-0123456789abcdef'});
  // A share that holds the lock while the web application is slow, and a
  // forget that meets it.
  const slow = call('velko_signin_share', {ticket: 'slow-0123456789abcdef'});
  await fetch('/__held');
  r.forget_busy = await call('velko_signin_forget');
  r.share_slow = await slow;
  await report('commands', r);
  // Its answer comes after the navigation it asks for: this page never
  // sees it.
  call('velko_signin_forget_here');
});
)JS");

// Neither a private window, nor a game window, nor another host is the
// application's own page. With ?forget the page also signs everyone out,
// which any admitted page may.
const std::string kRefusingScript = R"JS(
window.addEventListener('load', async () => {
  await ready();
  const r = {
    state: await call('velko_signin_state'),
    mint: await call('velko_signin_mint', {access: 'good'}),
    share: await call('velko_signin_share', {ticket: 'good-0123456789abcdef'}),
    forget_here: await call('velko_signin_forget_here'),
    mint_missing: await call('velko_signin_mint', {})};
  if (new URLSearchParams(location.search).has('forget')) r.forget = await call('velko_signin_forget');
  await report(window.__REPORT_KIND__, r);
});
)JS";
const std::string kPrivatePage = page("window.__REPORT_KIND__ = 'private';" + kRefusingScript);
const std::string kBattlePage = page("window.__REPORT_KIND__ = 'battle';" + kRefusingScript);
const std::string kElsewherePage = page("window.__REPORT_KIND__ = 'elsewhere';" + kRefusingScript);

const std::string kHandOffPage = page(R"JS(
window.addEventListener('load', async () => {
  await report('handoff', {href: location.href, panel: window.__VK_PANEL_URL});
});
)JS");

// A page of another admitted host in the main window. It signs the shared
// session out (every admitted page may), so that the watcher loads the wall,
// and keeps calling every command that needs the application's own page,
// many calls at a time, and asks for the position, while that load is
// pending. Calls
// made after the engine began the load fail on their way ("TypeError");
// once the load was dropped and answers come again, it reports how every
// other call was answered.
const std::string kFloodPage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  const seen = {};
  const tally = (name, answer) => {
    const key = 'ok' in answer ? 'ok ' + JSON.stringify(answer.ok) : answer.err;
    const row = seen[name] || (seen[name] = {});
    row[key] = (row[key] || 0) + 1;
  };
  tally('velko_signin_forget', await call('velko_signin_forget'));
  const kinds = [
    ['velko_update_begin', {filename: 'Setup.AppImage'}],
    ['velko_update_chunk', {data: 'IyEvYmluL3NoCmV4aXQgMAo='}],
    ['velko_update_install', {}],
    ['velko_signin_mint', {access: 'page-token'}],
    ['velko_signin_share', {ticket: 'page-ticket-0123456789'}],
    ['velko_signin_state', {}],
    ['velko_signin_forget_here', {}],
    ['velko_gate_open', {}],
    ['velko_gate_show', {}],
    ['velko_app_ready', {}],
  ];
  let began = false;
  let after = 0;
  let done = false;
  const loop = async (name, args) => {
    while (!done) {
      const answer = await call(name, args);
      if ('err' in answer && answer.err.startsWith('TypeError')) {
        began = true;
        await new Promise((resolve) => setTimeout(resolve, 5));
        continue;
      }
      if (began && ++after > 400) done = true;
      tally(name, answer);
    }
  };
  // The engine asks the program once per page and keeps the answer, so the
  // page asks only once the load is pending.
  const position = async () => {
    while (!began) await new Promise((resolve) => setTimeout(resolve, 5));
    tally('geo', {err: await locate()});
  };
  const loops = [position()];
  for (const [name, args] of kinds) for (let i = 0; i < 4; ++i) loops.push(loop(name, args));
  await Promise.all(loops);
  await report('flood', seen);
});
)JS");

// The panel once the wall has loaded: its own calls pass.
const std::string kOwnCallsPage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  await report('own', {href: location.href, ready: await call('velko_app_ready'),
                       gate: await call('velko_gate_open'), state: await call('velko_signin_state')});
});
)JS");

fake::Reply json_reply(int status, std::string body) { return {.status = status, .body = std::move(body)}; }

// The lines of `text` that begin with the sign-in prefix.
std::vector<std::string> signin_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.starts_with("[velko-signin] ")) out.push_back(line.substr(15));
    at = end + 1;
  }
  return out;
}

class SigninE2E : public e2e::ShellE2E {
 protected:
  void SetUp() override {
    ShellE2E::SetUp();
    app_.serve_page("/app/computers", kPanelPage);
    app_.serve_page("/app/private", kPrivatePage);
    app_.serve_page("/app/battle", kBattlePage);
    app_.serve_page("/elsewhere", kElsewherePage);
    app_.serve_page("/api/sso/session", kHandOffPage);
  }
  void TearDown() override { (void)signin::vault_delete(vault_); }

  // The test host, its standard error into log_path() and what it asks of
  // its windows into window_log().
  Child run(std::vector<std::string> args = {}, std::vector<std::string> extra_env = {}) {
    extra_env.insert(extra_env.begin(), "VELKO_TEST_WINDOW_LOG=" + (app_.dir() / "window.log").string());
    return start("en_US.UTF-8", std::move(extra_env), std::move(args), {.stderr_path = log_path().string()});
  }
  // A second process of ours, in the same sign-in folder and record.
  int sign_out_elsewhere() {
    Child other = start("en_US.UTF-8", {}, {"--velko-signout"}, {.stderr_path = (app_.dir() / "other.log").string()});
    return other.wait_for(30s).value_or(-1);
  }

  // The page's first load reports no cookie and sets one; the load of the
  // wall after a sign-out elsewhere must not see it.
  void expect_wall_without_cookie(const std::string& wall) {
    Json again = nth_report("panel", 2, 30s);
    EXPECT_EQ(again["href"], wall);
    EXPECT_EQ(again["cookie"], "");
  }

  [[nodiscard]] std::filesystem::path log_path() const { return app_.dir() / "host.log"; }
  [[nodiscard]] std::vector<std::string> log() const { return signin_lines(e2e::read_file(log_path())); }

  // The test host's window log: "url WHO ok|failed", "clear WHO" and
  // "navigate WHO ADDRESS", WHO being "main" or the asking thread's id.
  [[nodiscard]] std::vector<std::string> window_log() const {
    std::vector<std::string> out;
    std::istringstream in(e2e::read_file(app_.dir() / "window.log"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The watcher's thread: the only one besides the main thread that reads
  // the main window's address, and it does so in every check that does not
  // act. "" before its first such check.
  [[nodiscard]] std::string watcher_thread() const {
    for (const std::string& line : window_log()) {
      if (line.starts_with("url ") && !line.starts_with("url main ")) return line.substr(4, line.find(' ', 4) - 4);
    }
    return "";
  }
  // The checks the watcher has finished: each ends with the address read,
  // or with the navigation to the wall when it acts.
  [[nodiscard]] std::size_t watcher_checks() const {
    const std::string watcher = watcher_thread();
    if (watcher.empty()) return 0;
    std::size_t count = 0;
    for (const std::string& line : window_log()) {
      count += line.starts_with("url " + watcher + " ") || line.starts_with("navigate " + watcher + " ");
    }
    return count;
  }
  // Waits until the watcher has finished `count` more checks; the later of
  // two read the marker after this call.
  [[nodiscard]] bool watcher_looks(std::size_t count) const {
    const std::size_t before = watcher_checks();
    return e2e::wait_until([&] { return watcher_checks() >= before + count; }, 60s);
  }
  [[nodiscard]] std::size_t window_log_count(const std::string& prefix) const {
    const auto lines = window_log();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
  }

  // The index of the first report of the main page's focus from `from` on
  // that says `focused`, once it has arrived.
  std::size_t focus_change(bool focused, std::size_t from) {
    std::size_t found = 0;
    const bool seen = e2e::wait_until(
        [&] {
          const auto all = reports("focus");
          for (found = from; found < all.size(); ++found) {
            if (all[found].value("focused", Json()) == Json(focused)) return true;
          }
          return false;
        },
        60s);
    if (!seen) ADD_FAILURE() << "the main window's page saw no change of its focus to " << focused;
    return found;
  }

  // The main window of `program` and its private one (VELKO_TEST_PRIVATE_URL).
  std::pair<std::optional<WindowFacts>, std::optional<WindowFacts>> main_and_private(const Child& program) {
    auto main = desktop_->find_window(program.pid(), 60s, [](const WindowFacts& w) { return w.title != "private-1"; });
    auto other = desktop_->find_window(program.pid(), 60s, [](const WindowFacts& w) { return w.title == "private-1"; });
    return {main, other};
  }

  [[nodiscard]] std::filesystem::path signin_dir() const { return app_.dir() / "signin"; }
  // Puts `text` in place of the signed-out-at marker at once, as its writers do.
  void replace_marker(const std::string& text) const {
    std::ofstream(signin_dir() / ".replacement") << text;
    std::filesystem::rename(signin_dir() / ".replacement", signin_dir() / "signed-out-at");
  }
  void store_record() const {
    ASSERT_TRUE(signin::vault_store(
        vault_, R"({"v":1,"user_id":"u1","refresh_token":")" + kToken + R"(","updated_at":7})"));
  }

  signin::VaultParams vault_{signin::vault_params().service, e2e::host_vault_user(app_)};
};

TEST_F(SigninE2E, AStoredSessionOpensTheHandOffPageWithTheTicket) {
  store_record();
  app_.reply("POST", "/api/auth/refresh",
             json_reply(200, R"({"token":"access-1","refreshToken":")" + kNewToken + R"("})"));
  app_.reply("POST", "/api/sso/ticket", json_reply(200, R"({"ticket":")" + kTicket + R"("})"));
  Child program = run();
  Json handoff = report("handoff");
  EXPECT_EQ(handoff["href"], "https://" + kPanelHost + "/api/sso/session?ticket=" + kTicket +
                                 "&next=%2Fapp%2Fcomputers%3Fstandalone%3D1%26sv%3D1.0.0.16");
  EXPECT_EQ(handoff["panel"], panel_url());
  EXPECT_EQ(log(), std::vector<std::string>{"start: shared session \xE2\x86\x92 ticket hand-off"});
  auto record = signin::SharedRecord::from_json(signin::vault_read(vault_).value().value_or(""));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->refresh_token(), kNewToken);
}

TEST_F(SigninE2E, ThePanelShowsWhateverSignInCannotDo) {
  struct Row {
    const char* name;
    std::vector<std::string> env;
    bool record;
    const char* line;
  };
  const std::vector<Row> rows = {
      {"no Secret Service on the bus", {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velko-no-bus"}, true,
       "start: own sign-in (no-vault)"},
      // Bounded by the client's timeout until the response head.
      {"the sign-in API never answers", {}, true, "start: own sign-in (offline)"},
  };
  app_.reply("POST", "/api/auth/refresh", fake::Reply{.status = 200, .body = "{}", .head_delay = 120s});
  for (const Row& row : rows) {
    app_.clear_requests();
    if (row.record) store_record();
    Child program = run({}, row.env);
    auto window = desktop_->find_window(program.pid(), 60s);
    ASSERT_TRUE(window.has_value()) << row.name << ": no window";
    EXPECT_EQ(report("panel")["href"], panel_url()) << row.name;
    EXPECT_EQ(log(), std::vector<std::string>{row.line}) << row.name;
    EXPECT_EQ(program.stop(), -SIGTERM) << row.name;
  }
}

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// A session bus of its own with a Secret Service whose keyring holds the
// record and is locked: reading it raises the unlock prompt, which nobody
// here answers.
class LockedKeyring {
 public:
  // With `locked` false the keyring stays unlocked until lock().
  LockedKeyring(const std::filesystem::path& root, const std::string& display, const std::string& vault_user,
                bool locked = true) {
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    address_ = "unix:path=" + (root / "bus").string();
    const std::vector<std::string> env = {"PATH=" + std::string(std::getenv("PATH")), "HOME=" + root.string(),
                                          "XDG_DATA_HOME=" + (root / "data").string(),
                                          "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
                                          "DISPLAY=" + display, "DBUS_SESSION_BUS_ADDRESS=" + address_};
    bus_ = Child({"dbus-daemon", "--session", "--nofork", "--address=" + address_}, env);
    e2e::wait_until([&] { return std::filesystem::exists(root / "bus"); }, 4s);
    keyring_ = Child({"bash", "-c", "exec gnome-keyring-daemon --foreground --unlock --components=secrets <<< " +
                                        std::string(kPassword)},
                     env);
    // The record from a file: its quotes would not survive a command line.
    std::ofstream(root / "record.json") << record_json();
    const std::string store = "DBUS_SESSION_BUS_ADDRESS='" + address_ + "' secret-tool store --label=x service " +
                              signin::vault_params().service + " username '" + vault_user +
                              "' target default < '" + (root / "record.json").string() + "'";
    // The service comes up in its own time; storing succeeds once it does.
    ready_ = e2e::wait_until([&] { return std::system((store + " 2>/dev/null").c_str()) == 0; }, 5s);
    if (locked) ready_ = ready_ && lock();
  }
  [[nodiscard]] bool ready() const noexcept { return ready_; }
  [[nodiscard]] const std::string& address() const noexcept { return address_; }
  static std::string record_json() {
    return R"({"v":1,"user_id":"u1","refresh_token":")" + kToken + R"("})";
  }

  [[nodiscard]] bool lock() const {
    return call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                g_variant_new_parsed("([@o '/org/freedesktop/secrets/collection/login'],)")) != nullptr;
  }
  // Unlocks it with its password, as a desktop's own sign-in does: no
  // prompt, and a prompt already shown stays.
  [[nodiscard]] bool unlock() const {
    auto bus = connect();
    Variant opened = call_on(bus.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
                             "org.freedesktop.Secret.Service", "OpenSession",
                             g_variant_new("(sv)", "plain", g_variant_new_string("")));
    if (!opened) return false;
    const char* session = nullptr;
    g_variant_get_child(opened.get(), 1, "&o", &session);
    // The daemon took its password from a here-string, newline and all.
    const std::string password = std::string(kPassword) + "\n";
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
    return call_on(bus.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
                   "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                   g_variant_new("(o@(oayays))", "/org/freedesktop/secrets/collection/login", secret)) != nullptr;
  }
  // The process that shows the keyring's prompts (started by this bus on
  // demand), or 0 while none runs.
  [[nodiscard]] pid_t prompter() const {
    Variant pid = call("/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                       g_variant_new("(s)", "org.gnome.keyring.SystemPrompter"), "org.freedesktop.DBus");
    guint32 value = 0;
    if (pid) g_variant_get(pid.get(), "(u)", &value);
    return static_cast<pid_t>(value);
  }

 private:
  static constexpr const char* kPassword = "locked-test";

  [[nodiscard]] std::unique_ptr<GDBusConnection, ObjectUnref> connect() const {
    return std::unique_ptr<GDBusConnection, ObjectUnref>(g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
  }
  // The reply, or null on any error. Takes `args` (floating).
  static Variant call_on(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                         const char* method, GVariant* args) {
    if (bus == nullptr) {
      g_variant_unref(g_variant_ref_sink(args));
      return nullptr;
    }
    return Variant(g_dbus_connection_call_sync(bus, name, path, interface, method, args, nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr));
  }
  [[nodiscard]] Variant call(const char* path, const char* interface, const char* method, GVariant* args,
                             const char* name = "org.freedesktop.secrets") const {
    auto bus = connect();
    return call_on(bus.get(), name, path, interface, method, args);
  }

  std::string address_;
  Child bus_;
  Child keyring_;
  bool ready_ = false;
};

TEST_F(SigninE2E, ALockedKeyringThatNobodyUnlocksStillShowsThePanel) {
  LockedKeyring keyring(app_.dir() / "locked", desktop_->display_name(), e2e::host_vault_user(app_));
  ASSERT_TRUE(keyring.ready());
  Child program = run({}, {"DBUS_SESSION_BUS_ADDRESS=" + keyring.address()});
  EXPECT_EQ(report("panel")["href"], panel_url());
  EXPECT_EQ(log(), std::vector<std::string>{"start: own sign-in (no-vault)"});
  EXPECT_TRUE(app_.requests_to("/api/auth/refresh").empty());
}

// A request of the page that is answered only once the test opens it.
class Gate {
 public:
  fake::Handler handler() {
    return [state = state_](const fake::Request&) {
      std::unique_lock guard(state->mutex);
      state->arrived = true;
      state->changed.notify_all();
      state->changed.wait_for(guard, 120s, [&] { return state->open; });
      return fake::Reply{.status = 204, .content_type = "text/plain"};
    };
  }
  [[nodiscard]] bool wait_arrived(std::chrono::milliseconds limit) {
    std::unique_lock guard(state_->mutex);
    return state_->changed.wait_for(guard, limit, [&] { return state_->arrived; });
  }
  void open() {
    std::lock_guard guard(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool open = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// How many reads of the store the program has sent through `relay`: each
// begins with one search.
std::size_t store_reads(signin_test::BusRelay& relay) {
  const std::string sent = relay.sent();
  std::size_t count = 0;
  for (auto at = sent.find("SearchItems"); at != std::string::npos; at = sent.find("SearchItems", at + 1)) ++count;
  return count;
}

// The first state call waits for the locked keyring and answers signed out;
// while its read still waits at the prompt, every other call answers at once,
// reading nothing. Once that read has ended, the next call reads again.
TEST_F(SigninE2E, WhileALockedKeyringKeepsAReadTheStateIsAnsweredAtOnce) {
  LockedKeyring keyring(app_.dir() / "locked", desktop_->display_name(), e2e::host_vault_user(app_),
                        /*locked=*/false);
  ASSERT_TRUE(keyring.ready());
  signin_test::BusRelay relay(keyring.address(), app_.dir().string());
  app_.reply("POST", "/api/auth/refresh", json_reply(503, "{}"));
  Gate locked, unlocked;
  app_.serve("GET", "/__locked", locked.handler());
  app_.serve("GET", "/__unlocked", unlocked.handler());
  Child program = run({"https://" + kPanelHost + "/app/computers?run=locked"},
                      {"DBUS_SESSION_BUS_ADDRESS=" + relay.address()});
  ASSERT_TRUE(locked.wait_arrived(60s));
  EXPECT_EQ(log(), std::vector<std::string>{"start: own sign-in (offline)"});
  EXPECT_EQ(store_reads(relay), 1u);  // the start's

  ASSERT_TRUE(keyring.lock());
  locked.open();
  const Json signed_out = {{"ok", {{"signed_in", false}}}};
  Json r = report("locked", 120s);
  EXPECT_EQ(r["first"], signed_out);
  ASSERT_EQ(r["next"].size(), 6u);
  for (const Json& answer : r["next"]) EXPECT_EQ(answer, signed_out);
  EXPECT_EQ(store_reads(relay), 2u);
  // The first call's read still waits for its prompt.
  const pid_t prompter = keyring.prompter();
  ASSERT_GT(prompter, 0);

  // Unlocked elsewhere, and the prompt dismissed: the read ends.
  ASSERT_TRUE(keyring.unlock());
  auto prompt = desktop_->find_window(prompter, 30s);
  ASSERT_TRUE(prompt.has_value());
  desktop_->close(prompt->id);
  unlocked.open();
  EXPECT_EQ(report("unlocked", 90s)["last"], Json({{"ok", {{"signed_in", true}}}}));
  EXPECT_EQ(store_reads(relay), 3u);
}

TEST_F(SigninE2E, TheCommandsFromTheMainWindow) {
  // The ticket endpoint refuses the access token "refused"; the session
  // endpoint is down for "down-..." tickets and slow for "slow-..." ones,
  // and /__held answers once the slow one has arrived.
  auto held = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto arrived = std::make_shared<bool>(false);
  app_.serve("POST", "/api/sso/ticket", [](const fake::Request& r) {
    if (r.header("Authorization") == "Bearer refused") return json_reply(401, "{}");
    return json_reply(200, R"({"ticket":")" + kTicket + R"("})");
  });
  app_.serve("POST", "/api/sso/client-session", [held, arrived](const fake::Request& r) {
    if (r.body.find("down-") != std::string::npos) return json_reply(503, "{}");
    fake::Reply session = json_reply(200, R"({"user":{"id":"user-9"},"token":"a","refreshToken":")" + kNewToken + R"("})");
    if (r.body.find("slow-") != std::string::npos) {
      {
        std::lock_guard guard(held->first);
        *arrived = true;
      }
      held->second.notify_all();
      session.head_delay = 5s;  // longer than the 3 s any other writer waits
    }
    return session;
  });
  app_.serve("GET", "/__held", [held, arrived](const fake::Request&) {
    std::unique_lock guard(held->first);
    held->second.wait_for(guard, 30s, [&] { return *arrived; });
    return fake::Reply{.status = 204, .content_type = "text/plain"};
  });
  app_.reply("POST", "/api/auth/logout", json_reply(200, "{}"));

  const std::string wall = "https://" + kPanelHost + "/app/computers?run=commands";
  // The watcher sleeps: a tick that fell between forget-here's sign-out and
  // its taking of the marker would act first, as it may, and log a line more.
  Child program = run({wall}, {"VELKO_TEST_WATCH_MS=3600000"});
  Json r = report("commands", 90s);
  EXPECT_EQ(r["state0"], Json({{"ok", {{"signed_in", false}}}}));
  EXPECT_TRUE(r["mint_missing"].value("err", "").starts_with("invalid args `access` for command `velko_signin_mint`"))
      << r["mint_missing"];
  EXPECT_EQ(r["mint_blank"], Json({{"err", "bad-token"}}));
  EXPECT_EQ(r["mint_refused"], Json({{"err", "refused"}}));
  EXPECT_EQ(r["mint"], Json({{"ok", true}}));
  EXPECT_EQ(r["state1"], Json({{"ok", {{"signed_in", true}}}}));
  EXPECT_EQ(r["share_blank"], Json({{"err", "bad-ticket"}}));
  EXPECT_EQ(r["share_down"], Json({{"err", "unavailable"}}));
  EXPECT_EQ(r["forget_busy"], Json({{"err", "busy"}}));
  EXPECT_EQ(r["share_slow"], Json({{"ok", true}}));

  // forget-here signs out (a record existed), then this window forgets its
  // cookies and loads the panel address, not the wall.
  Json after = report("panel", 30s);
  EXPECT_EQ(after["href"], panel_url());
  EXPECT_EQ(after["cookie"], "");
  EXPECT_EQ(signin::vault_read(vault_).value(), std::nullopt);
  EXPECT_EQ(app_.requests_to("/api/auth/logout").size(), 1u);
  EXPECT_EQ(log(), (std::vector<std::string>{"start: own sign-in (no-record)", "mint: bad-token", "mint: refused",
                                             "mint: shared record written", "adopt: bad-ticket",
                                             "adopt: unavailable", "forget: busy", "adopt: shared record written",
                                             "forget: record removed", "forget: this app clears its cookies now"}));
}

// Sign-in calls that wait for the lock hold no worker: a window command
// made after sixteen of them (more than the worker pool has threads) is
// answered first.
TEST_F(SigninE2E, AWindowCommandIsAnsweredWhileSignInCallsWaitForTheLock) {
  auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto locked = std::make_shared<bool>(false);
  app_.serve("GET", "/__locked", [gate, locked](const fake::Request&) {
    std::unique_lock guard(gate->first);
    gate->second.wait_for(guard, 60s, [&] { return *locked; });
    return fake::Reply{.status = 204, .content_type = "text/plain"};
  });
  Child program = run({"https://" + kPanelHost + "/app/computers?run=crowd"});
  // The start takes the lock too: the other process takes it after that.
  ASSERT_TRUE(e2e::wait_until([&] { return !log().empty(); }, 60s));
  const std::filesystem::path contender_log = app_.dir() / "contender.log";
  std::ofstream(contender_log).close();
  Child contender({LOCK_CONTENDER, (app_.dir() / "signin").string(), "1000", "120000", "0", contender_log.string()},
                  {});
  ASSERT_TRUE(e2e::wait_until([&] { return e2e::read_file(contender_log).starts_with("A "); }, 30s));
  {
    std::lock_guard guard(gate->first);
    *locked = true;
  }
  gate->second.notify_all();

  Json r = report("crowd", 90s);
  EXPECT_EQ(r["front"], Json({{"ok", nullptr}}));
  EXPECT_EQ(r["mints"], Json(std::vector<Json>(16, Json({{"err", "busy"}}))));
  ASSERT_EQ(r["order"].size(), 17u) << r["order"];
  EXPECT_EQ(r["order"][0], Json("front")) << r["order"];
  const std::vector<std::string> lines = log();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "mint: busy"), 16) << ::testing::PrintToString(lines);
}

TEST_F(SigninE2E, SwitchedOffTheCommandsTouchNothingButForgetHereStillResetsTheWindow) {
  store_record();
  // A watcher, were there one, would look every 50 ms.
  Child program = run({"https://" + kPanelHost + "/app/computers?run=off"},
                      {"VELKO_SHARED_SIGNIN= 0 ", "VELKO_TEST_WATCH_MS=50",
                       "VELKO_TEST_PRIVATE_URL=https://" + kPanelHost + "/app/private"});
  auto [main_window, private_window] = main_and_private(program);
  ASSERT_TRUE(main_window && private_window);
  Json r = report("off");
  EXPECT_EQ(r["state"], Json({{"ok", {{"signed_in", false}}}}));
  for (const char* command : {"mint", "share", "forget"}) EXPECT_EQ(r[command], Json({{"ok", false}})) << command;
  Json after = report("panel", 30s);
  EXPECT_EQ(after["href"], panel_url());
  EXPECT_EQ(after["cookie"], "");
  EXPECT_TRUE(signin::vault_read(vault_).value().has_value());
  EXPECT_TRUE(app_.requests_to("/api/sso/ticket").empty());

  // Another program signs out; then the main window loses the focus and
  // gains it again.
  signin::write_signed_out_at(signin_dir());
  ASSERT_GT(signin::read_signed_out_at(signin_dir()), 0);
  desktop_->activate(private_window->id);
  const std::size_t lost = focus_change(false, 0);
  desktop_->activate(main_window->id);
  (void)focus_change(true, lost + 1);
  // Neither a watcher nor a focus hook ever looked: the window was asked
  // only for forget-here's clearing and its load of the panel.
  const std::vector<std::string> asked = window_log();
  ASSERT_EQ(asked.size(), 2u) << ::testing::PrintToString(asked);
  EXPECT_TRUE(asked[0].starts_with("clear ")) << asked[0];
  EXPECT_TRUE(asked[1].starts_with("navigate ") && asked[1].ends_with(" " + panel_url())) << asked[1];
  EXPECT_EQ(reports("panel").size(), 1u);
  EXPECT_EQ(log(), (std::vector<std::string>{"start: off", "forget: this app clears its cookies now"}));
}

TEST_F(SigninE2E, RefusedOffTheApplicationsOwnPage) {
  // Every page here signs everyone out; the watcher would send the main
  // window back to its wall before it reports.
  Child program = run({"https://" + kPanelHost + "/app/computers?go=elsewhere"},
                      {"VELKO_TEST_WATCH_MS=3600000",
                       "VELKO_TEST_PRIVATE_URL=https://" + kPanelHost + "/app/private?forget=1"});
  for (const char* kind : {"private", "battle", "elsewhere"}) {
    Json r = report(kind);
    for (const char* command : {"state", "mint", "share", "forget_here"}) {
      EXPECT_EQ(r[command], Json({{"err", "no"}})) << kind << " " << command;
    }
    // The argument is taken before the check.
    EXPECT_TRUE(r["mint_missing"].value("err", "").starts_with("invalid args `access`")) << kind;
    // Signing everyone out needs no own page: answered, and no record existed.
    EXPECT_EQ(r["forget"], Json({{"ok", false}})) << kind;
  }
  EXPECT_TRUE(app_.requests_to("/api/sso/ticket").empty());
  EXPECT_EQ(log(), (std::vector<std::string>{"start: own sign-in (no-record)", "forget: no record",
                                             "forget: no record", "forget: no record"}));
}

// While the watcher's load of the wall is pending, the web view's address is
// already the wall's; the page still shown is another host's, and none of its
// calls is the application's own page's.
TEST_F(SigninE2E, APendingLoadOfTheWallLendsAnotherHostsPageNothing) {
  const std::string wall = "https://" + kPanelHost + "/app/computers?run=held";
  const std::string flood = "https://" + std::string(kServiceHost) + "/flood";
  auto loads = std::make_shared<std::atomic<int>>(0);
  const std::string leave = page("location.href = '" + flood + "';");
  app_.serve("GET", "/app/computers", [loads, leave](const fake::Request&) {
    const int load = ++*loads;
    if (load == 1) return fake::Reply{.body = leave, .content_type = "text/html"};
    // The watcher's load: held open, then answered with no content, so that
    // the engine drops it and the page that called stays to tell.
    if (load == 2) return fake::Reply{.status = 204, .content_type = "text/html", .head_delay = 3s};
    return fake::Reply{.body = kOwnCallsPage, .content_type = "text/html"};
  });
  app_.serve_page("/flood", kFloodPage);
  const std::filesystem::path temp = app_.dir() / "tmp";
  std::filesystem::create_directories(temp);
  Child program = run({wall}, {"TMPDIR=" + temp.string()});

  Json seen = report("flood", 60s);
  EXPECT_GE(loads->load(), 2);
  const std::map<std::string, std::string> refusals = {
      {"velko_update_begin", "update: not the application's own page"},
      {"velko_update_chunk", "update: not the application's own page"},
      {"velko_update_install", "update: not the application's own page"},
      {"velko_signin_mint", "no"},
      {"velko_signin_share", "no"},
      {"velko_signin_state", "no"},
      {"velko_signin_forget_here", "no"},
      {"velko_gate_open", "gate: not the application's own page"},
      {"velko_gate_show", "gate: not the application's own page"},
      {"velko_app_ready", "ready: not the application's own page"},
      {"geo", "error-1"},  // PERMISSION_DENIED
  };
  for (const auto& [name, refusal] : refusals) {
    EXPECT_EQ(seen.value(name, Json::object()).size(), 1u) << name << " " << seen.value(name, Json());
    EXPECT_TRUE(seen.value(name, Json::object()).contains(refusal)) << name << " " << seen.value(name, Json());
  }
  EXPECT_EQ(seen["velko_signin_forget"], Json({{"ok false", 1}}));
  EXPECT_FALSE(std::filesystem::exists(temp / ("velko-update-" + std::to_string(::geteuid()))));
  EXPECT_TRUE(app_.requests_to("/api/sso/ticket").empty());
  EXPECT_TRUE(app_.requests_to("/api/sso/client-session").empty());
  EXPECT_EQ(signin::vault_read(vault_).value(), std::nullopt);
  const std::string elsewhere = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall";
  EXPECT_EQ(log(), (std::vector<std::string>{"start: own sign-in (no-record)", "forget: no record", elsewhere}));

  // Once the wall has committed, the panel's own calls pass.
  ASSERT_EQ(sign_out_elsewhere(), 0);
  Json own = report("own", 60s);
  EXPECT_EQ(own["href"], wall);
  EXPECT_EQ(own["ready"], Json({{"ok", nullptr}}));
  EXPECT_EQ(own["gate"], Json({{"ok", nullptr}}));
  EXPECT_EQ(own["state"], Json({{"ok", {{"signed_in", false}}}}));
  EXPECT_TRUE(program.running());
  EXPECT_EQ(log(), (std::vector<std::string>{"start: own sign-in (no-record)", "forget: no record", elsewhere,
                                             elsewhere}));
}

// With the shipped interval.
TEST_F(SigninE2E, ASignOutInAnotherProcessBringsTheWatcherToTheWallOnce) {
  const std::string wall = "https://" + kPanelHost + "/app/computers?wall=1";
  const std::string elsewhere = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall";
  Child program = run({wall});
  EXPECT_EQ(report("panel")["cookie"], "");
  // Right after a look, so that the sign-out waits for the next one.
  ASSERT_TRUE(e2e::wait_until([&] { return watcher_checks() >= 1; }, 60s));
  const auto signed_out = std::chrono::steady_clock::now();
  ASSERT_EQ(sign_out_elsewhere(), 0);
  ASSERT_TRUE(e2e::wait_until([&] { return log().size() >= 2; }, 60s));
  // Noticed within about 1.5 s: well under what a few seconds more between
  // looks would take.
  EXPECT_LT(std::chrono::steady_clock::now() - signed_out, 6s);
  expect_wall_without_cookie(wall);

  // The value is handled: the looks after it do nothing more.
  ASSERT_TRUE(watcher_looks(3)) << ::testing::PrintToString(log());
  EXPECT_EQ(log(), (std::vector<std::string>{"start: own sign-in (no-record)", elsewhere}));
  EXPECT_EQ(window_log_count("clear "), 1u);
  EXPECT_EQ(window_log_count("navigate "), 1u);
  EXPECT_EQ(reports("panel").size(), 2u);
}

// The marker as it was at start, as it was before, or gone: nothing to act
// on. The watcher looks every 100 ms.
TEST_F(SigninE2E, OnlyAGreaterMarkerBringsTheWall) {
  signin::write_signed_out_at(signin_dir());
  const std::int64_t taken = signin::read_signed_out_at(signin_dir());
  ASSERT_GT(taken, 0);
  const std::string wall = "https://" + kPanelHost + "/app/computers?wall=marker";
  Child program = run({wall}, {"VELKO_TEST_WATCH_MS=100"});
  EXPECT_EQ(report("panel")["cookie"], "");
  struct Row {
    const char* name;
    std::optional<std::string> marker;  // nullopt: deleted
  };
  const std::vector<Row> rows = {
      {"the value taken at start, written again", std::to_string(taken) + "\n"},
      {"an older value", std::to_string(taken - 1) + "\n"},
      {"deleted", std::nullopt},
  };
  for (const Row& row : rows) {
    if (row.marker) {
      replace_marker(*row.marker);
    } else {
      std::filesystem::remove(signin_dir() / "signed-out-at");
    }
    ASSERT_TRUE(watcher_looks(2)) << row.name << ": " << ::testing::PrintToString(log());
    EXPECT_EQ(log(), std::vector<std::string>{"start: own sign-in (no-record)"}) << row.name;
    EXPECT_EQ(window_log_count("navigate "), 0u) << row.name;
  }
  // The watcher was looking all along: a sign-out elsewhere still brings the wall.
  ASSERT_EQ(sign_out_elsewhere(), 0);
  expect_wall_without_cookie(wall);
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "start: own sign-in (no-record)",
                       "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"}));
}

// A sign-in folder that is not ours to trust: a link to another folder, or
// another user's folder (in the shared /tmp another user can make either
// first). A marker there, however new, is not a sign-out; once the folder is
// a real one of ours, its marker is.
TEST_F(SigninE2E, TheWatcherIgnoresAMarkerInAFolderThatIsNotOurs) {
  struct Row {
    const char* name;
    const char* folder;
    bool needs_root;
    // Makes the folder that the program is given, and answers where another
    // user would write their marker.
    std::function<std::filesystem::path(const std::filesystem::path& signin)> make;
    // Makes it a real folder of ours.
    std::function<void(const std::filesystem::path& signin)> mend;
  };
  const std::vector<Row> rows = {
      {"a symbolic link", "signin-link", false,
       [](const std::filesystem::path& signin) {
         const auto theirs = signin.parent_path() / (signin.filename().string() + "-theirs");
         std::filesystem::create_directory(theirs);
         std::filesystem::create_directory_symlink(theirs, signin);
         return theirs;
       },
       [](const std::filesystem::path& signin) {
         std::filesystem::remove(signin);
         std::filesystem::create_directory(signin);
       }},
      {"another user's folder", "signin-foreign", true,
       [](const std::filesystem::path& signin) {
         std::filesystem::create_directory(signin);
         EXPECT_EQ(::chown(signin.c_str(), 65534, 65534), 0);
         return signin;
       },
       [](const std::filesystem::path& signin) { EXPECT_EQ(::chown(signin.c_str(), ::geteuid(), ::getegid()), 0); }},
  };
  const std::string elsewhere = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needs_root && ::geteuid() != 0) continue;
    const auto signin = app_.dir() / row.folder;
    const auto theirs = row.make(signin);
    const std::string wall = "https://" + kPanelHost + "/app/computers?wall=" + signin.filename().string();
    const std::size_t panels = reports("panel").size();
    std::filesystem::remove(app_.dir() / "window.log");  // the earlier row's program wrote there
    Child program = run({wall}, {"VELKO_SIGNIN_DIR=" + signin.string(), "VELKO_TEST_WATCH_MS=50"});
    ASSERT_EQ(nth_report("panel", panels + 1)["href"], wall);

    // Far ahead of any sign-out; the later of two checks read it.
    std::ofstream(theirs / "signed-out-at") << signin::now_ms() + 3'600'000 << "\n";
    ASSERT_TRUE(watcher_looks(2));
    EXPECT_EQ(window_log_count("clear "), 0u);
    EXPECT_EQ(reports("panel").size(), panels + 1);
    EXPECT_EQ(log(), std::vector<std::string>{"start: own sign-in (busy)"});

    // An older marker in our own folder: still new to this program.
    row.mend(signin);
    std::ofstream(signin / "signed-out-at", std::ios::trunc) << signin::now_ms() << "\n";
    EXPECT_EQ(nth_report("panel", panels + 2)["href"], wall);
    EXPECT_EQ(log(), (std::vector<std::string>{"start: own sign-in (busy)", elsewhere}));
    EXPECT_EQ(program.stop(), -SIGTERM);
  }
}

// The watcher sleeps for an hour: the checks are the focus hook's, made
// when the test moves the focus.
TEST_F(SigninE2E, ForgetHereTakesItsOwnSignOutAsHandled) {
  Child program = run({"https://" + kPanelHost + "/app/computers?run=forget_here"},
                      {"VELKO_TEST_WATCH_MS=3600000",
                       "VELKO_TEST_PRIVATE_URL=https://" + kPanelHost + "/app/private"});
  auto [main_window, private_window] = main_and_private(program);
  ASSERT_TRUE(main_window && private_window);
  EXPECT_EQ(report("panel", 30s)["href"], panel_url());
  // Forget-here's clearing and load of the panel came before it.
  const std::size_t reset = window_log().size();
  EXPECT_EQ(window_log_count("navigate "), 1u);
  desktop_->activate(private_window->id);
  const std::size_t lost = focus_change(false, 0);
  desktop_->activate(main_window->id);
  (void)focus_change(true, lost + 1);
  // The check on gaining the focus found the marker handled: it only read
  // the address.
  const std::vector<std::string> asked = window_log();
  const std::vector<std::string> checks(asked.begin() + static_cast<std::ptrdiff_t>(reset), asked.end());
  EXPECT_FALSE(checks.empty());
  for (const std::string& line : checks) EXPECT_EQ(line, "url main ok");
  EXPECT_EQ(reports("panel").size(), 1u);
  EXPECT_EQ(log(), (std::vector<std::string>{"start: own sign-in (no-record)", "forget: no record",
                                             "forget: this app clears its cookies now"}));
}

TEST_F(SigninE2E, TheFocusHookActsWithoutWaitingForTheWatcher) {
  const std::string wall = "https://" + kPanelHost + "/app/computers?wall=focus";
  // The watcher sleeps for an hour: only the focus hook can act.
  Child program = run({wall}, {"VELKO_TEST_WATCH_MS=3600000",
                                 "VELKO_TEST_PRIVATE_URL=https://" + kPanelHost + "/app/private"});
  auto [main_window, private_window] = main_and_private(program);
  ASSERT_TRUE(main_window && private_window);
  EXPECT_EQ(report("panel")["cookie"], "");
  desktop_->activate(main_window->id);
  const std::size_t held = focus_change(true, 0);
  ASSERT_EQ(sign_out_elsewhere(), 0);
  // Losing the focus does nothing; gaining it checks at once.
  desktop_->activate(private_window->id);
  (void)focus_change(false, held + 1);
  EXPECT_EQ(reports("panel").size(), 1u);
  EXPECT_EQ(log(), std::vector<std::string>{"start: own sign-in (no-record)"});
  desktop_->activate(main_window->id);
  expect_wall_without_cookie(wall);
}

TEST_F(SigninE2E, TheWatcherEndsWithTheMainWindowAndTheProgramLivesOn) {
  // Quick ticks, so that the watcher soon looks once the main window is gone.
  Child program = run({}, {"VELKO_TEST_WATCH_MS=50",
                             "VELKO_TEST_PRIVATE_URL=https://" + kPanelHost + "/app/private"});
  auto main_window = desktop_->find_window(program.pid(), 60s, [](const WindowFacts& w) {
    return w.title != "private-1";
  });
  ASSERT_TRUE(main_window.has_value());
  (void)report("private");
  ASSERT_TRUE(e2e::wait_until([&] { return !watcher_thread().empty(); }, 60s));
  const std::string watcher = watcher_thread();
  desktop_->close(main_window->id);
  // The first look that finds no window is the last: the thread ends.
  EXPECT_TRUE(e2e::wait_until([&] { return window_log_count("url " + watcher + " failed") > 0; }, 60s));
  const std::filesystem::path thread =
      std::filesystem::path("/proc") / std::to_string(program.pid()) / "task" / watcher;
  EXPECT_TRUE(e2e::wait_until([&] { return !std::filesystem::exists(thread); }, 60s));
  ASSERT_EQ(sign_out_elsewhere(), 0);
  EXPECT_TRUE(program.running());
  EXPECT_EQ(window_log_count("url " + watcher + " failed"), 1u);
  EXPECT_EQ(log(), std::vector<std::string>{"start: own sign-in (no-record)"});
}

}  // namespace
}  // namespace velko
