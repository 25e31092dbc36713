#include "shell/own_page.h"

#include <weburl/url.h>

#include "velko/panel.h"

namespace velko {

bool is_trusted_page(std::string_view label, std::string_view address) {
  return is_same_panel_host(address) && label == "main";
}

bool is_trusted_main_webview(const fw::Window& window) {
  // Without a panel address there is nothing to compare with: the window is
  // not asked for its address at all.
  if (!weburl::parse(panel_url())) return false;
  auto address = window.url();
  if (!address) return false;
  return is_trusted_page(window.label(), *address);
}

bool is_trusted_main_webview(const fw::Invoke& call) { return is_trusted_main_webview(call.window()); }

}  // namespace velko
