// The self-update from the panel's own page: the errors of each step, the
// progress events heard by the panel and by a page in another window, a
// failed start that leaves the download armed, and an AppImage (run from
// the checked file, which a script keeps open to be read) or, through
// xdg-open, a .deb that runs with no other descriptor of the program's,
// after which the program ends with status 0.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "shell_e2e.h"

namespace velko::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::size_t kChunkSymbols = 16;  // 12 bytes per chunk
constexpr std::size_t kChunkBytes = kChunkSymbols / 4 * 3;

// The whole download as the panel would do it, after the failures that a
// download may meet. `plan` is {installer: text}.
constexpr const char* kUpdateScript = R"JS(
window.addEventListener('load', async () => {
  await ready();
  const events = [];
  await window.__FW__.event.listen('velko://update-progress', (e) => events.push(e.payload));
  // The listener in the other window must hear every event: wait for it.
  const channel = new BroadcastChannel('update-test');
  const heard = (word) => new Promise((resolve) => {
    const timer = setTimeout(() => resolve('timeout'), 30000);
    channel.addEventListener('message', (m) => {
      if (m.data === word) { clearTimeout(timer); resolve(word); }
    });
  });
  const listening = heard('listening');
  const ping = setInterval(() => channel.postMessage('ping'), 100);
  const r = {listening: await listening};
  clearInterval(ping);
  const done = heard('heard');

  const u = (command, args) => call('velko_update_' + command, args);
  r.chunk_idle = await u('chunk', {data: 'QUJD'});
  r.install_idle = await u('install');
  r.bad_name = await u('begin', {filename: '/tmp/'});
  r.kind = await u('begin', {filename: '../../tools/tool.run'});
  r.negative = await u('begin', {filename: 'a.deb', total: -1});
  r.exe = await u('begin', {filename: 'C:\\Downloads\\Setup (2).EXE', total: null});
  r.exe_chunk = await u('chunk', {data: 'TVo='});
  r.exe_install = await u('install');
  r.exe_again = await u('chunk', {data: 'TVo='});
  r.mismatch = await u('begin', {filename: 'mm.AppImage', total: 10});
  r.mismatch_chunk = await u('chunk', {data: 'QUJD'});
  r.mismatch_install = await u('install');

  const encoded = btoa(plan.installer);
  r.begin = await u('begin', {filename: '../Velko Setup.AppImage', total: plan.installer.length});
  r.bad_chunk = await u('chunk', {data: 'SGVs-G8='});
  r.early = await u('install');
  r.chunks = [];
  for (let at = 0; at < encoded.length; at += plan.symbols) {
    r.chunks.push((await u('chunk', {data: encoded.slice(at, at + plan.symbols)})).ok);
  }
  const last = (v) => v.length > 0 && v[v.length - 1].received === plan.installer.length;
  r.events = await until(() => events.slice(), last);
  r.heard = await done;
  await report('update', r);
  await report('installed', await u('install'));
});
)JS";

constexpr const char* kListenerScript = R"JS(
window.addEventListener('load', async () => {
  await ready();
  const events = [];
  const channel = new BroadcastChannel('update-test');
  await window.__FW__.event.listen('velko://update-progress', async (e) => {
    events.push(e.payload);
    if (e.payload.received === plan.installer.length && e.payload.total === e.payload.received) {
      await report('listener', events);
      channel.postMessage('heard');
    }
  });
  channel.addEventListener('message', (m) => {
    if (m.data === 'ping') channel.postMessage('listening');
  });
});
)JS";

constexpr const char* kDebScript = R"JS(
window.addEventListener('load', async () => {
  await ready();
  const r = {begin: await call('velko_update_begin', {filename: 'velko.deb', total: 3})};
  r.chunk = await call('velko_update_chunk', {data: 'QUJD'});
  await report('update', r);
  await report('installed', await call('velko_update_install'));
});
)JS";

std::string plan_page(const Json& plan, const char* script) {
  return page("const plan = " + plan.dump() + ";\n" + script);
}

