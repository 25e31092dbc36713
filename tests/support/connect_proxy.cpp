#include "connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <string_view>

namespace fake {
namespace {

constexpr std::size_t kMaxHead = 8192;
constexpr int kHeadTimeoutMs = 10000;

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool send_text(int fd, std::string_view text) { return send_all(fd, text.data(), text.size()); }

int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads until the blank line that ends the request head. Returns false on
// timeout, stop, a closed peer or an oversized head.
bool read_head(int fd, int stop_fd, std::string& buffer, std::size_t& head_end) {
  std::array<char, 2048> chunk{};
  while (true) {
    const auto pos = buffer.find("\r\n\r\n");
    if (pos != std::string::npos) {
      head_end = pos + 4;
      return true;
    }
    if (buffer.size() > kMaxHead) return false;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, kHeadTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fds[1].revents & POLLIN)) return false;
    const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

// Copies bytes both ways until both sides have closed or the proxy stops.
void relay(int a, int b, int stop_fd) {
  std::array<char, 16384> chunk{};
  bool a_open = true, b_open = true;
  while (a_open || b_open) {
    pollfd fds[3] = {{a_open ? a : -1, POLLIN, 0}, {b_open ? b : -1, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 3, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[2].revents & POLLIN)) return;
    for (int side = 0; side < 2; ++side) {
      if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int from = side == 0 ? a : b;
      const int to = side == 0 ? b : a;
      const ssize_t n = ::recv(from, chunk.data(), chunk.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || !send_all(to, chunk.data(), static_cast<std::size_t>(n))) {
        // One direction is finished: pass the end on and keep the other.
        ::shutdown(to, SHUT_WR);
        (side == 0 ? a_open : b_open) = false;
        if (n < 0) return;
      }
    }
  }
}

}  // namespace

ConnectProxy::ConnectProxy(std::uint16_t target_port, std::size_t max_tunnels)
    : target_port_(target_port), max_tunnels_(max_tunnels) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (listen_fd_ < 0 || stop_fd_ < 0) throw std::runtime_error("connect proxy: no socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listen_fd_);
    ::close(stop_fd_);
    throw std::runtime_error("connect proxy: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ConnectProxy::~ConnectProxy() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(stop_fd_, &one, sizeof one);
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& tunnel : tunnels_) tunnel.thread.join();
  ::close(listen_fd_);
  ::close(stop_fd_);
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectProxy::connect_targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void ConnectProxy::reap_finished() {
  auto finished = std::partition(tunnels_.begin(), tunnels_.end(),
                                 [](const Tunnel& t) { return !t.done->load(); });
  for (auto it = finished; it != tunnels_.end(); ++it) it->thread.join();
  tunnels_.erase(finished, tunnels_.end());
}

void ConnectProxy::accept_loop() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) return;
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    reap_finished();
    if (tunnels_.size() >= max_tunnels_) {
      send_text(client, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
      ::close(client);
      continue;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    tunnels_.push_back({std::thread([this, client, done] { serve(client, done); }), done});
  }
}

void ConnectProxy::serve(int client, const std::shared_ptr<std::atomic<bool>>& done) {
  std::string buffer;
  std::size_t head_end = 0;
  if (read_head(client, stop_fd_, buffer, head_end)) {
    // "CONNECT host:port HTTP/1.1"
    const std::string_view head(buffer.data(), head_end);
    const auto line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const auto first_space = line.find(' ');
    const auto second_space = line.find(' ', first_space + 1);
    const std::string_view method = line.substr(0, first_space);
    const std::string target(first_space == std::string_view::npos || second_space == std::string_view::npos
                                 ? std::string_view{}
                                 : line.substr(first_space + 1, second_space - first_space - 1));
    if (method != "CONNECT" || target.empty()) {
      send_text(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
    } else {
      {
        std::lock_guard lock(mutex_);
        targets_.push_back(target);
      }
      const bool port_443 = target.size() > 4 && target.ends_with(":443");
      const int upstream = port_443 ? connect_loopback(target_port_) : -1;
      if (!port_443) {
        send_text(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
      } else if (upstream < 0) {
        send_text(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      } else {
        const std::string early = buffer.substr(head_end);  // bytes sent right after the head
        if (send_text(client, "HTTP/1.1 200 Connection Established\r\n\r\n") &&
            send_text(upstream, early)) {
          relay(client, upstream, stop_fd_);
        }
        ::close(upstream);
      }
    }
  }
  ::close(client);
  done->store(true);
}

}  // namespace fake
