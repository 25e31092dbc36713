/*
 * Gives the end-to-end tests their shared run: a test page posts its findings to the fake web
 * application, and the test reads them back from the requests recorded there. SetUpTestSuite makes
 * the desktop and SetUp the report route, and both must have run before start() launches the test
 * host with an environment put together from the inherited one, the fixture's own and the
 * caller's. The page made by page() then runs in that host and calls its report() helper. On the
 * test's side nth_report() polls reports() through wait_until() until enough of one kind have
 * arrived.
 */
#include "shell_e2e.h"

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace velko::e2e {
namespace {

using namespace std::chrono_literals;

// Runs ahead of the body script in the same element, so its functions are plain globals there.
// call() spells out an undefined result because JSON.stringify would drop the member and the
// report would show {}. The device probes turn a refusal into text instead of rejecting, so a
// denied location arrives as 'error-1' and the page still gets to its report.
constexpr const char* kPageLib = R"JS(
'use strict';
const pageErrors = [];
window.addEventListener('error', (e) => pageErrors.push('error ' + String(e.message)));
window.addEventListener('unhandledrejection', (e) => pageErrors.push('rejection ' + String(e.reason)));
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
async function window_query(name) {
  const answer = await call('plugin:window|' + name);
  return 'ok' in answer ? answer.ok : null;
}
async function until(read, wanted, ms) {
  const deadline = Date.now() + (ms || 10000);
  let value = await read();
  while (!wanted(value) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    value = await read();
  }
  return value;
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

// Variables the test sets itself for the program.
bool is_replaced_var(const std::string& entry) {
  // Prefixes ending in '=' match one variable, so LANG= does not cover LANGUAGE=, which has its
  // own entry. LC_ and VELKO_ match whole families: LC_ALL=C is dropped too.
  for (const char* prefix : {"LANG=", "LANGUAGE=", "LC_", "DISPLAY=", "VELKO_", "https_proxy=",
                             "XDG_DATA_HOME=", "XDG_CACHE_HOME=",
                             "HTTPS_PROXY=", "http_proxy=", "HTTP_PROXY=", "all_proxy=",
                             "ALL_PROXY=", "no_proxy=", "NO_PROXY=", "WAYLAND_DISPLAY="}) {
    if (entry.starts_with(prefix)) return true;
  }
  return false;
}

// Keeps the last of several entries of one variable.
std::vector<std::string> last_wins(const std::vector<std::string>& env) {
  std::vector<std::string> out;
  // Walking backwards meets the winning entry of a name first, and inserting at the front restores
  // the order: {A=1, B=2, A=3} becomes {B=2, A=3}.
  for (auto at = env.rbegin(); at != env.rend(); ++at) {
    // The '=' stays in the name, so that A= is not taken for the start of AB=1.
    const std::string name = at->substr(0, at->find('=') + 1);
    bool seen = false;
    for (const auto& kept : out) seen = seen || kept.starts_with(name);
    if (!seen) out.insert(out.begin(), *at);
  }
  return out;
}

}  // namespace

// Null except between SetUpTestSuite and TearDownTestSuite; start() dereferences it unchecked.
std::unique_ptr<XDesktop> ShellE2E::desktop_;

std::string host_vault_user(const fake::FakeWebApp& app) {
  // The process id separates test programs running at once, the port separates fakes alive in one
  // program: process 4711 with port 40123 gives e2e-4711-40123.
  return "e2e-" + std::to_string(::getpid()) + "-" + std::to_string(app.port());
}

std::vector<std::string> signin_env(const fake::FakeWebApp& app) {
  return {"VELKO_SIGNIN_DIR=" + (app.dir() / "signin").string(),
          "VELKO_TEST_SIGNIN_CA=" + app.ca_path().string(), "VELKO_TEST_VAULT_USER=" + host_vault_user(app)};
}

// The script stands before the body element, so document.body does not exist while it runs; code
// that needs it has to wait for the load event. A closing script tag inside `body_script` would
// end the script early.
std::string page(const std::string& body_script) {
  return std::string("<!doctype html><meta charset=\"utf-8\"><title>t</title><script>") + kPageLib +
         body_script + "</script><body>velko test page</body>";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Asked once before the clock is looked at, so a zero limit still gets a real answer, and once
  // more after the last sleep, so the call may overrun the limit slightly.
  bool met = done();
  while (!met && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    met = done();
  }
  return met;
}

void write_program(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream closes at the end of this statement. The text is then on file, and no
  // descriptor open for writing is left, which would make running the program fail as busy.
  std::ofstream(path) << text;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::vector<ChildProcess> children_of(pid_t parent) {
  std::vector<ChildProcess> out;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    // A process may end between the listing and this read; it is then skipped.
    if (!std::getline(in, stat)) continue;
    // "pid (comm) state ppid ...": comm may hold spaces, so read after ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // For "42 (a b) S 7 ..." this leaves " S 7 ...", from which state S and parent 7 are read.
    std::istringstream rest(stat.substr(close + 1));
    ChildProcess child{.pid = static_cast<pid_t>(std::stol(name)), .label = stat.substr(0, close + 1)};
    pid_t ppid = 0;
    rest >> child.state >> ppid;
    if (ppid != parent) continue;
    std::error_code link_error;
    // An unreadable link, as for a zombie, leaves the path empty; the child is listed all the
    // same.
    child.program = std::filesystem::read_symlink(entry.path() / "exe", link_error);
    out.push_back(std::move(child));
  }
  return out;
}

void ShellE2E::SetUpTestSuite() { desktop_ = std::make_unique<XDesktop>(); }
void ShellE2E::TearDownTestSuite() { desktop_.reset(); }

void ShellE2E::SetUp() {
  // The empty answer only lets the page's fetch settle; the report itself is read from the
  // recorded request.
  app_.reply("POST", kReportPath, fake::Reply{.status = 204, .content_type = "text/plain"});
}

Child ShellE2E::start(const std::string& lang, std::vector<std::string> extra_env,
                      std::vector<std::string> args, const testing::ChildStreams& streams) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // Some of the names dropped here, such as WAYLAND_DISPLAY and no_proxy, are not set again
    // below, so the program sees them only if `extra_env` brings them.
    if (!is_replaced_var(*e)) env.emplace_back(*e);
  }
  // Web data of its own per run: tests of other layers may run WebKit at
  // the same time in the same session.
  const std::string data = (app_.dir() / "data").string();
  const std::string cache = (app_.dir() / "cache").string();
  env.insert(env.end(), {"XDG_DATA_HOME=" + data, "XDG_CACHE_HOME=" + cache});
  const auto signin = signin_env(app_);
  env.insert(env.end(), signin.begin(), signin.end());
  // GDK_BACKEND is not among the dropped names; an inherited value loses to this one because
  // last_wins() keeps the later entry.
  env.insert(env.end(), {"DISPLAY=" + desktop_->display_name(), "LANG=" + lang,
                         "https_proxy=" + app_.proxy_url(),
                         "VELKO_TEST_TLS_CERT=" + app_.cert_path().string(),
                         "VELKO_TEST_TLS_HOSTS=" + kTlsHosts, "GDK_BACKEND=x11",
                         "VELKO_TEST_FACTS_FILE=" + facts_path()});
  // Has to come last: last_wins() settles duplicates by position, and this is what lets a test
  // override anything above.
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<std::string> argv{VELKO_TEST_HOST};
  argv.insert(argv.end(), args.begin(), args.end());
  return Child(argv, last_wins(env), streams);
}

