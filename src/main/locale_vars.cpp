#include "shell/locale_vars.h"

#include <cstdlib>

#include "shared_signin/unicode_text.h"

namespace velko {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!signin::text::is_valid_utf8(text)) return std::nullopt;
  return text;
}

LocaleVars LocaleVars::from_environment() {
  return LocaleVars{env_text("LANGUAGE"), env_text("LC_ALL"), env_text("LC_MESSAGES"),
                    env_text("LANG")};
}

}  // namespace velko
