// A throwaway certificate authority and one server certificate signed by it,
// made at test time so that no key ever lives in the source tree or in the
// system trust store.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fake {

struct TestCertificates {
  std::filesystem::path ca_cert;    // PEM: the CA to trust (curl's CA file)
  std::filesystem::path leaf_cert;  // PEM: the server certificate
  std::filesystem::path leaf_key;   // PEM: the server's private key
};

// Writes ca.pem, server.pem and server-key.pem into `dir` (which must exist).
// The server certificate names every entry of `dns_names` (wildcards allowed)
// and of `ip_addresses` as subject alternative names. Throws
// std::runtime_error when OpenSSL fails: this is test set-up, a failure
// should stop the test loudly.
TestCertificates make_test_certificates(const std::filesystem::path& dir,
                                        const std::vector<std::string>& dns_names,
                                        const std::vector<std::string>& ip_addresses);

}  // namespace fake
