// The window commands from real pages: the panel opens further windows (and
// is refused other hosts), a game window's page controls its own window
// through every op and closes it, a window under the default label can call
// nothing, further instances of the program start on the address as parsed,
// and a window found again by its label comes back from being minimized.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell_e2e.h"
#include "velko/panel.h"

namespace velko::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// An origin without a trailing slash, so that paths starting with "/" can be appended, both in the
// pages and in the expected addresses.
const std::string kPanel = "https://" + kPanelHost;

// The calls are awaited one after another, and later ones build on earlier ones: "again" asks for
// the label "velko-battle-ctl1", which exists by then because "velko-battle-ctl 1!" is expected to
// lose its blank and its exclamation mark. The window list is read after the refused calls, so a
// window left by one of them would show up in it. Results gather in r and go out in a single
// report, so the test sees nothing of this page until the last call has been answered.
const std::string kPanelPage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  const open = (args) => call('velko_open_window', args);
  const r = {};
  r.foreign = await open({url: 'https://)JS" + kOtherHost + R"JS(/app/ctl'});
  r.http = await open({url: 'http://)JS" + kPanelHost + R"JS(/app/ctl'});
  r.sub = await open({url: 'https://sub.)JS" + kPanelHost + R"JS(/app/ctl'});
  r.bad = await open({url: 'no address at all'});
  r.bad_width = await open({url: ')JS" + kPanel + R"JS(/app/ctl', width: '300'});
  r.main = await open({url: ')JS" + kPanel + R"JS(/app/ctl', label: 'main', title: 'other'});
  r.ctl = await open({url: 'HTTPS://)JS" + kPanelHost + R"JS(/app/ctl', label: 'velko-battle-ctl 1!',
                      width: 300, height: 500});
  r.game = await open({url: ')JS" + kPanel + R"JS(/app/game', title: ''});
  r.again = await open({url: ')JS" + kPanel + R"JS(/app/elsewhere', label: 'velko-battle-ctl1',
                        width: 900, title: 'again'});
  // An open label still needs an address that passes.
  r.again_foreign = await open({url: 'https://)JS" + kOtherHost + R"JS(/app/ctl', label: 'velko-battle-ctl1'});
  r.main_bad = await open({url: 'no address at all', label: 'main'});
  r.nul_title = await open({url: ')JS" + kPanel + R"JS(/app/ctl', label: 'velko-battle-nul', title: 'a\u0000b'});
  // Upper case and leading blanks pass; the window and the instance get the
  // address as parsed, not as written.
  const shouting = '  HTTPS://' + ')JS" + kPanelHost + R"JS('.toUpperCase();
  r.where = await open({url: shouting + '/app/where?w=1', label: 'velko-battle-where', title: 'where'});
  r.windows = (await window_query('get_all_windows')).sort();
  r.app_bad = await call('velko_open_app_window', {url: '::'});
  r.app_http = await call('velko_open_app_window', {url: 'http://)JS" + kPanelHost + R"JS(/'});
  r.app = await call('velko_open_app_window', {url: ')JS" + kPanel + R"JS(/app/second?n=1#f'});
  r.app_shouting = await call('velko_open_app_window', {url: shouting + '/app/second?n=2'});
  await report('panel', r);
});
)JS");

