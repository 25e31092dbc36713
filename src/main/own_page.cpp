#include "shell/own_page.h"

#include <weburl/url.h>

#include "velko/panel.h"

namespace velko {

bool is_trusted_page(std::string_view label, const weburl::url& page) {
  return is_same_panel_host(page) && label == "main";
}

bool is_trusted_main_webview(const fw::Invoke& call) {
  // Without a panel address there is nothing to compare with: the window is
  // not asked for its page at all.
  if (!parsed_panel_url()) return false;
  // The page that sent the call, and only while the window still shows it:
  // the address of a load the window has begun says nothing of who calls.
  auto page = call.calling_page();
  return page && is_trusted_page(call.window().label(), *page);
}

}  // namespace velko
