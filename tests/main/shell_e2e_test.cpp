// The real program under a private X desktop (Xvfb with a window manager),
// pointed at the fake web application through its CONNECT proxy: the main
// window's title, size hints and maximized state, the page globals, the gate
// and unknown commands, the permission policy, and the update commands
// refused outside the panel's own page.
#include <filesystem>
#include <string>

#include <unistd.h>

#include "shell_e2e.h"
#include "velko/panel.h"

namespace velko::e2e {
namespace {

using namespace std::chrono_literals;

// The panel: globals, commands, devices; then off to another host, which the
// access check admits but which is not the application's own page.
const std::string kPanelPage = page(R"JS(
// The test host calls this with a user gesture once the page has loaded:
// notification and pointer-lock requests reach the permission policy only
// from a gesture.
let gestureRan;
const gestured = new Promise((resolve) => { gestureRan = resolve; });
window.__vkGesture = () => gestureRan({notify: notify(), lock: lockPointer()});
window.addEventListener('load', async () => {
  await ready();
  const r = {panel: window.__VK_PANEL_URL, lang: window.__VK_BOOT_LANG, href: location.href};
  r.app = [await call('plugin:app|name'), await call('plugin:app|version'),
           await call('plugin:app|identifier')];
  const asked = await gestured;
  r.notify = await asked.notify;
  r.lock = await asked.lock;
  r.gate_open = await call('velko_gate_open');
  r.gate_show = await call('velko_gate_show');
  r.ready = await call('velko_app_ready');
  r.qiro = await call('qiro_devtools');
  r.tts_upper = await call('TTS_STOP');
  r.geo = await locate();
  r.cam = await capture();
  await report('panel', r);
  if (new URLSearchParams(location.search).has('roam')) {
    location.href = 'https://)JS" + kOtherHost + R"JS(/elsewhere';
  } else {
    const frame = document.createElement('iframe');
    frame.src = 'https://)JS" + kOtherHost + R"JS(/keyframe';
    document.body.appendChild(frame);
  }
});
)JS");

// A frame of another admitted origin inside the panel, given the invoke key
// by the test host: it calls the own-page commands as the panel would.
const std::string kKeyFramePage = page(R"JS(
function send(command, args) {
  return fetch('ipc://localhost/' + command, {
    method: 'POST',
    headers: {'Content-Type': 'application/json', 'Fw-Invoke-Key': String(window.__TEST_KEY__)},
    body: JSON.stringify(args || {})
  }).then((r) => r.text().then((t) => ({status: r.status, body: JSON.parse(t)})),
          (e) => ({failed: String(e)}));
}
window.addEventListener('load', async () => {
  await report('frame', {key: typeof window.__TEST_KEY__, gate_open: await send('velko_gate_open'),
                         ready: await send('velko_app_ready'),
                         signin_state: await send('velko_signin_state'),
                         signin_mint: await send('velko_signin_mint', {access: 'token'}),
                         signin_forget_here: await send('velko_signin_forget_here')});
});
)JS");

const std::string kElsewherePage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  await report('elsewhere', {href: location.href, geo: await locate(), cam: await capture(),
                             gate_open: await call('velko_gate_open'),
                             ready: await call('velko_app_ready'),
                             update: await call('velko_update_begin', {filename: 'x.deb'})});
});
)JS");

const std::string kPrivatePage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  await report('private', {gate_open: await call('velko_gate_open'),
                           gate_show: await call('velko_gate_show'),
                           ready: await call('velko_app_ready'),
                           begin: await call('velko_update_begin', {filename: 'x.deb'}),
                           chunk: await call('velko_update_chunk', {data: 'QUJD'}),
                           install: await call('velko_update_install')});
});
)JS");

class ShellPages : public ShellE2E {
 protected:
  void SetUp() override {
    ShellE2E::SetUp();
    app_.serve_page("/app/computers", kPanelPage);
    app_.serve_page("/app/private", kPrivatePage);
    app_.serve_page("/elsewhere", kElsewherePage);
    app_.serve_page("/keyframe", kKeyFramePage);
    std::filesystem::create_directories(temp_);
  }

