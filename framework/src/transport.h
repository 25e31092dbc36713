// Page calls: from a request to the ipc scheme to the one answer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "framework/framework.h"
#include "scheme_request.h"

namespace fw::detail {

// The largest body a page call may have.
inline constexpr std::size_t kMaxCallBody = std::size_t{64} << 20;

// Checks the invoke key and the origin, runs the access check, then hands
// the call to the event plugin, a core plugin or the application's handler.
// Main thread.
void handle_page_call(std::shared_ptr<SchemeRequest> request);

// The CallOrigin of an address: a call's Origin header, or the address of a
// page.
[[nodiscard]] CallOrigin call_origin(std::string_view address);

}  // namespace fw::detail
