// Framework-managed state of the self-update commands: the download under way.
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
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
  // Set when a holder of the lock failed (threw) while holding it: what the
  // slot holds may be half changed, so nobody trusts it again.
  bool poisoned = false;
  std::optional<PendingUpdate> pending;

  UpdateSlot() = default;
  // Managed state is moved in once, before any command can run.
  UpdateSlot(UpdateSlot&& other) noexcept : poisoned(other.poisoned), pending(std::move(other.pending)) {}
};

// The held lock of an UpdateSlot. Leaving its scope by an exception poisons
// the slot.
class UpdateSlotLock {
 public:
  // "state poisoned" when an earlier holder failed while holding the lock.
  [[nodiscard]] static std::expected<UpdateSlotLock, std::string> take(UpdateSlot& slot) {
    UpdateSlotLock held(slot);
    if (slot.poisoned) return std::unexpected(std::string("state poisoned"));
    return held;
  }

  UpdateSlotLock(UpdateSlotLock&& other) noexcept
      : slot_(other.slot_), guard_(std::move(other.guard_)), exceptions_(other.exceptions_) {}
  UpdateSlotLock& operator=(UpdateSlotLock&&) = delete;
  ~UpdateSlotLock() {
    if (guard_.owns_lock() && std::uncaught_exceptions() > exceptions_) slot_->poisoned = true;
  }

  [[nodiscard]] std::optional<PendingUpdate>& pending() noexcept { return slot_->pending; }

 private:
  explicit UpdateSlotLock(UpdateSlot& slot)
      : slot_(&slot), guard_(slot.lock), exceptions_(std::uncaught_exceptions()) {}

  UpdateSlot* slot_;
  std::unique_lock<std::mutex> guard_;
  int exceptions_;
};

}  // namespace velko
