// The framework's core plugins, reached by command keys "plugin:NAME|COMMAND".
#pragma once

#include <string_view>

#include "framework/framework.h"

namespace fw::detail {

// Answers a call to a core plugin other than "event" (the transport owns
// event listening). Returns false when the plugin or command is unknown; the
// caller then answers "Command {} not found".
bool handle_core_plugin(std::string_view plugin, std::string_view command, const Invoke& call);

}  // namespace fw::detail
