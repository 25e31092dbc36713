// Seams for tests and the test host only; the shipped program calls none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
// The addresses of the last navigations the framework refused, oldest first
// (a remote page sending a frame to the own content), so that a test can
// wait for a refusal rather than for time to pass.
[[nodiscard]] std::vector<std::string> refused_navigations();

// From this call on, counts each event's deliveries to each window's page,
// so that a test can prove that a page got no delivery it must not get.
void count_deliveries();
// The deliveries of `event` to the page of the window labelled `label` since
// count_deliveries was first called.
[[nodiscard]] std::size_t deliveries(std::string_view label, std::string_view event);

}  // namespace fw::testing