  // The program's TMPDIR; the update commands' folder would appear in it.
  const std::filesystem::path temp_ = app_.dir() / "tmp";
  const std::filesystem::path update_dir_ = temp_ / ("velko-update-" + std::to_string(::geteuid()));
};

TEST_F(ShellPages, PersianMainWindowOnThePanel) {
  Child program = start("fa_IR.UTF-8", {"VELKO_TEST_MOCK_CAPTURE=1",
                                        "VELKO_TEST_PRIVATE_URL=https://" + kPanelHost +
                                            "/app/private",
                                        "VELKO_TEST_KEY_FRAME_HOST=" + kOtherHost,
                                        "TMPDIR=" + temp_.string()},
                        {});
  auto window = desktop_->find_window(program.pid(), 60s, [](const WindowFacts& w) {
    return w.title != "private-1";
  });
  ASSERT_TRUE(window.has_value()) << "no main window of the program appeared";

  Json panel = report("panel");
  EXPECT_EQ(panel["href"], panel_url());
  EXPECT_EQ(panel["panel"], panel_url());
  EXPECT_EQ(panel["lang"], "fa");
  EXPECT_EQ(panel["gate_open"], Json({{"ok", nullptr}}));
  EXPECT_EQ(panel["gate_show"], Json({{"ok", nullptr}}));
  EXPECT_EQ(panel["ready"], Json({{"ok", nullptr}}));
  EXPECT_EQ(panel["qiro"], Json({{"err", "Command qiro_devtools not found"}}));
  EXPECT_EQ(panel["tts_upper"], Json({{"err", "Command TTS_STOP not allowed by ACL"}}));
  // Allowed: the location request reaches the (absent) provider, the mock
  // camera hands out a stream.
  EXPECT_NE(panel["geo"], "error-1");
  EXPECT_EQ(panel["cam"], "stream");
  // Every other kind of request is denied, on the panel host too.
  EXPECT_EQ(panel["notify"], "denied");
  EXPECT_NE(panel["lock"], "locked");
  EXPECT_EQ(panel["app"], Json::array({{{"ok", "Velko-computers"}}, {{"ok", "1.0.0"}},
                                       {{"ok", "io.velko.desktop.computers"}}}));
  // WebRTC and media streams are switched on for the main web view only; the
  // engine's defaults stay in the second window.
  const Json switches = read_facts();
  EXPECT_EQ(switches["main"], Json({{"webrtc", true}, {"media_stream", true}}));
  EXPECT_EQ(switches["private-1"]["webrtc"], false);

  // A frame of an admitted origin holding the key is still not the page the
  // window shows.
  Json frame = report("frame");
  EXPECT_EQ(frame["key"], "string");
  EXPECT_EQ(frame["gate_open"], Json({{"status", 400}, {"body", "gate: not the application's own page"}}));
  EXPECT_EQ(frame["ready"], Json({{"status", 400}, {"body", "ready: not the application's own page"}}));
  for (const char* command : {"signin_state", "signin_mint", "signin_forget_here"}) {
    EXPECT_EQ(frame[command], Json({{"status", 400}, {"body", "no"}})) << command;
  }

  Json other = report("private");
  EXPECT_EQ(other["gate_open"], Json({{"err", "gate: not the application's own page"}}));
  EXPECT_EQ(other["gate_show"], Json({{"err", "gate: not the application's own page"}}));
  EXPECT_EQ(other["ready"], Json({{"err", "ready: not the application's own page"}}));
  // The panel, but not in the main window: nothing to run from there.
  for (const char* command : {"begin", "chunk", "install"}) {
    EXPECT_EQ(other[command], Json({{"err", "update: not the application's own page"}})) << command;
  }
  EXPECT_FALSE(std::filesystem::exists(update_dir_));

  // The main window, as the window manager sees it.
  auto facts = desktop_->facts(window->id);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->title, "رایانه و لپ‌تاپ");
  EXPECT_EQ(facts->min_width, 480);
  EXPECT_EQ(facts->min_height, 360);
  EXPECT_TRUE(facts->maximized);

  desktop_->unmaximize(window->id);
  wait_until([&] {
    facts = desktop_->facts(window->id);
    return facts && !facts->maximized && facts->width == 1280 && facts->height == 800;
  }, 10s);
  ASSERT_TRUE(facts.has_value());
  EXPECT_FALSE(facts->maximized);
  EXPECT_EQ(facts->width, 1280);
  EXPECT_EQ(facts->height, 800);
  EXPECT_TRUE(program.running());
}

