#include "shell/main_window_script.h"

#include "shell/script_string_literal.h"

namespace velko {

std::string main_window_script(std::string_view start_url, std::string_view boot_language,
                               std::string_view injected) {
  std::string script = "window.__VK_PANEL_URL=";
  script += script_string_literal(start_url);
  script += ";\nwindow.__VK_BOOT_LANG=";
  script += script_string_literal(boot_language);
  script += ";\n";
  script += injected;
  return script;
}

}  // namespace velko
