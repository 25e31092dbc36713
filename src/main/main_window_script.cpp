#include "shell/main_window_script.h"

#include "shell/script_string_literal.h"

namespace velko {
namespace {

void add_global(std::string& script, std::string_view name, std::string_view value) {
  script += "window.";
  script += name;
  script += '=';
  script += script_string_literal(value);
  script += ";\n";
}

}  // namespace

std::string main_window_script(std::string_view start_url, std::string_view boot_language,
                               std::string_view injected) {
  std::string script;
  add_global(script, "__VK_PANEL_URL", start_url);
  add_global(script, "__VK_BOOT_LANG", boot_language);
  script += injected;
  return script;
}

std::string secondary_window_script(std::string_view panel_url, std::string_view injected) {
  std::string script;
  add_global(script, "__VK_PANEL_URL", panel_url);
  script += injected;
  return script;
}

}  // namespace velko
