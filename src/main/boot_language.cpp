#include "shell/boot_language.h"

#include <string_view>

#include "shell/unicode_text.h"

namespace velko {

std::string boot_language(const LocaleVars& vars) {
  for (const auto* var : {&vars.lc_all, &vars.lc_messages, &vars.lang}) {
    if (!*var) continue;
    std::string_view value = **var;
    auto lead = value.substr(0, value.find_first_of("_.-@"));
    auto lowered = text::to_lower_full(lead);
    if (lowered.size() == 2) return lowered;
  }
  return {};
}

std::string boot_language() { return boot_language(LocaleVars::from_environment()); }

}  // namespace velko
