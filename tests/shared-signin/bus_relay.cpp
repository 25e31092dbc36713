#include "bus_relay.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace signin_test {
namespace {

sockaddr_un unix_address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

socklen_t address_length(const std::string& path) {
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (path[0] == '\0' ? 0 : 1));
}

// "unix:path=/x,guid=..." -> "/x"; "unix:abstract=n,..." -> "\0n".
std::string parse_target(const std::string& address) {
  for (const auto& [key, prefix] : {std::pair{"path=", std::string()}, std::pair{"abstract=", std::string(1, '\0')}}) {
    const auto at = address.find(key);
    if (address.rfind("unix:", 0) != 0 || at == std::string::npos) continue;
    const auto begin = at + std::strlen(key);
    return prefix + address.substr(begin, address.find(',', begin) - begin);
  }
  throw std::runtime_error("unsupported bus address: " + address);
}

}  // namespace

BusRelay::BusRelay(const std::string& bus_address, const std::string& socket_dir)
    : target_(parse_target(bus_address)), path_(socket_dir + "/bus-relay") {
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  const sockaddr_un addr = unix_address(path_);
  if (listen_fd_ < 0 || stop_fd_ < 0 ||
      ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&addr), address_length(path_)) != 0 ||
      ::listen(listen_fd_, 16) != 0)
    throw std::runtime_error("bus relay: cannot listen");
  acceptor_ = std::thread([this] { accept_loop(); });
}

BusRelay::~BusRelay() {
  cut();
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(stop_fd_, &one, sizeof one);
  acceptor_.join();
  for (auto& thread : threads_) thread.join();
  ::close(listen_fd_);
  ::close(stop_fd_);
  ::unlink(path_.c_str());
}

std::string BusRelay::address() const { return "unix:path=" + path_; }

void BusRelay::cut() {
  cut_ = true;
  std::lock_guard lock(mutex_);
  for (const int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
}

std::string BusRelay::sent() {
  std::lock_guard lock(mutex_);
  return sent_;
}

void BusRelay::accept_loop() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
    if (fds[1].revents & POLLIN) return;
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (cut_) {
      ::close(client);
      continue;
    }
    std::lock_guard lock(mutex_);
    threads_.emplace_back([this, client] { relay(client); });
  }
}

void BusRelay::relay(int client) {
  const int upstream = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un addr = unix_address(target_);
  if (upstream < 0 || ::connect(upstream, reinterpret_cast<const sockaddr*>(&addr), address_length(target_)) != 0) {
    ::close(client);
    if (upstream >= 0) ::close(upstream);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    open_fds_.push_back(client);
    open_fds_.push_back(upstream);
    if (cut_) ::shutdown(client, SHUT_RDWR);
  }
  std::array<char, 65536> buffer{};
  bool running = true;
  while (running && !cut_) {
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    if (::poll(fds, 2, 200) < 0 && errno == EINTR) continue;
    for (int side = 0; side < 2 && running; ++side) {
      if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int from = side == 0 ? client : upstream;
      const int to = side == 0 ? upstream : client;
      const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
      if (side == 0 && n > 0) {
        std::lock_guard lock(mutex_);
        sent_.append(buffer.data(), static_cast<std::size_t>(n));
      }
      if (n <= 0 || ::send(to, buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) running = false;
    }
  }
  std::lock_guard lock(mutex_);
  std::erase(open_fds_, client);
  std::erase(open_fds_, upstream);
  ::close(client);
  ::close(upstream);
}

}  // namespace signin_test
