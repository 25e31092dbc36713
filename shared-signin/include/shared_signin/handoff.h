// The ticket hand-off address: the web application's page that turns a
// single-use ticket into a signed-in session and then opens `next`. Built
// from plain text (no URL parser), byte for byte as the web application
// expects it. The address carries a credential: keep it in memory only.
#pragma once

#include <string>
#include <string_view>

namespace signin {

// Copies ASCII letters, digits and "-._~"; writes every other byte (each byte
// of a multi-byte character too) as "%" and two upper-case hex digits.
[[nodiscard]] std::string percent_encode_component(std::string_view text);

// What follows the host of `start_address`: its path, query and fragment as
// they stand, never empty and always beginning with "/" (a single one).
// Surrounding Unicode white space is ignored; without "://" the whole text is
// taken as what follows the scheme.
[[nodiscard]] std::string next_path_of(std::string_view start_address);

// origin + "/api/sso/session?ticket=" + encoded ticket + "&next=" + encoded
// next. `origin` is the web application's https origin without a trailing
// slash.
[[nodiscard]] std::string session_url(std::string_view origin, std::string_view ticket,
                                      std::string_view next);

}  // namespace signin