// A game window's page works its own window through every op.
const std::string kCtlPage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  const ctl = (args) => call('velko_window_ctl', args);
  const size = () => window_query('inner_size');
  const sized = (w, h) => (v) => v !== null && v.width === w && v.height === h;
  const r = {panel: window.__VK_PANEL_URL, lang: typeof window.__VK_BOOT_LANG, href: location.href};
  r.title = await window_query('title');
  r.initial = await until(size, sized(480, 500));
  r.small = await ctl({op: 'size', width: 100});
  r.seen_small = await until(size, sized(320, 800));
  r.default_width = await ctl({op: 'size', width: null, height: 600});
  r.seen_default_width = await until(size, sized(1280, 600));
  r.big = await ctl({op: 'size', width: 10000, height: 100});
  r.seen_big = await until(size, sized(7680, 240));
  r.upper = await ctl({op: 'Size'});
  r.bad_arg = await ctl({op: 'close', width: 'wide'});
  r.frameless = await ctl({op: 'frameless'});
  r.seen_frameless = await until(() => window_query('is_decorated'), (v) => v === false);
  r.framed = await ctl({op: 'framed'});
  r.seen_framed = await until(() => window_query('is_decorated'), (v) => v === true);
  r.maximize = await ctl({op: 'maximize'});
  r.seen_maximize = await until(() => window_query('is_maximized'), (v) => v === true);
  r.fullscreen = await ctl({op: 'fullscreen'});
  r.seen_fullscreen = await until(() => window_query('is_fullscreen'), (v) => v === true);
  r.back = await ctl({op: 'size', width: 700, height: 500});
  const state = async () => ({full: await window_query('is_fullscreen'),
                              max: await window_query('is_maximized'), size: await size()});
  r.seen_back = await until(state, (v) => !v.full && !v.max && sized(700, 500)(v.size));
  // Centred on the 1920 x 1080 screen, give or take the window frame.
  const centred = (v) => v !== null && Math.abs(v.x - 610) <= 30 && Math.abs(v.y - 290) <= 30;
  r.centred = centred(await until(() => window_query('inner_position'), centred));
  r.front = await ctl({op: 'front'});
  r.windows = (await window_query('get_all_windows')).sort();
  await report('ctl', r);
  await ctl({op: 'close'});
});
)JS");

// Under the default label the access check admits nothing, not even the
// framework's queries.
const std::string kGamePage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  await report('game', {panel: window.__VK_PANEL_URL, lang: typeof window.__VK_BOOT_LANG,
                        ready: await call('velko_app_ready'),
                        ctl: await call('velko_window_ctl', {op: 'close'}),
                        title: await call('plugin:window|title')});
});
)JS");

// Both further instances load this page and report under the same name, so the test tells them
// apart by the href. It uses no window command and therefore does not wait for ready().
const std::string kSecondPage = page(R"JS(
window.addEventListener('load', () => report('second', {href: location.href}));
)JS");

// Sends back location.href so that the test can compare the address the window really loaded with
// the odd spelling the panel passed.
const std::string kWherePage = page(R"JS(
window.addEventListener('load', () => report('where', {href: location.href}));
)JS");

// The panel opens a window, and once the test has minimized it asks for the
// same label again.
const std::string kRaisePage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  const open = () => call('velko_open_window', {url: ')JS" + kPanel + R"JS(/app/where', label: 'velko-battle-raise',
                                                title: 'raise me'});
  await report('opened', await open());
  await until(() => fetch('/go').then((r) => r.status), (status) => status === 200, 120000);
  await report('raised', await open());
});
)JS");

// Processes whose parent is `parent` and whose program is `program`.
std::vector<pid_t> children_running(pid_t parent, const fs::path& program) {
  std::vector<pid_t> out;
  for (const auto& child : children_of(parent)) {
    // The whole path must match, so children running another program are left out of both the
    // count and the killing.
    if (child.program == program) out.push_back(child.pid);
  }
  return out;
}

// The NUL-separated entries of a /proc file.
std::vector<std::string> proc_list(pid_t pid, const char* file) {
  // If the process is already gone the stream does not open, and the result is an empty list
  // rather than an error.
  std::ifstream in(fs::path("/proc") / std::to_string(pid) / file, std::ios::binary);
  std::vector<std::string> out;
  // The NUL ends an entry rather than separating two: "a\0b\0" gives "a" and "b" with no empty
  // third item, so a program with one argument yields exactly two entries of cmdline.
  for (std::string item; std::getline(in, item, '\0');) out.push_back(item);
  return out;
}

// Kills what the test left running of the program's own children.
struct KillChildren {
  pid_t parent;
  ~KillChildren() {
    // Children are looked up by their parent, so this has to run while the parent is alive; once
    // it has ended they belong to another process and would not be found.
    for (pid_t child : children_running(parent, VELKO_TEST_HOST)) ::kill(child, SIGKILL);
  }
};

