// Stands in while no core plugin is built in: every plugin key other than
// the event plugin's answers "not found".
#include "core_plugins.h"

namespace fw::detail {

bool handle_core_plugin(std::string_view, std::string_view, const Invoke&) { return false; }

}  // namespace fw::detail
