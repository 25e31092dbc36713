// Page calls: from a request to the ipc scheme to the one answer.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/framework.h"
#include "scheme_request.h"

namespace fw::detail {

// The largest body a page call may have.
inline constexpr std::size_t kMaxCallBody = std::size_t{64} << 20;

// What the running application checks a call against.
struct CallCheck {
  std::string_view invoke_key;
  const AccessData& access;
  // The label of the calling web view's window; nullopt when it has none.
  std::function<std::optional<std::string>()> caller_label;
};

// A page call that passed every check: what the dispatcher is handed.
struct AdmittedCall {
  std::string command;
  Json args;                         // an empty object for an empty body
  std::optional<std::string> bytes;  // the body as sent, for octet-stream calls
  CallOrigin origin;
};

// Everything decided before any command runs, with no side effect: the
// method, the invoke key, the command name, the caller, the origin, the
// access check, then the body (read only now) and the arguments. A
// null `check` means the loop is not running. The error is the text the
// page receives.
[[nodiscard]] std::expected<AdmittedCall, std::string> admit_page_call(SchemeRequest& request,
                                                                       const CallCheck* check);

// Checks the invoke key and the origin, runs the access check, then hands
// the call to the event plugin, a core plugin or the application's handler.
// Main thread.
void handle_page_call(std::shared_ptr<SchemeRequest> request);

// The CallOrigin of an address: a call's Origin header, or the address of a
// page.
[[nodiscard]] CallOrigin call_origin(std::string_view address);

}  // namespace fw::detail
