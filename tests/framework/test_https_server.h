// A small HTTPS server on 127.0.0.1 (an ephemeral port) with a throwaway
// self-signed certificate, serving the pages of foreign origins, and a plain
// HTTP server beside it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace fwtest {

class HttpsServer {
 public:
  // Makes the certificate in `dir` and starts serving; throws on failure.
  explicit HttpsServer(const std::string& dir);
  ~HttpsServer();
  [[nodiscard]] std::string origin() const;  // "https://127.0.0.1:PORT"
  // The same server under the name "localhost": a host no table admits.
  [[nodiscard]] std::string foreign_origin() const;  // "https://localhost:PORT"
  [[nodiscard]] std::string plain_origin() const;    // "http://127.0.0.1:PORT2", serving /top.html
  [[nodiscard]] const std::string& certificate_path() const noexcept { return cert_; }
  // "/held.html" is answered only after release_held(), so that a load of it
  // stays pending as long as a test needs; wait_held() waits until such a
  // request has arrived.
  bool wait_held(std::chrono::seconds limit);
  void release_held();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string cert_;
};

}  // namespace fwtest
