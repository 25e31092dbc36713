// Finds a core plugin command by name and runs it. Commands answer through
// the call's reply; an exception escaping one becomes its rejection, so none
// unwinds into the toolkit's callbacks.
#include "core_plugins.h"

#include <array>
#include <exception>

#include "plugins/plugin_table.h"

namespace fw::detail {

const PluginTable* find_core_plugin(std::string_view name) noexcept {
  static constexpr std::array<const PluginTable*, 8> plugins{
      &app_plugin,     &path_plugin,  &resources_plugin, &window_plugin,
      &webview_plugin, &image_plugin, &menu_plugin,      &tray_plugin,
  };
  for (const PluginTable* plugin : plugins) {
    if (plugin->name == name) return plugin;
  }
  return nullptr;
}

bool handle_core_plugin(std::string_view plugin, std::string_view command, const Invoke& call) {
  const PluginTable* table = find_core_plugin(plugin);
  if (!table) return false;
  for (const PluginCommand& entry : table->commands) {
    if (entry.name != command) continue;
    try {
      entry.run(call);
    } catch (const std::exception& error) {
      call.reject(error.what());
    } catch (...) {
      call.reject("internal error in " + std::string(plugin) + "|" + std::string(command));
    }
    return true;
  }
  return false;
}

}  // namespace fw::detail
