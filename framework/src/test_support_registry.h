// What the test seams asked for, read when the web context is made, and what
// they report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fw::detail {

struct TlsAllowance {
  std::string pem_path;
  std::vector<std::string> hosts;
};

[[nodiscard]] std::vector<TlsAllowance> tls_allowances();

// Counts the bytes read from the bodies of scheme requests.
void note_body_bytes_read(std::size_t bytes) noexcept;
// Keeps the address of a navigation the framework refused (the last few only).
void note_refused_navigation(std::string address);
// Counts a delivery of `event` to the window labelled `label` when a test
// asked for counting.
void note_delivery(std::string_view label, std::string_view event);

}  // namespace fw::detail
