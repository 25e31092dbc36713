// A small HTTP CONNECT proxy on 127.0.0.1 that sends every tunnel for
// "HOST:443" to one local port, whatever HOST is. With
// https_proxy=http://127.0.0.1:PORT a client keeps talking to the build's real
// host names (TLS name checks included) while the bytes reach the fake web
// application.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake {

class ConnectProxy {
 public:
  // Listens on 127.0.0.1 with an ephemeral port. At most `max_tunnels` tunnels
  // are open at once; a further CONNECT is answered 503.
  explicit ConnectProxy(std::uint16_t target_port, std::size_t max_tunnels = 64);
  // Stops accepting, closes every tunnel and joins every thread.
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  [[nodiscard]] std::uint16_t port() const noexcept { return port_; }
  // "http://127.0.0.1:PORT", the value for https_proxy.
  [[nodiscard]] std::string url() const;
  // Every CONNECT target ("HOST:PORT") asked for so far, in order.
  [[nodiscard]] std::vector<std::string> connect_targets() const;

 private:
  struct Tunnel {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void accept_loop();
  void serve(int client, const std::shared_ptr<std::atomic<bool>>& done);
  void reap_finished();

  std::uint16_t target_port_;
  std::size_t max_tunnels_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;  // eventfd: readable once stopping
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  std::vector<Tunnel> tunnels_;  // touched by the accept thread and the destructor after it
  std::thread acceptor_;
};

}  // namespace fake
