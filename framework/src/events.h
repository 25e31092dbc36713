// Event delivery to the pages that listen, and the event plugin's commands.
#pragma once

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

}  // namespace fw::detail