// Serves the pages for the tests below. A test that wants another page at an address serves it
// again before it starts the program.
class WindowCommands : public ShellE2E {
 protected:
  void SetUp() override {
    // The base set-up goes first, as app_ comes from the base fixture.
    ShellE2E::SetUp();
    app_.serve_page("/app/computers", kPanelPage);
    app_.serve_page("/app/ctl", kCtlPage);
    app_.serve_page("/app/game", kGamePage);
    app_.serve_page("/app/second", kSecondPage);
    app_.serve_page("/app/where", kWherePage);
  }
};

TEST_F(WindowCommands, PanelOpensWindowsAndInstancesThatControlThemselves) {
  Child program = start("en_US.UTF-8", {"VELKO_TEST_MARK=inherited"});
  // Declared after program and so destroyed before it: the instances are killed while the program
  // is still their parent, also when an ASSERT leaves the test early.
  KillChildren cleanup{program.pid()};

  // Each entry is what one call gave: {"ok": null} for success or {"err": message} for a refusal.
  Json panel = report("panel");
  EXPECT_EQ(panel["foreign"], Json({{"err", "velko_open_window: foreign host refused"}}));
  // The right host is not enough: plain http is refused with the same message as another host, and
  // so is a subdomain of the panel's host.
  EXPECT_EQ(panel["http"], Json({{"err", "velko_open_window: foreign host refused"}}));
  EXPECT_EQ(panel["sub"], Json({{"err", "velko_open_window: foreign host refused"}}));
  EXPECT_EQ(panel["bad"], Json({{"err", "velko_open_window: bad address"}}));
  // A number written as a string is refused while the arguments are read, hence a message of
  // another form than the command's own.
  EXPECT_EQ(panel["bad_width"],
            Json({{"err", "invalid args `width` for command `velko_open_window`: invalid type: string "
                          "\"300\", expected f64"}}));
  EXPECT_EQ(panel["again_foreign"], Json({{"err", "velko_open_window: foreign host refused"}}));
  EXPECT_EQ(panel["main_bad"], Json({{"err", "velko_open_window: bad address"}}));
  EXPECT_EQ(panel["nul_title"], Json({{"err", "velko_open_window: the title holds a NUL character"}}));
  // "again" succeeds although it names a page that is not served here, because the open window is
  // kept: further down its href is still /app/ctl and its title still the default one.
  for (const char* opened : {"main", "ctl", "game", "again", "where"}) {
    EXPECT_EQ(panel[opened], Json({{"ok", nullptr}})) << opened;
  }
  // "main" was only brought forward, the game window's label found again.
  const Json windows = {"main", "velko-battle-ctl1", "velko-battle-where", "velko-game"};
  // The page sorts the labels, so the order of opening does not matter. The window opened without
  // a label is listed as "velko-game", and "velko-battle-nul" is absent, so the refused title left
  // no window behind.
  EXPECT_EQ(panel["windows"], windows);
  EXPECT_EQ(panel["app_bad"], Json({{"err", "bad address"}}));
  EXPECT_EQ(panel["app_http"], Json({{"err", "foreign host refused"}}));
  EXPECT_EQ(panel["app"], Json({{"ok", nullptr}}));
  EXPECT_EQ(panel["app_shouting"], Json({{"ok", nullptr}}));
  // The page wrote two leading blanks and the scheme and host in capitals; the address comes back
  // without the blanks and in lower case, with path and query unchanged.
  EXPECT_EQ(report("where")["href"], kPanel + "/app/where?w=1");

  // The game window's own view, from its first state to the last op.
  Json ctl = report("ctl");
  // The opened window knows the panel's address, but has no boot language: typeof gives
  // "undefined" for a variable that was not set.
  EXPECT_EQ(ctl["panel"], panel_url());
  EXPECT_EQ(ctl["lang"], "undefined");
  EXPECT_EQ(ctl["href"], kPanel + "/app/ctl");
  // The panel gave this window no title, so it carries the default one. An empty title, as the
  // game window has, is kept as empty.
  EXPECT_EQ(ctl["title"], "ولکو");
  const auto size = [](int width, int height) { return Json({{"width", width}, {"height", height}}); };
  // The panel asked for 300 x 500: opening raises the width to 480, while the size op below goes
  // down to 320.
  EXPECT_EQ(ctl["initial"], size(480, 500));
  // Width 100 is raised to 320, and the height that was left out becomes 800.
  EXPECT_EQ(ctl["seen_small"], size(320, 800));
  // A null width counts as left out and becomes 1280; the given height of 600 is kept.
  EXPECT_EQ(ctl["seen_default_width"], size(1280, 600));
  // Both limits in one call: width 10000 is cut to 7680 and height 100 raised to 240. The result
  // may exceed the 1920 x 1080 screen.
  EXPECT_EQ(ctl["seen_big"], size(7680, 240));
  // Op names are case-sensitive: "Size" is not "size".
  EXPECT_EQ(ctl["upper"], Json({{"err", "velko_window_ctl: unknown op"}}));
  // Closing needs no width, yet a width of the wrong type still fails the whole call, so the
  // window stays open for the steps that follow.
  EXPECT_EQ(ctl["bad_arg"],
            Json({{"err", "invalid args `width` for command `velko_window_ctl`: invalid type: string "
                          "\"wide\", expected f64"}}));
  EXPECT_EQ(ctl["seen_frameless"], false);
  EXPECT_EQ(ctl["seen_framed"], true);
  EXPECT_EQ(ctl["seen_maximize"], true);
  EXPECT_EQ(ctl["seen_fullscreen"], true);
  // The window was maximized and fullscreen at once; the single size op has to undo both before
  // 700 x 500 can show.
  EXPECT_EQ(ctl["seen_back"], Json({{"full", false}, {"max", false}, {"size", size(700, 500)}}));
  // The expected corner is (1920 - 700) / 2 = 610 and (1080 - 500) / 2 = 290, with 30 pixels of
  // tolerance each way.
  EXPECT_EQ(ctl["centred"], true);
  // These answers show that an op was accepted; its effect reaches the window later, which is why
  // the page polls for the seen_ values.
  for (const char* op : {"small", "default_width", "big", "frameless", "framed", "maximize", "fullscreen", "back",
                         "front"}) {
    EXPECT_EQ(ctl[op], Json({{"ok", nullptr}})) << op;
  }
  // The bad argument closed nothing.
  EXPECT_EQ(ctl["windows"], windows);

  Json game = report("game");
  EXPECT_EQ(game["panel"], panel_url());
  EXPECT_EQ(game["lang"], "undefined");
  EXPECT_EQ(game["ready"], Json({{"err", "Command velko_app_ready not allowed by ACL"}}));
  EXPECT_EQ(game["ctl"], Json({{"err", "Command velko_window_ctl not allowed by ACL"}}));
  EXPECT_EQ(game["title"], Json({{"err", "Command plugin:window|title not allowed by ACL"}}));
  // This page may not query its own window, so its title and size are read from the X server
  // instead. The empty title tells it from the program's other windows.
  auto game_window = desktop_->find_window(program.pid(), 30s, [](const WindowFacts& w) {
    return w.title.empty();
  });
  ASSERT_TRUE(game_window.has_value()) << "no window with an empty title";
  // The panel gave no size for this window, so it has the default of 1280 x 800.
  EXPECT_EQ(game_window->width, 1280);
  EXPECT_EQ(game_window->height, 800);

  // The ctl window closed itself; the program goes on.
  auto still_open = [&] {
    // A limit of 0 ms makes find_window go through the client list once and return without
    // sleeping.
    return desktop_->find_window(program.pid(), 0ms, [](const WindowFacts& w) { return w.title == "ولکو"; });
  };
  wait_until([&] { return !still_open(); }, 30s);
  EXPECT_FALSE(still_open().has_value());
  EXPECT_TRUE(program.running());

  // The further instances: the program itself, each with exactly the one
  // argument, the address as parsed, and this environment, on that address.
  const std::vector<std::string> addresses{kPanel + "/app/second?n=1#f", kPanel + "/app/second?n=2"};
  std::vector<std::string> shown;
  // Reports are counted from 1. The two instances may report in either order, so the addresses are
  // sorted before they are compared.
  for (std::size_t n = 1; n <= addresses.size(); ++n) shown.push_back(nth_report("second", n).value("href", ""));
  std::ranges::sort(shown);
  EXPECT_EQ(shown, addresses);
  // Taken after both reports have arrived, so both instances are known to have started.
  std::vector<pid_t> instances = children_running(program.pid(), VELKO_TEST_HOST);
  ASSERT_EQ(instances.size(), addresses.size());
  std::vector<std::string> given;
  for (pid_t instance : instances) {
    const auto argv = proc_list(instance, "cmdline");
    // Must hold before argv[1] is read: the entries are the program and one address.
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0], VELKO_TEST_HOST);
    given.push_back(argv[1]);
    const auto env = proc_list(instance, "environ");
    // The mark was given to the first program alone, so finding it here shows that the instance
    // inherited that environment.
    EXPECT_NE(std::find(env.begin(), env.end(), "VELKO_TEST_MARK=inherited"), env.end());
  }
  std::ranges::sort(given);
  EXPECT_EQ(given, addresses);
  // Not waited for, but reaped once they end: no zombie stays behind.
  for (pid_t instance : instances) {
    ASSERT_EQ(::kill(instance, SIGKILL), 0);
    const fs::path entry = fs::path("/proc") / std::to_string(instance);
    // The instances are children of the program, not of the test, so the test cannot wait for them
    // itself. A zombie keeps its /proc entry until its parent collects it, so the entry disappears
    // once the program has done so.
    wait_until([&] { return !fs::exists(entry); }, 30s);
    EXPECT_FALSE(fs::exists(entry)) << "the ended instance was not reaped";
  }
  EXPECT_TRUE(program.running());
}

