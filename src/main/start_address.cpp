#include "shell/start_address.h"

#include <weburl/url.h>

#include "shell/fatal.h"
#include "shared_signin/unicode_text.h"
#include "velko/panel.h"

namespace velko {

std::string choose_start_url(std::span<const std::string> args) {
  if (args.size() >= 2) {
    const std::string& first = args[1];
    if (signin::text::is_valid_utf8(first) && is_same_panel_host(first)) return first;
  }
  return panel_url();
}

bool begins_with_http(std::string_view address) noexcept { return address.starts_with("http"); }

std::expected<fw::WebviewUrl, std::string> first_page(std::string_view address) {
  if (!begins_with_http(address)) return fw::AppUrl{"index.html"};
  auto parsed = weburl::parse(address);
  if (!parsed) return std::unexpected(std::string("the address is not a valid URL"));
  return fw::ExternalUrl{parsed->href()};
}

fw::WebviewUrl start_webview_url(std::string_view address) {
  auto page = first_page(address);
  if (!page) fatal("invalid start address", page.error());
  return *page;
}

}  // namespace velko
