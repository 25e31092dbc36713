#include "shell/own_page.h"

#include <weburl/url.h>

#include "velko/panel.h"

namespace velko {
namespace {

bool shows_panel_host(std::string_view address, const weburl::url& panel) {
  auto current = weburl::parse(address);
  if (!current) return false;
  return current->scheme() == "https" && current->hostname() == panel.hostname();
}

}  // namespace

bool is_trusted_page(std::string_view label, std::string_view address) {
  auto panel = weburl::parse(panel_url());
  if (!panel) return false;
  return shows_panel_host(address, *panel) && label == "main";
}

bool is_trusted_main_webview(const fw::Window& window) {
  auto panel = weburl::parse(panel_url());
  if (!panel) return false;
  auto address = window.url();
  if (!address) return false;
  return shows_panel_host(*address, *panel) && window.label() == "main";
}

}  // namespace velko
