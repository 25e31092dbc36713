// The windows' scripts: page globals, then the injected script.
#pragma once

#include <string>
#include <string_view>

namespace velko {

// "window.__VK_PANEL_URL=<start_url>;\n" "window.__VK_BOOT_LANG=<lang>;\n"
// followed by `injected` unchanged; the values as script string literals.
[[nodiscard]] std::string main_window_script(std::string_view start_url,
                                             std::string_view boot_language,
                                             std::string_view injected);

// The script of a further window: "window.__VK_PANEL_URL=<panel_url>;\n"
// followed by `injected`, with no boot-language line.
[[nodiscard]] std::string secondary_window_script(std::string_view panel_url,
                                                  std::string_view injected);

}  // namespace velko
