/*
 * Builds the environment in which the test host is started and collects the reports that its pages
 * post back. The environment is assembled in layers: inherited variables that the test does not
 * replace, then the test's own, then the caller's extras. Reports are read from the fake web
 * application's request record, by polling, so page and test share no other channel.
 */
#include "e2e_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <thread>

#include "velko/build_settings.h"

// POSIX leaves this declaration to the program. It stands outside the namespaces so that it names
// the C library's variable.
extern char** environ;

namespace velko::testing {
namespace {

// Variables the test sets itself for the program.
bool is_replaced_var(const std::string& entry) {
  // Entries ending in "=" match one variable exactly, while "LC_" and "VELKO_" drop whole
  // families: "LC_TIME=C" goes, "LANGUAGE=de" needs its own entry.
  for (const char* prefix : {"LANG=", "LANGUAGE=", "LC_", "DISPLAY=", "VELKO_", "https_proxy=",
                             "XDG_DATA_HOME=", "XDG_CACHE_HOME=",
                             "HTTPS_PROXY=", "http_proxy=", "HTTP_PROXY=", "all_proxy=",
                             "ALL_PROXY=", "no_proxy=", "NO_PROXY=", "WAYLAND_DISPLAY="}) {
    if (entry.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

// The process id separates concurrent test runs and the port separates applications within one:
// process 1234 with port 5000 gives "e2e-1234-5000".
std::string host_vault_user(const fake::FakeWebApp& app) {
  return "e2e-" + std::to_string(::getpid()) + "-" + std::to_string(app.port());
}

std::vector<std::string> host_environment(const fake::FakeWebApp& app, const std::string& display,
                                          const std::string& lang, const std::vector<std::string>& extra) {
  const std::string hosts = std::string(kAppHost) + "," + std::string(kServiceHost);
  // Web data of its own per run: tests of other layers may run WebKit at
  // the same time in the same session.
  const std::vector<std::string> own = {
      "XDG_DATA_HOME=" + (app.dir() / "data").string(),
      "XDG_CACHE_HOME=" + (app.dir() / "cache").string(),
      "VELKO_SIGNIN_DIR=" + (app.dir() / "signin").string(),
      "VELKO_TEST_SIGNIN_CA=" + app.ca_path().string(),
      "VELKO_TEST_VAULT_USER=" + host_vault_user(app),
      "DISPLAY=" + display, "LANG=" + lang, "https_proxy=" + app.proxy_url(),
      "VELKO_TEST_TLS_CERT=" + app.cert_path().string(),
      "VELKO_TEST_TLS_HOSTS=" + hosts, "GDK_BACKEND=x11"};
  // A variable named in `extra` comes from there alone.
  const auto overridden = [&](const std::string& entry) {
    // Compares names up to and including "=": "LANG=de" overrides "LANG=C" but not "LANGUAGE=C".
    // Entries of `extra` must contain "=", since an empty prefix would match everything.
    return std::ranges::any_of(extra, [&](const std::string& x) {
      return entry.starts_with(x.substr(0, x.find('=') + 1));
    });
  };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (!overridden(entry) && !is_replaced_var(entry)) env.push_back(entry);
  }
  // Only `extra` is checked here; is_replaced_var would reject these very names.
  for (const auto& entry : own) {
    if (!overridden(entry)) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<nlohmann::json> reports(const fake::FakeWebApp& app, const std::string& kind) {
  std::vector<nlohmann::json> out;
  for (const auto& request : app.requests_to(kReportPath)) {
    if (request.param("kind") != kind) continue;
    // A body that is not JSON becomes a discarded value instead of an exception, and still counts
    // as a report.
    out.push_back(nlohmann::json::parse(request.body, nullptr, /*allow_exceptions=*/false));
  }
  return out;
}

// `count` starts at 1: with 2, the second report (index 1) is returned even if more have arrived.
nlohmann::json wait_report(const fake::FakeWebApp& app, const std::string& kind, std::chrono::milliseconds limit,
                           std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto found = reports(app, kind); found.size() >= count) {
      std::cerr << "report " << kind << ": " << found[count - 1].dump() << "\n";
      return found[count - 1];
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Records the failure without ending the test, so callers go on with an empty object.
  ADD_FAILURE() << "no report " << count << " of kind " << kind;
  return nlohmann::json::object();
}

}  // namespace velko::testing
