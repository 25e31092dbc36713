// A window's web view: the framework's one owner of WebKit. It builds web
// views in the framework's web context, adds the document-start scripts,
// serves the framework's schemes, and reports what the rest needs as typed
// C++ callbacks. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/framework.h"
#include "page_scripts.h"

typedef struct _GtkWidget GtkWidget;

namespace fw::detail {

struct WebViewSpec {
  std::vector<PageScript> scripts;  // document start, top frame only, in order
  std::string first_uri;
  // A new page replaced the old one; gets the address it committed with.
  std::function<void(const std::string& uri)> on_load_committed;
};

class WebView {
 public:
  // Makes the web view in the framework's web context (created on first use
  // from the application's context) and starts loading the first page.
  static std::unique_ptr<WebView> create(const AppContext& context, WebViewSpec spec);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  [[nodiscard]] GtkWidget* widget() const noexcept;
  [[nodiscard]] WebKitWebView* view() const noexcept;

  void load(const std::string& uri);
  [[nodiscard]] std::string uri() const;
  void eval(const std::string& script);
  // Every kind of website data WebKitGTK 4.1 defines, all time; completion is
  // fetched and errors dropped.
  void clear_browsing_data();
  // Opens the web inspector, or closes it when it is open.
  void toggle_inspector();
  void set_zoom(double level);
  // Calls the page API's delivery function with the payload as JSON text.
  void deliver_event(std::string_view event, const std::string& payload_json,
                     const std::vector<std::uint32_t>& listener_ids);

  struct Impl;

 private:
  explicit WebView(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The scheme of page calls ("ipc") and of the own content ("app").
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kOwnScheme = "app";
inline constexpr std::string_view kOwnHost = "localhost";

}  // namespace fw::detail
