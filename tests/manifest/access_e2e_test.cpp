// The access check on real page calls: the program's compiled-in context in
// a real framework application under the session's X server, with one page
// of the panel host (the fake web application, reached under its real name
// through its CONNECT proxy) open in two windows. In "velko-game" every call
// is refused, event listening included; in "private-1" every call is
// answered and events arrive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <framework/framework.h>
#include <framework/test_support.h>
#include <nlohmann/json.hpp>
#include <velko/app_context.h>
#include <velko/build_settings.h>

#include "fake_webapp.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

fake::FakeWebApp* web = nullptr;
std::optional<fw::App> running_app;

const std::string kPanel = "https://" + std::string(velko::kAppHost);

// Opening the inspector under the test's X server proves nothing here.
constexpr const char* kSkippedInAdmittedWindow = "plugin:webview|internal_toggle_devtools";

std::vector<std::string> granted_keys() {
  const fw::AccessData access = velko::build_access_data();
  std::vector<std::string> keys;
  for (const auto& [key, rules] : access.allowed()) keys.push_back(key);
  return keys;
}

// Calls every granted key with empty arguments and listens for one event,
// then posts what each call gave to /__report. Every call settles: a hung one
// reports a time-out rather than stopping the page.
std::string test_page() {
  return R"(<!doctype html><title>access</title><script>
'use strict';
const KEYS = )" + Json(granted_keys()).dump() +
         R"(;
const label = new URLSearchParams(location.search).get('w');
function settle(promise) {
  return Promise.race([
    promise.then((value) => ({ok: value === undefined ? null : value}), (error) => ({err: String(error)})),
    new Promise((resolve) => setTimeout(() => resolve({timeout: true}), 15000))]);
}
function post(path, value) {
  return fetch(path + '?w=' + encodeURIComponent(label),
               {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(value)});
}
(async () => {
  const results = {};
  for (const key of KEYS) {
    if (label === 'private-1' && key === ')" + kSkippedInAdmittedWindow + R"(') continue;
    results[key] = await settle(window.__FW__.core.invoke(key, {}));
  }
  const listened = await settle(window.__FW__.event.listen('e2e://ping', (event) => post('/__event', event)));
  await post('/__report', {results, listen: 'err' in listened ? listened : {ok: true}});
})();
</script>)";
}

// The application's commands answer with their own name; the three granted
// names without a command stay unknown.
bool handle_command(const fw::Invoke& call) {
  if (call.command().starts_with("qiro_")) return false;
  call.resolve({{"handled", call.command()}});
  return true;
}

Json report_of(const std::string& label) {
  EXPECT_TRUE(web->wait_for_requests("/__report", 2, 90s)) << "the pages did not report";
  for (const auto& request : web->requests_to("/__report")) {
    if (request.param("w") == label) return Json::parse(request.body, nullptr, false);
  }
  ADD_FAILURE() << "no report from " << label;
  return Json::object();
}

TEST(AccessEndToEnd, PagesCameThroughTheRealHostName) {
  report_of("private-1");
  const auto targets = web->proxy_targets();
  EXPECT_NE(std::find(targets.begin(), targets.end(), std::string(velko::kAppHost) + ":443"),
            targets.end());
}

TEST(AccessEndToEnd, GameWindowIsRefusedEveryCall) {
  const Json report = report_of("velko-game");
  const auto& results = report["results"];
  ASSERT_EQ(results.size(), 112u);
  for (const auto& key : granted_keys()) {
    EXPECT_EQ(results[key], Json({{"err", "Command " + key + " not allowed by ACL"}})) << key;
  }
  EXPECT_EQ(report["listen"], Json({{"err", "Command plugin:event|listen not allowed by ACL"}}));
}

TEST(AccessEndToEnd, PrivateWindowOnThePanelHostIsAnswered) {
  const Json report = report_of("private-1");
  const auto& results = report["results"];
  ASSERT_EQ(results.size(), 111u);
  for (const auto& [key, result] : results.items()) {
    EXPECT_FALSE(result.contains("timeout")) << key << " never answered";
    if (result.contains("err")) {
      EXPECT_EQ(result["err"].get<std::string>().find("not allowed by ACL"), std::string::npos)
          << key << ": " << result;
    }
  }
  EXPECT_EQ(results["velko_open_window"], Json({{"ok", {{"handled", "velko_open_window"}}}}));
  EXPECT_EQ(results["tts_available"], Json({{"ok", {{"handled", "tts_available"}}}}));
  EXPECT_EQ(results["qiro_devtools"], Json({{"err", "Command qiro_devtools not found"}}));
  EXPECT_EQ(report["listen"], Json({{"ok", true}}));
}

TEST(AccessEndToEnd, EventsReachOnlyTheAdmittedListener) {
  report_of("private-1");  // both pages have listened (or tried to) by now
  running_app->emit("e2e://ping", {{"n", 1}});
  ASSERT_TRUE(web->wait_for_requests("/__event", 1, 20s));
  // A second delivery would be the refused window's; give it a moment to show.
  EXPECT_FALSE(web->wait_for_requests("/__event", 2, 1s));
  for (const auto& request : web->requests_to("/__event")) EXPECT_EQ(request.param("w"), "private-1");
}

fw::WindowAttributes window_on_panel(const std::string& label) {
  fw::WindowAttributes attributes;
  attributes.label = label;
  attributes.url = fw::ExternalUrl{kPanel + "/e2e?w=" + label};
  attributes.title = label;
  return attributes;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  fake::FakeWebApp fake;
  web = &fake;
  fake.serve_page("/e2e", test_page());
  for (const char* path : {"/__report", "/__event"}) fake.reply("POST", path, fake::Reply{.body = "{}"});

  // The real host names reach the fake through its proxy; its certificate is
  // trusted by this process's web context alone.
  ::setenv("https_proxy", fake.proxy_url().c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  fw::testing::allow_tls_certificate(fake.cert_path().string(),
                                     {std::string(velko::kAppHost), std::string(velko::kServiceHost)});

  int tests_status = 1;
  std::thread tester;
  fw::Builder builder;
  builder.context(velko::build_app_context(velko::BuiltinAssets{}))
      .invoke_handler(handle_command)
      .setup([&](const fw::App& app) -> fw::Result<> {
        running_app = app;
        for (const char* label : {"velko-game", "private-1"}) {
          if (auto built = app.build_window(window_on_panel(label)); !built) {
            return std::unexpected(built.error());
          }
        }
        tester = std::thread([&tests_status] {
          tests_status = RUN_ALL_TESTS();
          running_app->exit(0);
        });
        return {};
      });
  const auto status = builder.run();
  if (!status) {
    std::fprintf(stderr, "the framework did not run: %s\n", status.error().message.c_str());
    if (tester.joinable()) tester.join();
    return 1;
  }
  tester.join();
  running_app.reset();
  return tests_status;
}
