// The fake web application answers over real TLS, directly and through its
// CONNECT proxy under the build's real host names, and records what it got.
#include "fake_webapp.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "velko/build_settings.h"

namespace {

struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

size_t append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

struct FetchOptions {
  std::string post_body;  // POST when not empty
  std::string proxy;
  long timeout_ms = 20000;
};

Fetched fetch(const fake::FakeWebApp& app, const std::string& url, const FetchOptions& options = {}) {
  Fetched out;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "X-Probe: yes");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, app.ca_path().c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());  // "" = no proxy
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeout_ms);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
  if (!options.post_body.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.post_body.c_str());
  out.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return out;
}

TEST(FakeWebApp, ScriptedReplyIsServedAndTheRequestRecorded) {
  fake::FakeWebApp app;
  app.reply("POST", "/api/x", {.status = 201, .body = R"({"ok":true})", .headers = {{"X-Extra", "1"}}});
  const auto got = fetch(app, app.origin() + "/api/x?a=%2F", {.post_body = R"({"k":"v"})"});
  ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
  EXPECT_EQ(got.status, 201);
  EXPECT_EQ(got.body, R"({"ok":true})");

  const auto seen = app.requests_to("/api/x");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/x?a=%2F");
  EXPECT_EQ(seen[0].param("a"), "/");
  EXPECT_EQ(seen[0].body, R"({"k":"v"})");
  EXPECT_EQ(seen[0].header("x-probe"), "yes");
  EXPECT_EQ(seen[0].header("X-Missing"), std::nullopt);
}

TEST(FakeWebApp, UnscriptedPathIs404AndHandlersSeeTheRequest) {
  fake::FakeWebApp app;
  app.serve("GET", "/echo", [](const fake::Request& r) {
    return fake::Reply{.status = 200, .body = r.param("q").value_or("-"), .content_type = "text/plain"};
  });
  app.serve_page("/page", "<title>p</title>");
  EXPECT_EQ(fetch(app, app.origin() + "/nothing").status, 404);
  EXPECT_EQ(fetch(app, app.origin() + "/echo?q=hi").body, "hi");
  EXPECT_EQ(fetch(app, app.origin() + "/page").body, "<title>p</title>");
  app.clear_routes();
  EXPECT_EQ(fetch(app, app.origin() + "/page").status, 404);
  EXPECT_EQ(app.requests().size(), 4u);
  EXPECT_TRUE(app.wait_for_requests("/page", 2, std::chrono::milliseconds(10)));
  EXPECT_FALSE(app.wait_for_requests("/page", 3, std::chrono::milliseconds(10)));
}

TEST(FakeWebApp, ProxyRoutesTheRealHostsToTheFakeWithTheirOwnNames) {
  fake::FakeWebApp app;
  app.serve_page("/app/computers", "panel");
  for (const auto& host : {std::string(velko::kAppHost), std::string(velko::kServiceHost),
                           "other." + std::string(velko::kProductDomain)}) {
    const auto got = fetch(app, "https://" + host + "/app/computers", {.proxy = app.proxy_url()});
    ASSERT_EQ(got.code, CURLE_OK) << host << ": " << curl_easy_strerror(got.code);
    EXPECT_EQ(got.body, "panel");
    EXPECT_EQ(app.requests().back().header("Host"), host);
  }
  EXPECT_EQ(app.proxy_targets().front(), std::string(velko::kAppHost) + ":443");
}

TEST(FakeWebApp, ProxyRefusesOtherPortsAndTheCaIsNeeded) {
  fake::FakeWebApp app;
  app.serve_page("/", "root");
  const auto other_port = fetch(app, "https://" + std::string(velko::kAppHost) + ":8443/",
                                {.proxy = app.proxy_url()});
  EXPECT_NE(other_port.code, CURLE_OK);
  // A host the certificate does not name fails the TLS check.
  const auto wrong_name = fetch(app, "https://example.invalid/", {.proxy = app.proxy_url()});
  EXPECT_EQ(wrong_name.code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST(FakeWebApp, DelaysHoldTheHeadOrTheBody) {
  fake::FakeWebApp app;
  app.reply("GET", "/slow-head", {.body = "x", .head_delay = std::chrono::milliseconds(2000)});
  app.reply("GET", "/slow-body", {.body = "abcdef", .body_stall = std::chrono::milliseconds(2000),
                                  .stall_after_bytes = 2});
  EXPECT_EQ(fetch(app, app.origin() + "/slow-head", {.timeout_ms = 500}).code, CURLE_OPERATION_TIMEDOUT);
  const auto partial = fetch(app, app.origin() + "/slow-body", {.timeout_ms = 500});
  EXPECT_EQ(partial.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(partial.status, 200);
  EXPECT_EQ(partial.body, "ab");
  const auto whole = fetch(app, app.origin() + "/slow-body");
  EXPECT_EQ(whole.code, CURLE_OK);
  EXPECT_EQ(whole.body, "abcdef");
}

// A fake that is destroyed as soon as it is made must still stop (its
// listener may not have begun yet). A regression hangs here.
TEST(FakeWebApp, DestroyedRightAfterItIsMadeStops) {
  for (int i = 0; i < 200; ++i) fake::FakeWebApp app;
}

TEST(FakeWebApp, StopsAtOnceWhileARequestIsStalled) {
  auto app = std::make_unique<fake::FakeWebApp>();
  app->reply("GET", "/stuck", {.body = "x", .head_delay = std::chrono::hours(1)});
  std::thread client([&app, origin = app->origin(), ca = app->ca_path()] {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, (origin + "/stuck").c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
  });
  ASSERT_TRUE(app->wait_for_requests("/stuck", 1, std::chrono::seconds(10)));
  app.reset();  // must not wait for the hour
  client.join();
}

}  // namespace
