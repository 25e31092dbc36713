// The real program under a private X desktop (Xvfb with a window manager),
// pointed at the fake web application through its CONNECT proxy: the main
// window's title, size hints and maximized state, the page globals, the gate
// and unknown commands, and the permission policy.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_webapp.h"
#include "velko/build_settings.h"
#include "velko/panel.h"
#include "x_desktop.h"

extern char** environ;

namespace velko {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::WindowFacts;
using testing::XDesktop;
using Json = nlohmann::json;

const std::string kPanelHost(kAppHost);
const std::string kOtherHost(kServiceHost);

// Reports travel back as POSTs to the page's own host.
constexpr const char* kReportPath = "/__report";

// Shared by every page: command calls that settle to {ok} or {err}, the
// location and camera probes, and the report.
constexpr const char* kPageLib = R"JS(
'use strict';
function ready() {
  return new Promise((resolve) => {
    const look = () => (window.__FW__ ? resolve() : setTimeout(look, 20));
    look();
  });
}
function call(command, args) {
  return window.__FW__.core.invoke(command, args).then(
      (value) => ({ok: value === undefined ? 'undefined' : value}),
      (error) => ({err: String(error)}));
}
function locate() {
  return new Promise((resolve) => {
    if (!navigator.geolocation) return resolve('no-api');
    navigator.geolocation.getCurrentPosition(
        () => resolve('position'), (e) => resolve('error-' + e.code), {timeout: 10000});
  });
}
async function capture() {
  if (!navigator.mediaDevices) return 'no-api';
  try {
    const stream = await navigator.mediaDevices.getUserMedia({video: true, audio: true});
    stream.getTracks().forEach((t) => t.stop());
    return 'stream';
  } catch (e) {
    return e.name;
  }
}
async function notify() {
  if (typeof Notification === 'undefined') return 'no-api';
  try {
    return await Notification.requestPermission();
  } catch (e) {
    return e.name;
  }
}
function lockPointer() {
  return new Promise((resolve) => {
    document.addEventListener('pointerlockchange', () => resolve('locked'), {once: true});
    document.addEventListener('pointerlockerror', () => resolve('error'), {once: true});
    try {
      const p = document.body.requestPointerLock();
      if (p && p.catch) p.catch((e) => resolve(e.name));
    } catch (e) {
      resolve(e.name);
    }
  });
}
function report(kind, data) {
  return fetch('/__report?kind=' + kind, {method: 'POST', body: JSON.stringify(data)});
}
)JS";

std::string page(const std::string& body_script) {
  return std::string("<!doctype html><meta charset=\"utf-8\"><title>t</title><script>") +
         kPageLib + body_script + "</script><body>velko test page</body>";
}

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
function send(command) {
  return fetch('ipc://localhost/' + command, {
    method: 'POST',
    headers: {'Content-Type': 'application/json', 'Fw-Invoke-Key': String(window.__TEST_KEY__)},
    body: '{}'
  }).then((r) => r.text().then((t) => ({status: r.status, body: JSON.parse(t)})),
          (e) => ({failed: String(e)}));
}
window.addEventListener('load', async () => {
  await report('frame', {key: typeof window.__TEST_KEY__, gate_open: await send('velko_gate_open'),
                         ready: await send('velko_app_ready')});
});
)JS");

const std::string kElsewherePage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  await report('elsewhere', {href: location.href, geo: await locate(), cam: await capture(),
                             gate_open: await call('velko_gate_open'),
                             ready: await call('velko_app_ready')});
});
)JS");

const std::string kPrivatePage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  await report('private', {gate_open: await call('velko_gate_open'),
                           gate_show: await call('velko_gate_show'),
                           ready: await call('velko_app_ready')});
});
)JS");

// Variables the test sets itself for the program.
bool is_replaced_var(const std::string& entry) {
  for (const char* prefix : {"LANG=", "LANGUAGE=", "LC_", "DISPLAY=", "VELKO_", "https_proxy=",
                             "XDG_DATA_HOME=", "XDG_CACHE_HOME=",
                             "HTTPS_PROXY=", "http_proxy=", "HTTP_PROXY=", "all_proxy=",
                             "ALL_PROXY=", "no_proxy=", "NO_PROXY=", "WAYLAND_DISPLAY="}) {
    if (entry.starts_with(prefix)) return true;
  }
  return false;
}

