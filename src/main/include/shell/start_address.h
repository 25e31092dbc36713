// The start address: the panel, or an accepted first argument.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <framework/framework.h>

namespace velko {

// `args` is the whole argument list, the program name first. The first
// argument after the program name replaces the panel address only when it is
// UTF-8 text on the panel host over https; it is then kept exactly as typed.
[[nodiscard]] std::string choose_start_url(std::span<const std::string> args);

// The first page of the main web view for an address to load: a parsed
// external address when it begins with the bytes "http", else the built-in
// page "index.html". The error is the parser's reason.
[[nodiscard]] std::expected<fw::WebviewUrl, std::string> first_page(std::string_view address);

// first_page, stopping the process with "invalid start address" when an
// address that begins with "http" does not parse.
[[nodiscard]] fw::WebviewUrl start_webview_url(std::string_view address);

// True when `address` begins with the four lower-case bytes "http".
[[nodiscard]] bool begins_with_http(std::string_view address) noexcept;

}  // namespace velko
