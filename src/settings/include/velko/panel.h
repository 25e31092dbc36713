// The panel's start address and the host rule shared by start-up, the
// own-page check and the window commands.
#pragma once

#include <string>
#include <string_view>

namespace weburl {
class url;
}

namespace velko {

// "https://" + the web application's host + the computers panel path.
[[nodiscard]] const std::string& panel_url();
// The panel address parsed once; null when it does not parse.
[[nodiscard]] const weburl::url* parsed_panel_url();
// The web application's https origin (no trailing slash).
[[nodiscard]] const std::string& app_origin();

// True when `address` parses as an absolute URL with scheme "https" and the
// same host as the panel address.
[[nodiscard]] bool is_same_panel_host(std::string_view address);
// The same rule on an address already parsed.
[[nodiscard]] bool is_same_panel_host(const weburl::url& address);

}  // namespace velko
