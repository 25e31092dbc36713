#include "velko/panel.h"

#include <weburl/url.h>

#include "velko/build_settings.h"

namespace velko {

const std::string& app_origin() {
  static const std::string origin = "https://" + std::string(kAppHost);
  return origin;
}

const std::string& panel_url() {
  static const std::string url = app_origin() + "/app/computers?standalone=1&sv=1.0.0.16";
  return url;
}

bool is_same_panel_host(std::string_view address) {
  auto parsed = weburl::parse(address);
  return parsed && is_same_panel_host(*parsed);
}

const weburl::url* parsed_panel_url() {
  // The panel address is built in: parse it once.
  static const auto panel = weburl::parse(panel_url());
  return panel ? &*panel : nullptr;
}

bool is_same_panel_host(const weburl::url& address) {
  const weburl::url* panel = parsed_panel_url();
  if (!panel) return false;
  if (address.scheme() != "https") return false;
  if (!address.has_host()) return false;
  return address.hostname() == panel->hostname();
}

}  // namespace velko
