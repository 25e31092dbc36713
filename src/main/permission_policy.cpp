#include "shell/permission_policy.h"

#include <webkit2/webkit2.h>
#include <weburl/url.h>

namespace velko {
namespace {

struct PolicyCell {
  fw::Window window;
  std::optional<std::string> allowed_host;
};

void release_cell(gpointer data, GClosure*) noexcept { delete static_cast<PolicyCell*>(data); }

bool is_device_request(WebKitPermissionRequest* request) {
  const GType type = G_OBJECT_TYPE(request);
  return g_type_is_a(type, webkit_geolocation_permission_request_get_type()) ||
         g_type_is_a(type, webkit_user_media_permission_request_get_type());
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                               gpointer data) noexcept {
  g_object_ref(request);
  bool allow = false;
  try {
    const auto* cell = static_cast<const PolicyCell*>(data);
    // The page that asks is the one the window shows: while a load is
    // pending, the web view's address already names the next page.
    std::optional<std::string> page;
    if (auto shown = cell->window.shown_page()) page = shown->href();
    allow = is_device_request(request) && may_use_devices(page, cell->allowed_host);
  } catch (...) {
    allow = false;
  }
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  g_object_unref(request);
  return TRUE;
}

}  // namespace

std::optional<std::string> allowed_host_of(std::string_view start_url) {
  auto parsed = weburl::parse(start_url);
  if (!parsed || !parsed->has_host()) return std::nullopt;
  return parsed->hostname();
}

bool may_use_devices(std::optional<std::string_view> page_uri,
                     const std::optional<std::string>& allowed_host) {
  if (!page_uri || !allowed_host) return false;
  auto page = weburl::parse(*page_uri);
  if (!page || !page->has_host()) return false;
  // The host alone would let a plain-http page on the panel host reach the
  // camera; only the secure page of that host qualifies.
  if (page->scheme() != "https") return false;
  return page->hostname() == *allowed_host;
}

void enable_webrtc_media(WebKitWebView* webview) {
  if (webview == nullptr) return;
  g_object_ref(webview);
  WebKitSettings* settings = webkit_web_view_get_settings(webview);
  if (settings != nullptr) {
    g_object_ref(settings);
    webkit_settings_set_enable_webrtc(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    g_object_unref(settings);
  }
  g_object_unref(webview);
}

void attach_permission_policy(WebKitWebView* webview, fw::Window window,
                              std::optional<std::string> allowed_host) {
  if (webview == nullptr) return;
  // The web view drops the cell, and the window handle in it, when it is
  // disposed with its window.
  auto* cell = new PolicyCell{std::move(window), std::move(allowed_host)};
  g_signal_connect_data(webview, "permission-request", G_CALLBACK(on_permission_request), cell,
                        release_cell, GConnectFlags{});
}

}  // namespace velko
