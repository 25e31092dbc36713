// The newest signed-out-at value this process has acted on.
#pragma once

#include <cstdint>
#include <filesystem>

namespace velko {

// The process's last_seen_signout_epoch (initially 0).
[[nodiscard]] std::int64_t last_seen_signout_epoch() noexcept;

// Reads the marker in `dir` and exchanges its value into
// last_seen_signout_epoch; the only way the value is written.
void take_signout_marker(const std::filesystem::path& dir) noexcept;
// The same with a marker value already read.
void take_signout_marker_value(std::int64_t value) noexcept;

}  // namespace velko
