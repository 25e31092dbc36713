// The running program ends cleanly while sign-in jobs are still out. The
// panel starts many mints, and once they are under way the last window is
// closed or an installer is started. The web application answers every
// ticket at once, with a long body on a connection of its own, so that the
// job holding the lock is nearly always inside curl and TLS (a handshake, a
// body being read, a connection being torn down) while the others wait for
// the lock. Each run is a fresh program, and every one of them must end
// with status 0, never by a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell_e2e.h"

namespace velko {
namespace {

using namespace std::chrono_literals;
using e2e::Child;
using e2e::Json;

// Fires the mints without waiting for them, waits until they are under
// way, then reports (the test closes the window) or starts an installer
// (the program ends itself 0.9 s later).
const std::string kPanelPage = e2e::page(R"JS(
window.addEventListener('load', async () => {
  await ready();
  const q = new URLSearchParams(location.search);
  const count = Number(q.get('mints'));
  for (let i = 0; i < count; ++i) call('velko_signin_mint', {access: 'token-' + i});
  await fetch('/__under_way?run=' + q.get('run'));
  if (q.get('then') !== 'install') {
    await report('under_way', {run: q.get('run')});
    return;
  }
  const installer = '#!/bin/sh\nexit 0\n';
  const begun = await call('velko_update_begin', {filename: 'Setup.AppImage', total: installer.length});
  const chunk = await call('velko_update_chunk', {data: btoa(installer)});
  await report('installing', {run: q.get('run'), begun, chunk, install: await call('velko_update_install')});
});
)JS");

// A ticket with a megabyte of white space behind it: reading it keeps the
// job in TLS, and the closed connection makes the session request shake
// hands anew.
fake::Reply long_ticket() {
  return {.status = 200,
          .body = R"({"ticket":"ticket-0123456789abcdef")" + std::string(1 << 20, ' ') + "}",
          .headers = {{"Connection", "close"}}};
}

// Counts the ticket requests of the current run; /__under_way answers once
// two have arrived.
class TicketCount {
 public:
  void serve(fake::FakeWebApp& app) {
    app.serve("POST", "/api/sso/ticket", [this](const fake::Request&) {
      {
        std::lock_guard guard(mutex_);
        ++arrived_;
      }
      changed_.notify_all();
      return long_ticket();
    });
    app.reply("POST", "/api/sso/client-session", fake::Reply{.status = 401, .body = "{}"});
    app.serve("GET", "/__under_way", [this](const fake::Request& request) {
      std::unique_lock guard(mutex_);
      const std::string asked = request.param("run").value_or("");
      changed_.wait_for(guard, 60s, [&] { return asked != std::to_string(run_) || arrived_ >= 2; });
      return fake::Reply{.status = 204, .content_type = "text/plain"};
    });
  }
  int next_run() {
    std::lock_guard guard(mutex_);
    arrived_ = 0;
    return ++run_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int run_ = 0;
  int arrived_ = 0;
};

class SigninExitE2E : public e2e::ShellE2E {
 protected:
  void SetUp() override {
    ShellE2E::SetUp();
    app_.serve_page("/app/computers", kPanelPage);
    tickets_.serve(app_);
    std::filesystem::create_directories(temp_);
  }

  Child run(int run, int mints, const std::string& then) {
    const std::string address = "https://" + e2e::kPanelHost + "/app/computers?run=" + std::to_string(run) +
                                "&mints=" + std::to_string(mints) + "&then=" + then;
    // A run ended with the lock held leaves its file behind: a folder each.
    const std::string signin_dir = (app_.dir() / ("signin-" + std::to_string(run))).string();
    return start("en_US.UTF-8", {"TMPDIR=" + temp_.string(), "VELKO_SIGNIN_DIR=" + signin_dir}, {address},
                 {.stderr_path = (app_.dir() / ("host-" + std::to_string(run) + ".log")).string()});
  }

  TicketCount tickets_;
  const std::filesystem::path temp_ = app_.dir() / "tmp";
};

TEST_F(SigninExitE2E, TheProgramEndsWithStatusZeroWhileMintsAreOut) {
  struct Row {
    std::string then;  // "close" the last window, or "install"
    int runs;
    int mints;
  };
  const std::vector<Row> rows = {{"close", 20, 48}, {"install", 6, 24}};
  for (const Row& row : rows) {
    const std::string kind = row.then == "close" ? "under_way" : "installing";
    std::vector<std::string> failures;
    for (int i = 1; i <= row.runs; ++i) {
      const int id = tickets_.next_run();
      Child program = run(id, row.mints, row.then);
      std::optional<e2e::WindowFacts> window;
      if (row.then == "close") {
        window = desktop_->find_window(program.pid(), 60s);
        ASSERT_TRUE(window.has_value()) << "run " << id << ": no window";
      }
      Json r = nth_report(kind, static_cast<std::size_t>(i));
      ASSERT_EQ(r.value("run", ""), std::to_string(id));
      if (window) {
        desktop_->close(window->id);
      } else {
        ASSERT_TRUE(r["install"].contains("ok")) << r;
      }
      const std::optional<int> status = program.wait_for(60s);
      if (status != std::optional<int>(0)) {
        failures.push_back("run " + std::to_string(id) + ": " + (status ? std::to_string(*status) : "still running"));
      }
    }
    EXPECT_TRUE(failures.empty()) << row.then << ": " << failures.size() << " of " << row.runs
                                  << " runs did not end with 0: " << ::testing::PrintToString(failures);
  }
}

}  // namespace
}  // namespace velko
