// The wall-clock millisecond stamp of the shared sign-in files and record.
#pragma once

#include <cstdint>

namespace signin {

// Wall-clock milliseconds since the Unix epoch; 0 for any time before it.
[[nodiscard]] std::int64_t now_ms() noexcept;

}  // namespace signin
