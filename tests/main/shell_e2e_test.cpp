// The real program under a private X desktop (Xvfb with a window manager),
// pointed at the fake web application through its CONNECT proxy: the main
// window's title, size hints and maximized state, the page globals, the gate
// and unknown commands, the permission policy, and the update commands
// refused outside the panel's own page.
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "shell_e2e.h"
#include "velko/panel.h"

namespace velko::e2e {
namespace {

using namespace std::chrono_literals;

// The panel: globals, commands, devices; then off to another host, which the
// access check admits but which is not the application's own page.
const std::string kPanelPage = page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  const r = {panel: window.__VK_PANEL_URL, lang: window.__VK_BOOT_LANG, href: location.href};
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
  }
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
