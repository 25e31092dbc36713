// The program, for end-to-end tests: the same start-up as velko-computers,
// with the fake web application's certificate trusted for the build's hosts
// (VELKO_TEST_TLS_CERT, VELKO_TEST_TLS_HOSTS comma-separated). With
// VELKO_TEST_MOCK_CAPTURE the main web view gets WebKit's mock camera and
// microphone, so that a page can tell an allowed capture from a denied one;
// VELKO_TEST_PRIVATE_URL opens a second window labelled "private-1" there;
// VELKO_TEST_KEY_FRAME_HOST hands the invoke key, as window.__TEST_KEY__, to
// every frame of the main web view from https pages of that host, so that a
// test can show that a frame holding the key is still not the own page.
// Sign-in requests trust the CA in VELKO_TEST_SIGNIN_CA, and with
// VELKO_TEST_VAULT_USER the shared record lives under that user name, so
// that tests running at once never meet in the credential store.
// VELKO_TEST_WATCH_MS replaces the sign-out watcher's interval.
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <framework/framework.h>
#include <framework/test_support.h>

#include <shared_signin/vault.h>
#include <velko_signin/signin_site.h>
#include <velko_signin/signout_watch.h>

#include "shell/startup.h"

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, separator);) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

fw::Result<> look_inside(const fw::App& app) {
  if (std::getenv("VELKO_TEST_MOCK_CAPTURE") != nullptr) {
    if (auto main = app.get_window("main")) {
      (void)main->with_webview([](WebKitWebView* view) {
        webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
      });
    }
  }
  if (const char* host = std::getenv("VELKO_TEST_KEY_FRAME_HOST")) {
    if (auto main = app.get_window("main")) {
      const std::string source = "window.__TEST_KEY__=\"" + fw::testing::invoke_key() + "\";";
      const std::string pattern = std::string("https://") + host + "/*";
      (void)main->with_webview([source, pattern](WebKitWebView* view) {
        const char* allow[] = {pattern.c_str(), nullptr};
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
        webkit_user_script_unref(script);
      });
    }
  }
  if (const char* url = std::getenv("VELKO_TEST_PRIVATE_URL")) {
    fw::WindowAttributes attributes;
    attributes.label = "private-1";
    attributes.url = fw::ExternalUrl{url};
    attributes.title = "private-1";
    attributes.focused = false;
    if (auto built = app.build_window(std::move(attributes)); !built) {
      return std::unexpected(built.error());
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const char* cert = std::getenv("VELKO_TEST_TLS_CERT");
  const char* hosts = std::getenv("VELKO_TEST_TLS_HOSTS");
  if (cert != nullptr && hosts != nullptr) {
    fw::testing::allow_tls_certificate(cert, split(hosts, ','));
  }
  velko::SigninSite site = velko::signin_site();
  if (const char* ca = std::getenv("VELKO_TEST_SIGNIN_CA")) site.endpoint.ca_bundle = ca;
  if (const char* user = std::getenv("VELKO_TEST_VAULT_USER")) site.vault.user = user;
  velko::signin_testing::use_signin_site(std::move(site));
  if (const char* ms = std::getenv("VELKO_TEST_WATCH_MS")) {
    velko::signin_testing::set_signout_watch_interval(std::chrono::milliseconds(std::atoll(ms)));
  }
  velko::shell_main(argc, argv, &look_inside);
}
