// What the test seams asked for, read when the web context is made.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fw::detail {

struct TlsAllowance {
  std::string pem_path;
  std::vector<std::string> hosts;
};

[[nodiscard]] std::vector<TlsAllowance> tls_allowances();

// Counts the bytes read from the bodies of scheme requests.
void note_body_bytes_read(std::size_t bytes) noexcept;

}  // namespace fw::detail