TEST_F(ShellPages, EnglishTitleAndDevicesOnlyForThePanelHost) {
  const std::string address = "https://" + kPanelHost + "/app/computers?roam=1";
  Child program = start("en_US.UTF-8", {"VELKO_TEST_MOCK_CAPTURE=1", "TMPDIR=" + temp_.string()},
                        {address});
  auto window = desktop_->find_window(program.pid(), 60s);
  ASSERT_TRUE(window.has_value()) << "no window of the program appeared";
  EXPECT_EQ(window->title, "Laptops & PCs");

  Json panel = report("panel");
  EXPECT_EQ(panel["panel"], address);  // the accepted argument, as typed
  EXPECT_EQ(panel["lang"], "en");
  EXPECT_EQ(panel["cam"], "stream");

  Json other = report("elsewhere");
  EXPECT_EQ(other["href"], "https://" + kOtherHost + "/elsewhere");
  EXPECT_EQ(other["geo"], "error-1");  // PERMISSION_DENIED
  EXPECT_EQ(other["cam"], "NotAllowedError");
  // The main window, but no longer on the panel host.
  EXPECT_EQ(other["gate_open"], Json({{"err", "gate: not the application's own page"}}));
  EXPECT_EQ(other["ready"], Json({{"err", "ready: not the application's own page"}}));
  EXPECT_EQ(other["update"], Json({{"err", "update: not the application's own page"}}));
  EXPECT_FALSE(std::filesystem::exists(update_dir_));

  // Closing the last window ends the program with status 0.
  desktop_->close(window->id);
  EXPECT_EQ(program.wait_for(30s), 0);
}

// A start address with its scheme in capitals is accepted, but it is not
// "http..." as written: the window opens the built-in page, and the main web
// view gets no permission policy, so the engine's own denial holds even once
// the window reaches the panel host.
TEST_F(ShellPages, CapitalisedStartAddressOpensTheBuiltInPageWithoutPolicy) {
  const std::string address = "HTTPS://" + kPanelHost + "/app/computers";
  Child program = start("en_US.UTF-8",
                        {"VELKO_TEST_MOCK_CAPTURE=1", "VELKO_TEST_LEAVE_OWN_PAGE=https://" + kPanelHost +
                                                          "/app/computers?from=own"},
                        {address});
  ASSERT_TRUE(desktop_->find_window(program.pid(), 60s).has_value()) << "no window of the program appeared";
  Json panel = report("panel");
  EXPECT_EQ(panel["panel"], address);  // as typed
  EXPECT_EQ(panel["href"], "https://" + kPanelHost + "/app/computers?from=own");
  EXPECT_EQ(panel["cam"], "NotAllowedError");
  EXPECT_EQ(read_facts()["first_page"], "app://localhost/index.html");
}

TEST_F(ShellPages, ClosedStandardStreamsAreReopenedOnDevNull) {
  Child program = start("en_US.UTF-8", {}, {}, {.closed = true});
  auto window = desktop_->find_window(program.pid(), 60s);
  ASSERT_TRUE(window.has_value()) << "no window of the program appeared";
  for (int fd : {0, 1, 2}) {
    const auto link = std::filesystem::path("/proc") / std::to_string(program.pid()) / "fd" /
                      std::to_string(fd);
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink(link, error), std::filesystem::path("/dev/null"))
        << link << " " << error;
  }
  desktop_->close(window->id);
  EXPECT_EQ(program.wait_for(30s), 0);
}

}  // namespace
}  // namespace velko::e2e
