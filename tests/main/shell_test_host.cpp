// The program, for end-to-end tests: the same start-up as velko-computers,
// with the fake web application's certificate trusted for the build's hosts
// (VELKO_TEST_TLS_CERT, VELKO_TEST_TLS_HOSTS comma-separated). With
// VELKO_TEST_MOCK_CAPTURE the main web view gets WebKit's mock camera and
// microphone, so that a page can tell an allowed capture from a denied one;
// VELKO_TEST_PRIVATE_URL opens a second window labelled "private-1" there;
// VELKO_TEST_REFUSED_URL opens one labelled "velko-game" (a label whose calls
// the access check refuses) with the program's injected script there;
// VELKO_TEST_NO_PAGE_API leaves the main web view the program's injected
// script but not the framework's page API, from its next document on;
// VELKO_TEST_INJECT_TWICE runs the injected script a second time in every
// document of the main web view;
// VELKO_TEST_KEY_FRAME_HOST hands the invoke key, as window.__TEST_KEY__, to
// every frame of the main web view from https pages of that host, so that a
// test can show that a frame holding the key is still not the own page.
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <framework/framework.h>
#include <framework/test_support.h>

#include <velko/injected_script.h>

#include "shell/main_window_script.h"
#include "shell/startup.h"
#include "velko/panel.h"

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, separator);) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

void add_top_frame_script(WebKitWebView* view, const std::string& text) {
  WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                    nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

// A second window, titled by its label, that does not take the focus.
fw::Result<> open_window(const fw::App& app, std::string label, std::string url,
                         std::vector<std::string> init_scripts = {}) {
  fw::WindowAttributes attributes;
  attributes.title = label;
  attributes.label = std::move(label);
  attributes.url = fw::ExternalUrl{std::move(url)};
  attributes.focused = false;
  attributes.init_scripts = std::move(init_scripts);
  if (auto built = app.build_window(std::move(attributes)); !built) return std::unexpected(built.error());
  return {};
}

fw::Result<> look_inside(const fw::App& app) {
  if (std::getenv("VELKO_TEST_MOCK_CAPTURE") != nullptr) {
    if (auto main = app.get_window("main")) {
      (void)main->with_webview([](WebKitWebView* view) {
        webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
      });
    }
  }
  if (std::getenv("VELKO_TEST_NO_PAGE_API") != nullptr) {
    if (auto main = app.get_window("main")) {
      (void)main->with_webview([](WebKitWebView* view) {
        webkit_user_content_manager_remove_all_scripts(webkit_web_view_get_user_content_manager(view));
        add_top_frame_script(view, velko::main_window_script(velko::panel_url(), "", velko::injected_script()));
      });
    }
  }
  if (std::getenv("VELKO_TEST_INJECT_TWICE") != nullptr) {
    if (auto main = app.get_window("main")) {
      (void)main->with_webview(
          [](WebKitWebView* view) { add_top_frame_script(view, std::string(velko::injected_script())); });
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
  if (const char* url = std::getenv("VELKO_TEST_REFUSED_URL")) {
    auto built = open_window(app, "velko-game", url,
                             {velko::main_window_script(velko::panel_url(), "", velko::injected_script())});
    if (!built) return built;
  }
  if (const char* url = std::getenv("VELKO_TEST_PRIVATE_URL")) {
    if (auto built = open_window(app, "private-1", url); !built) return built;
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
  velko::shell_main(argc, argv, &look_inside);
}
