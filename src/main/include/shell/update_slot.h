// Framework-managed state of the self-update commands: the download under way.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace velko {

struct PendingUpdate {
  std::string path;
  std::uint64_t total = 0;
  std::uint64_t received = 0;
};

struct UpdateSlot {
  std::mutex lock;
  std::optional<PendingUpdate> pending;

  UpdateSlot() = default;
  // Managed state is moved in once, before any command can run.
  UpdateSlot(UpdateSlot&& other) noexcept : pending(std::move(other.pending)) {}
};

}  // namespace velko
