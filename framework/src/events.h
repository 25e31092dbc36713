// Event delivery to the pages that listen, and the event plugin's commands.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/framework.h"

namespace fw::detail {

struct AppCore;
struct WindowCore;

// Posts delivery of `event` to every listening web view (or only to the one
// labelled `target`); nobody waits for it. Fails once the loop has ended.
Result<> emit_event(const std::shared_ptr<AppCore>& app, std::string_view event, const Json& payload,
                    std::optional<std::string> target);
// The same with the payload as JSON text, delivered as it is.
Result<> emit_event_text(const std::shared_ptr<AppCore>& app, std::string_view event, std::string payload_json,
                         std::optional<std::string> target);

// The event plugin ("plugin:event|CMD"): listen, unlisten, emit, emit_to.
// Main thread; false for an unknown command.
bool handle_event_plugin(std::string_view command, const Invoke& call, WindowCore& caller);

// The framework's rule for event names: ASCII letters, digits, '-', '/', ':', '_'.
[[nodiscard]] bool is_valid_event_name(std::string_view name) noexcept;

// What one page may register, so that no page grows the process: event names
// of at most kMaxEventName bytes, and at most kMaxPageListeners listeners of
// the event plugin and as many app-level ones.
inline constexpr std::size_t kMaxEventName = 256;
inline constexpr std::size_t kMaxPageListeners = 1024;

// The call's "event" argument, refused when longer than kMaxEventName.
[[nodiscard]] Result<std::string> bounded_event_name(const Invoke& call);
// The refusal of a listener beyond kMaxPageListeners.
[[nodiscard]] Error too_many_listeners();

}  // namespace fw::detail
