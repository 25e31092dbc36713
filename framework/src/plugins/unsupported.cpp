// The image, menu and tray plugins: this shell has no counterpart for any of
// them (no native menus, no tray icons, no image resources), so every command
// answers that the plugin is not available, and pages can tell that apart
// from a command that does not exist.
#include <array>

#include "plugins/plugin_table.h"

namespace fw::detail {
namespace {

void image_absent(const Invoke& call) { call.reject("the image plugin is not available on this shell"); }
void menu_absent(const Invoke& call) { call.reject("the menu plugin is not available on this shell"); }
void tray_absent(const Invoke& call) { call.reject("the tray plugin is not available on this shell"); }

constexpr std::array<PluginCommand, 5> kImage{{
    {"from_bytes", image_absent},
    {"from_path", image_absent},
    {"new", image_absent},
    {"rgba", image_absent},
    {"size", image_absent},
}};

constexpr std::array<PluginCommand, 22> kMenu{{
    {"append", menu_absent},
    {"create_default", menu_absent},
    {"get", menu_absent},
    {"insert", menu_absent},
    {"is_checked", menu_absent},
    {"is_enabled", menu_absent},
    {"items", menu_absent},
    {"new", menu_absent},
    {"popup", menu_absent},
    {"prepend", menu_absent},
    {"remove", menu_absent},
    {"remove_at", menu_absent},
    {"set_accelerator", menu_absent},
    {"set_as_app_menu", menu_absent},
    {"set_as_help_menu_for_nsapp", menu_absent},
    {"set_as_window_menu", menu_absent},
    {"set_as_windows_menu_for_nsapp", menu_absent},
    {"set_checked", menu_absent},
    {"set_enabled", menu_absent},
    {"set_icon", menu_absent},
    {"set_text", menu_absent},
    {"text", menu_absent},
}};

constexpr std::array<PluginCommand, 12> kTray{{
    {"get_by_id", tray_absent},
    {"new", tray_absent},
    {"remove_by_id", tray_absent},
    {"set_icon", tray_absent},
    {"set_icon_as_template", tray_absent},
    {"set_icon_with_as_template", tray_absent},
    {"set_menu", tray_absent},
    {"set_show_menu_on_left_click", tray_absent},
    {"set_temp_dir_path", tray_absent},
    {"set_title", tray_absent},
    {"set_tooltip", tray_absent},
    {"set_visible", tray_absent},
}};

}  // namespace

constinit const PluginTable image_plugin{"image", kImage};
constinit const PluginTable menu_plugin{"menu", kMenu};
constinit const PluginTable tray_plugin{"tray", kTray};

}  // namespace fw::detail
