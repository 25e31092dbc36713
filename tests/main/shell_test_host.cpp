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
// Sign-in requests trust the CA in VELKO_TEST_SIGNIN_CA, and with
// VELKO_TEST_VAULT_USER the shared record lives under that user name, so
// that tests running at once never meet in the credential store.
// VELKO_TEST_WATCH_MS replaces the sign-out watcher's interval, and
// VELKO_TEST_WINDOW_LOG receives what the program asks of its windows
// (host_window_log.cpp).
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <framework/framework.h>
#include <framework/test_support.h>

#include <shared_signin/vault.h>
#include <velko/injected_script.h>
#include <velko_signin/signin_site.h>
#include <velko_signin/signout_watch.h>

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

// VELKO_TEST_FACTS_FILE receives, as JSON, the WebRTC and media-stream
// switches of each window's web view right after the setup hook and the
// first page the main window committed; VELKO_TEST_LEAVE_OWN_PAGE sends the
// main window there once it has committed a page of the own content.
struct HostFacts {
  std::string path;
  fw::Json facts = fw::Json::object();
  std::string leave_own_page;
  std::optional<fw::Window> main;

  void write() const {
    if (path.empty()) return;
    std::ofstream(path, std::ios::trunc) << facts.dump();
  }
};

// Never destroyed: the window handle in it must not outlive the toolkit at exit.
HostFacts& host_facts() {
  static auto* facts = new HostFacts();
  return *facts;
}

void on_main_commit(WebKitWebView* view, WebKitLoadEvent event, gpointer) noexcept {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  HostFacts& facts = host_facts();
  const char* uri = webkit_web_view_get_uri(view);
  const std::string address = uri ? uri : "";
  if (!facts.facts.contains("first_page")) {
    facts.facts["first_page"] = address;
    facts.write();
  }
  if (!facts.leave_own_page.empty() && address.starts_with("app://localhost/") && facts.main) {
    (void)fw::post_to_main([window = *facts.main, target = facts.leave_own_page] { (void)window.navigate(target); });
  }
}

fw::Json switches_of(const fw::Window& window) {
  fw::Json out;
  (void)window.with_webview([&out](WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    out = {{"webrtc", webkit_settings_get_enable_webrtc(settings) != FALSE},
           {"media_stream", webkit_settings_get_enable_media_stream(settings) != FALSE}};
  });
  return out;
}

// Once a page of the main web view has loaded, calls its __vkGesture, if
// it has one, from script the engine runs as a user gesture.
void on_main_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) noexcept {
  if (event != WEBKIT_LOAD_FINISHED) return;
  constexpr const char* kCall = "if (typeof window.__vkGesture === 'function') window.__vkGesture(); null";
  webkit_web_view_evaluate_javascript(view, kCall, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

fw::Result<> look_inside(const fw::App& app) {
  HostFacts& facts = host_facts();
  if (const char* path = std::getenv("VELKO_TEST_FACTS_FILE")) facts.path = path;
  if (const char* target = std::getenv("VELKO_TEST_LEAVE_OWN_PAGE")) facts.leave_own_page = target;
  if (auto main = app.get_window("main")) {
    facts.main = *main;
    (void)main->with_webview([](WebKitWebView* view) {
      g_signal_connect(view, "load-changed", G_CALLBACK(on_main_load), nullptr);
      g_signal_connect(view, "load-changed", G_CALLBACK(on_main_commit), nullptr);
    });
  }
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
  for (const auto& window : app.windows()) facts.facts[window.label()] = switches_of(window);
  facts.write();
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
