// The page script injected into every window: desktop bridge, then launcher
// scope guard. Embedded from scripts/*.js at build time.
#pragma once

#include <string_view>

namespace velko {

[[nodiscard]] std::string_view injected_script() noexcept;

}  // namespace velko
