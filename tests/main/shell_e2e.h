// What the end-to-end tests of the real program share: a private X desktop
// per test program, the fake web application reached through its CONNECT
// proxy under the build's real host names, pages that call commands and
// post reports back, and the program started with an environment of the
// test's choosing.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_webapp.h"
#include "velko/build_settings.h"
#include "x_desktop.h"

namespace velko::e2e {

using Json = nlohmann::json;
using testing::Child;
using testing::WindowFacts;
using testing::XDesktop;

// Inline, so that pages made at namespace scope in any test see them set.
inline const std::string kPanelHost(kAppHost);
inline const std::string kOtherHost(kServiceHost);

// The hosts whose certificate is the fake's (VELKO_TEST_TLS_HOSTS).
inline const std::string kTlsHosts = kPanelHost + "," + kOtherHost;

// Reports travel back as POSTs to the page's own host.
inline constexpr const char* kReportPath = "/__report";

// A test page: the shared helpers, then `body_script`. The helpers:
//   pageErrors              the uncaught errors and unhandled rejections so far
//   ready()                 waits for the page API
//   call(command, args)     settles to {ok: value} or {err: text}
//   window_query(name)      a window plugin query of this window's, or null
//   until(read, wanted, ms) polls read() until wanted(value), the last value
//   locate(), capture()     the location and camera probes
//   notify(), lockPointer() the notification and pointer-lock requests
//   report(kind, data)      posts data as the report of that kind
[[nodiscard]] std::string page(const std::string& body_script);

// The whole of the file at `path`; empty when it cannot be read.
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

// Asks `done` every 20 ms until it says yes or `limit` has passed; its last
// answer. For conditions the program meets on its own time.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Writes `text` to `path` as a program its owner may run.
void write_program(const std::filesystem::path& path, const std::string& text);

// A process whose parent is the one asked about, as /proc shows it.
struct ChildProcess {
  pid_t pid = 0;
  char state = 0;     // 'R', 'S', 'Z', ...
  std::string label;  // "pid (comm)"
  std::filesystem::path program;  // what /proc/pid/exe names, when readable
};
[[nodiscard]] std::vector<ChildProcess> children_of(pid_t parent);

// Shared sign-in stays on in every run, as it is by default, with a sign-in
// folder inside `app`'s folder, its CA trusted by the sign-in requests, and
// a record user name of the run's own, so that runs at once never meet in
// the credential store. These are the variables that say so.
[[nodiscard]] std::vector<std::string> signin_env(const fake::FakeWebApp& app);
[[nodiscard]] std::string host_vault_user(const fake::FakeWebApp& app);

class ShellE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // The test host with LANG, the proxy, the fake's certificate and web data
  // of its own, plus `extra_env` (which wins over what the test sets).
  Child start(const std::string& lang, std::vector<std::string> extra_env,
              std::vector<std::string> args = {}, const testing::ChildStreams& streams = {});

  // The facts the test host wrote after the setup hook (VELKO_TEST_FACTS_FILE).
  [[nodiscard]] Json read_facts() const;
  [[nodiscard]] std::string facts_path() const;

  // The body of the first report of `kind`, parsed.
  Json report(const std::string& kind, std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Every report of `kind` so far, parsed, in arrival order.
  [[nodiscard]] std::vector<Json> reports(const std::string& kind) const;
  // The `count`-th report of `kind` (1 for the first), once it has arrived.
  Json nth_report(const std::string& kind, std::size_t count,
                  std::chrono::milliseconds limit = std::chrono::seconds(60));

  static std::unique_ptr<XDesktop> desktop_;
  fake::FakeWebApp app_;
};

}  // namespace velko::e2e