std::string file_text(const fs::path& path) {
  // A started installer writes its record on its own time.
  wait_until([&] { return fs::exists(path); }, 10s);
  return read_file(path);
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The descriptors beyond the standard three that the probe was started with
// (VELKO_FD_PROBE's record), by number: what each names.
std::map<int, std::string> descriptors_beyond_standard(const fs::path& record) {
  std::map<int, std::string> found;
  std::istringstream lines(file_text(record));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    const auto space = line.find(' ');
    const int fd = std::stoi(line.substr(0, space));
    if (fd > STDERR_FILENO) found[fd] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return found;
}

Json progress(std::uint64_t received, std::uint64_t total) {
  const int percent = total == 0 ? -1 : static_cast<int>(std::lround(100.0 * received / total));
  return Json({{"received", received}, {"total", total}, {"percent", std::min(percent, 100)}});
}

class SelfUpdate : public ShellE2E {
 protected:
  void SetUp() override {
    ShellE2E::SetUp();
    fs::create_directories(temp_);
  }

  // The answer of the last install, which comes just before the exit.
  Json installed() {
    const auto found = reports("installed");
    return found.empty() ? Json(nullptr) : found.front();
  }

  // What the probe, run last by a stand-in, writes, and the program's
  // variable that tells it so.
  std::string fd_record_env() const { return "VELKO_TEST_FD_RECORD=" + fds_.string(); }
  std::string exec_probe() const { return std::string("exec '") + VELKO_FD_PROBE + "'\n"; }

  const fs::path temp_ = app_.dir() / "tmp";
  const fs::path dir_ = temp_ / ("velko-update-" + std::to_string(::geteuid()));
  const fs::path ran_ = app_.dir() / "ran";
  const fs::path fds_ = app_.dir() / "fds";
};

TEST_F(SelfUpdate, AppImageDownloadedWithProgressRunsAndTheProgramEnds) {
  const std::string installer = "#!/bin/sh\n{ echo \"$0 $#\"; grep SigIgn /proc/$$/status; } > '" +
                                ran_.string() + "'\n" + exec_probe();
  const Json plan = {{"installer", installer}, {"symbols", kChunkSymbols}};
  app_.serve_page("/app/computers", plan_page(plan, kUpdateScript));
  app_.serve_page("/app/listener", plan_page(plan, kListenerScript));
  Child program = start("en_US.UTF-8", {"TMPDIR=" + temp_.string(), fd_record_env(),
                                        "VELKO_TEST_PRIVATE_URL=https://" + kPanelHost + "/app/listener"});

  Json r = report("update");
  EXPECT_EQ(r["listening"], "listening");
  EXPECT_EQ(r["chunk_idle"], Json({{"err", "no download in progress"}}));
  EXPECT_EQ(r["install_idle"], Json({{"err", "no download in progress"}}));
  EXPECT_EQ(r["bad_name"], Json({{"err", "bad installer name"}}));
  EXPECT_EQ(r["kind"], Json({{"err", "unsupported installer kind"}}));
  EXPECT_EQ(r["negative"],
            Json({{"err", "invalid args `total` for command `velko_update_begin`: invalid value: integer "
                          "`-1`, expected u64"}}));
  // Not executable (new files are 0600): the start fails, the program stays
  // and the download stays armed.
  EXPECT_EQ(r["exe"], Json({{"ok", (dir_ / "Setup2.EXE").string()}}));
  EXPECT_EQ(r["exe_chunk"], Json({{"ok", 2}}));
  EXPECT_EQ(r["exe_install"], Json({{"err", "Failed to start installer: Permission denied"}}));
  EXPECT_EQ(r["exe_again"], Json({{"ok", 4}}));
  EXPECT_EQ(file_text(dir_ / "Setup2.EXE"), "MZMZ");
  EXPECT_EQ(r["mismatch_chunk"], Json({{"ok", 3}}));
  EXPECT_EQ(r["mismatch_install"], Json({{"err", "size mismatch"}}));

  const fs::path path = dir_ / "VelkoSetup.AppImage";
  EXPECT_EQ(r["begin"], Json({{"ok", path.string()}}));
  EXPECT_EQ(r["bad_chunk"], Json({{"err", "bad base64"}}));
  EXPECT_EQ(r["early"], Json({{"err", "incomplete download"}}));

  Json chunks = Json::array();
  Json events = {progress(2, 0), progress(4, 0), progress(3, 10)};
  for (std::size_t received = 0; received < installer.size();) {
    received = std::min(received + kChunkBytes, installer.size());
    chunks.push_back(received);
    events.push_back(progress(received, installer.size()));
  }
  EXPECT_EQ(r["chunks"], chunks);
  EXPECT_EQ(r["events"], events);
  EXPECT_EQ(r["heard"], "heard");
  EXPECT_EQ(report("listener"), events);  // the same events in another window

  EXPECT_EQ(program.wait_for(30s), std::optional<int>(0));
  EXPECT_EQ(installed(), Json({{"ok", path.string()}}));
  EXPECT_EQ(file_text(path), installer);
  EXPECT_EQ(mode_of(path), 0755u);
  EXPECT_EQ(mode_of(dir_), 0700u);
  // Run from the checked file, which the shell reads as /dev/fd/N, with no
  // arguments, and with SIGPIPE back at its default although the program
  // ignores it. That descriptor is the only one of the program's it holds.
  const auto beyond = descriptors_beyond_standard(fds_);
  std::istringstream ran(file_text(ran_));
  std::string first, ignored;
  std::getline(ran, first);
  ran >> ignored >> ignored;
  ASSERT_EQ(beyond.size(), 1u) << file_text(fds_);
  EXPECT_EQ(beyond.begin()->second, path.string());
  EXPECT_EQ(first, "/dev/fd/" + std::to_string(beyond.begin()->first) + " 0");
  EXPECT_EQ(std::stoull(ignored, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << ignored;
}

TEST_F(SelfUpdate, OtherInstallersGoToXdgOpen) {
  const fs::path bin = app_.dir() / "bin";
  fs::create_directories(bin);
  write_program(bin / "xdg-open", "#!/bin/sh\necho \"$# $1\" > '" + ran_.string() + "'\n" + exec_probe());
  app_.serve_page("/app/computers", page(kDebScript));
  const char* path_var = std::getenv("PATH");
  Child program = start("en_US.UTF-8", {"TMPDIR=" + temp_.string(), fd_record_env(),
                                        "PATH=" + bin.string() + ":" + (path_var ? path_var : "/usr/bin")});

  const fs::path path = dir_ / "velko.deb";
  Json r = report("update");
  EXPECT_EQ(r["begin"], Json({{"ok", path.string()}}));
  EXPECT_EQ(r["chunk"], Json({{"ok", 3}}));
  EXPECT_EQ(program.wait_for(30s), std::optional<int>(0));
  EXPECT_EQ(installed(), Json({{"ok", path.string()}}));
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(descriptors_beyond_standard(fds_), (std::map<int, std::string>{})) << file_text(fds_);
  EXPECT_EQ(file_text(ran_), "1 " + path.string() + "\n");
}

}  // namespace
}  // namespace velko::e2e
