// The main window's script: two page globals, then the injected script.
#pragma once

#include <string>
#include <string_view>

namespace velko {

// "window.__VK_PANEL_URL=<start_url>;\n" "window.__VK_BOOT_LANG=<lang>;\n"
// followed by `injected` unchanged; the values as script string literals.
[[nodiscard]] std::string main_window_script(std::string_view start_url,
                                             std::string_view boot_language,
                                             std::string_view injected);

}  // namespace velko
