// The resources plugin. Resource handles belong to plugins that hand out
// native objects (images, menus, tray icons); none of them exists on this
// shell, so no handle is ever valid and closing one is always an error.
#include <array>

#include "plugins/plugin_table.h"

namespace fw::detail {
namespace {

void close(const Invoke& call) {
  auto rid = call.arg_number("rid");
  if (!rid) return call.reject(rid.error().message);
  call.reject("resource id " + call.args().at("rid").dump() + " not found");
}

constexpr std::array<PluginCommand, 1> kCommands{{{"close", close}}};

}  // namespace

constinit const PluginTable resources_plugin{"resources", kCommands};

}  // namespace fw::detail
