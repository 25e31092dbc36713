// The main web view's media switches and its permission policy: location and
// camera/microphone only for https pages on the start address's host,
// everything else denied.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <framework/framework.h>

typedef struct _WebKitWebView WebKitWebView;

namespace velko {

// The host (as the URL parser serializes it) of the start address; nullopt
// when it does not parse or has no host.
[[nodiscard]] std::optional<std::string> allowed_host_of(std::string_view start_url);

// Whether a page at `page_uri` may use location or camera/microphone: it must
// parse, be https, and have exactly `allowed_host` as its host.
[[nodiscard]] bool may_use_devices(std::optional<std::string_view> page_uri,
                                   const std::optional<std::string>& allowed_host);

// Turns on WebRTC and media streams. Main thread only.
void enable_webrtc_media(WebKitWebView* webview);

// Connects the "permission-request" handler for the life of the web view,
// judging the page that `window` shows. Main thread only.
void attach_permission_policy(WebKitWebView* webview, fw::Window window,
                              std::optional<std::string> allowed_host);

}  // namespace velko
