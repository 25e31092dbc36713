#include "shell/own_page.h"

#include <weburl/url.h>

#include "velko/panel.h"

namespace velko {

bool is_trusted_page(std::string_view label, std::string_view address) {
  return is_same_panel_host(address) && label == "main";
}

bool is_trusted_main_webview(const fw::Invoke& call) {
  // Without a panel address there is nothing to compare with: the window is
  // not asked for its address at all.
  if (!weburl::parse(panel_url())) return false;
  const fw::Window& window = call.window();
  auto address = window.url();
  if (!address || !is_trusted_page(window.label(), *address)) return false;
  // A frame of another admitted origin may hold the key; only the page the
  // window shows is the application's own page.
  return call.from_shown_page();
}

}  // namespace velko