Json ShellE2E::read_facts() const {
  // A missing or half-written file gives a discarded value instead of an exception.
  return Json::parse(read_file(facts_path()), nullptr, /*allow_exceptions=*/false);
}

std::string ShellE2E::facts_path() const { return (app_.dir() / "facts.json").string(); }

Json ShellE2E::report(const std::string& kind, std::chrono::milliseconds limit) {
  return nth_report(kind, 1, limit);
}

std::vector<Json> ShellE2E::reports(const std::string& kind) const {
  std::vector<Json> out;
  for (const auto& request : app_.requests_to(kReportPath)) {
    if (request.param("kind") == kind) out.push_back(Json::parse(request.body, nullptr, /*allow_exceptions=*/false));
  }
  return out;
}

Json ShellE2E::nth_report(const std::string& kind, std::size_t count, std::chrono::milliseconds limit) {
  std::vector<Json> found;
  // `found` is filled by the same call that counts, so the entry read below belongs to the list
  // that met the count. `count` starts at 1; with 0 the wait would succeed at once and the index
  // would wrap around.
  if (!wait_until([&] { return (found = reports(kind)).size() >= count; }, limit)) {
    ADD_FAILURE() << "no report " << count << " of kind " << kind;
    // The failure is not fatal: the caller goes on with an empty object, in which its lookups find
    // nothing.
    return Json::object();
  }
  std::cerr << "report " << kind << " " << count << ": " << found[count - 1].dump() << "\n";
  return found[count - 1];
}

}  // namespace velko::e2e