class ShellE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = std::make_unique<XDesktop>(); }
  static void TearDownTestSuite() { desktop_.reset(); }

  void SetUp() override {
    app_.serve_page("/app/computers", kPanelPage);
    app_.serve_page("/app/private", kPrivatePage);
    app_.serve_page("/elsewhere", kElsewherePage);
    app_.serve_page("/keyframe", kKeyFramePage);
    app_.reply("POST", kReportPath, fake::Reply{.status = 204, .content_type = "text/plain"});
  }

  Child start(const std::string& lang, std::vector<std::string> extra_env,
              std::vector<std::string> args = {}, const testing::ChildStreams& streams = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (!is_replaced_var(*e)) env.emplace_back(*e);
    }
    std::string hosts = kPanelHost + "," + kOtherHost;
    // Web data of its own per run: tests of other layers may run WebKit at
    // the same time in the same session.
    const std::string data = (app_.dir() / "data").string();
    const std::string cache = (app_.dir() / "cache").string();
    env.insert(env.end(), {"XDG_DATA_HOME=" + data, "XDG_CACHE_HOME=" + cache});
    env.insert(env.end(), {"DISPLAY=" + desktop_->display_name(), "LANG=" + lang,
                           "VELKO_SHARED_SIGNIN=0", "https_proxy=" + app_.proxy_url(),
                           "VELKO_TEST_TLS_CERT=" + app_.cert_path().string(),
                           "VELKO_TEST_TLS_HOSTS=" + hosts, "GDK_BACKEND=x11",
                           "VELKO_TEST_FACTS_FILE=" + facts_path()});
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<std::string> argv{VELKO_TEST_HOST};
    argv.insert(argv.end(), args.begin(), args.end());
    return Child(argv, env, streams);
  }

  // The facts the test host wrote after the setup hook (VELKO_TEST_FACTS_FILE).
  Json read_facts() {
    std::ifstream in(facts_path());
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  }
  std::string facts_path() const { return (app_.dir() / "facts.json").string(); }

  // The body of the first report of `kind`, parsed.
  Json report(const std::string& kind, std::chrono::milliseconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& request : app_.requests_to(kReportPath)) {
        if (request.param("kind") != kind) continue;
        auto body = Json::parse(request.body, nullptr, /*allow_exceptions=*/false);
        std::cerr << "report " << kind << ": " << request.body << "\n";
        return body;
      }
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "no report of kind " << kind;
    return Json::object();
  }

  static std::unique_ptr<XDesktop> desktop_;
  fake::FakeWebApp app_;
};

std::unique_ptr<XDesktop> ShellE2E::desktop_;

TEST_F(ShellE2E, PersianMainWindowOnThePanel) {
  Child program = start("fa_IR.UTF-8", {"VELKO_TEST_MOCK_CAPTURE=1",
                                        "VELKO_TEST_PRIVATE_URL=https://" + kPanelHost +
                                            "/app/private",
                                        "VELKO_TEST_KEY_FRAME_HOST=" + kOtherHost},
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

  Json other = report("private");
  EXPECT_EQ(other["gate_open"], Json({{"err", "gate: not the application's own page"}}));
  EXPECT_EQ(other["gate_show"], Json({{"err", "gate: not the application's own page"}}));
  EXPECT_EQ(other["ready"], Json({{"err", "ready: not the application's own page"}}));

  // The main window, as the window manager sees it.
  auto facts = desktop_->facts(window->id);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->title, "رایانه و لپ‌تاپ");
  EXPECT_EQ(facts->min_width, 480);
  EXPECT_EQ(facts->min_height, 360);
  EXPECT_TRUE(facts->maximized);

  desktop_->unmaximize(window->id);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    facts = desktop_->facts(window->id);
    if (facts && !facts->maximized && facts->width == 1280 && facts->height == 800) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(facts.has_value());
  EXPECT_FALSE(facts->maximized);
  EXPECT_EQ(facts->width, 1280);
  EXPECT_EQ(facts->height, 800);
  EXPECT_TRUE(program.running());
}

TEST_F(ShellE2E, EnglishTitleAndDevicesOnlyForThePanelHost) {
  const std::string address = "https://" + kPanelHost + "/app/computers?roam=1";
  Child program = start("en_US.UTF-8", {"VELKO_TEST_MOCK_CAPTURE=1"}, {address});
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

  // Closing the last window ends the program with status 0.
  desktop_->close(window->id);
  EXPECT_EQ(program.wait_for(30s), 0);
}

// A start address with its scheme in capitals is accepted, but it is not
// "http..." as written: the window opens the built-in page, and the main web
// view gets no permission policy, so the engine's own denial holds even once
// the window reaches the panel host.
TEST_F(ShellE2E, CapitalisedStartAddressOpensTheBuiltInPageWithoutPolicy) {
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

TEST_F(ShellE2E, ClosedStandardStreamsAreReopenedOnDevNull) {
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
}  // namespace velko
