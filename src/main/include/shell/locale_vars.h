// The locale variables of the environment, read once as text.
#pragma once

#include <optional>
#include <string>

namespace velko {

// A variable that is unset or not valid UTF-8 is absent.
struct LocaleVars {
  std::optional<std::string> language;     // LANGUAGE
  std::optional<std::string> lc_all;       // LC_ALL
  std::optional<std::string> lc_messages;  // LC_MESSAGES
  std::optional<std::string> lang;         // LANG

  [[nodiscard]] static LocaleVars from_environment();
};

// The variable `name` as UTF-8 text; nullopt when unset or not valid UTF-8.
[[nodiscard]] std::optional<std::string> env_text(const char* name);

}  // namespace velko