TEST_F(WindowCommands, AnOpenLabelIsShownAndFocusedAgain) {
  // Replaces the page that SetUp put at this address, and must come before start(), which leads
  // the program to it.
  app_.serve_page("/app/computers", kRaisePage);
  Child program = start("en_US.UTF-8", {});

  // Wait for the first open to be answered before looking for its window.
  EXPECT_EQ(report("opened"), Json({{"ok", nullptr}}));
  auto raised = desktop_->find_window(program.pid(), 30s, [](const WindowFacts& w) { return w.title == "raise me"; });
  ASSERT_TRUE(raised.has_value()) << "no window titled \"raise me\"";
  desktop_->minimize(raised->id);
  std::optional<WindowFacts> seen;
  // The assignment keeps the latest facts for the checks below; if the window is gone, seen is
  // empty and the && stops before it is dereferenced.
  wait_until([&] { return (seen = desktop_->facts(raised->id)) && seen->minimized && !seen->active; }, 30s);
  // Without this check the test could pass on a window that was never minimized and so had nothing
  // to come back from.
  ASSERT_TRUE(seen && seen->minimized && !seen->active) << "the window manager did not minimize the window";

  // The page polls /go until it gets status 200, so this reply is the signal for its second open.
  // Giving it earlier could let that call run before the window is minimized.
  app_.reply("GET", "/go", fake::Reply{.status = 200, .content_type = "text/plain"});
  EXPECT_EQ(report("raised"), Json({{"ok", nullptr}}));
  // The answer to the call can precede the window manager's work, so the new state is polled for.
  wait_until([&] { return (seen = desktop_->facts(raised->id)) && !seen->minimized && seen->active; }, 30s);
  ASSERT_TRUE(seen.has_value());
  EXPECT_FALSE(seen->minimized);
  EXPECT_TRUE(seen->active);
}

}  // namespace
}  // namespace velko::e2e
