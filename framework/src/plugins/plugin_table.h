// The core plugins as tables of named commands. Each plugin file defines one
// table; core_plugins.cpp finds the plugin and the command by name.
#pragma once

#include <span>
#include <string_view>

#include "framework/framework.h"

namespace fw::detail {

struct PluginCommand {
  std::string_view name;
  // Answers the call exactly once, now or later from any thread.
  void (*run)(const Invoke& call);
};

struct PluginTable {
  std::string_view name;
  std::span<const PluginCommand> commands;
};

extern const PluginTable app_plugin;
extern const PluginTable path_plugin;
extern const PluginTable resources_plugin;
extern const PluginTable window_plugin;
extern const PluginTable webview_plugin;
extern const PluginTable image_plugin;
extern const PluginTable menu_plugin;
extern const PluginTable tray_plugin;

// The plugin of that name (never "event", which the transport owns), or null.
const PluginTable* find_core_plugin(std::string_view name) noexcept;

}  // namespace fw::detail
