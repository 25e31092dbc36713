// What the test seams asked for, read when the web context is made.
#pragma once

#include <string>
#include <vector>

namespace fw::detail {

struct TlsAllowance {
  std::string pem_path;
  std::vector<std::string> hosts;
};

[[nodiscard]] std::vector<TlsAllowance> tls_allowances();

}  // namespace fw::detail
