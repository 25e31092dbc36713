// A relay in front of the session bus: the process under test talks to the
// real bus through it, and the test can cut it at a chosen moment, so that
// the credential store fails in the middle of an operation, or read what the
// process asked of the bus.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace signin_test {

class BusRelay {
 public:
  // `bus_address`: the real bus ("unix:path=..." or "unix:abstract=...").
  // Listens on a fresh socket in `socket_dir`.
  BusRelay(const std::string& bus_address, const std::string& socket_dir);
  ~BusRelay();
  BusRelay(const BusRelay&) = delete;
  BusRelay& operator=(const BusRelay&) = delete;

  // "unix:path=..." of the relay, for DBUS_SESSION_BUS_ADDRESS.
  [[nodiscard]] std::string address() const;
  // Closes every relayed connection and refuses new ones.
  void cut();
  // Every byte the relayed clients have sent towards the bus so far. A call
  // that has been answered is in it.
  [[nodiscard]] std::string sent();

 private:
  void accept_loop();
  void relay(int client);

  std::string target_;  // sockaddr_un path; a leading '\0' for abstract
  std::string path_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::atomic<bool> cut_{false};
  std::mutex mutex_;
  std::vector<int> open_fds_;
  std::string sent_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace signin_test
