// Seams for tests and the test host only; the shipped program calls none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fw::testing {

// Makes the framework's web context trust the certificate in `pem_path` for
// `hosts` when it is created (call before the first window is built).
void allow_tls_certificate(std::string pem_path, std::vector<std::string> hosts);

// The per-process invoke key of the running application ("" before it runs),
// so that a test can prove that a foreign frame holding it is still refused
// by its origin.
[[nodiscard]] std::string invoke_key();

// The bytes read so far from request bodies of the framework's schemes, so
// that a test can prove that a refused call's body was never read.
[[nodiscard]] std::uint64_t body_bytes_read();

}  // namespace fw::testing
