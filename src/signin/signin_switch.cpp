/*
 * Reads the environment switch anew on each call; only the value 0, with or without white space
 * around it, turns shared sign-in off.
 */
#include "velko_signin/signin_switch.h"

#include <cstdlib>
#include <string_view>

#include <shared_signin/unicode_text.h>

namespace velko {

bool shared_signin_enabled() {
  const char* raw = std::getenv("VELKO_SHARED_SIGNIN");
  if (raw == nullptr) return true;
  const std::string_view value(raw);
  if (!signin::text::is_valid_utf8(value)) return true;
  return signin::text::trim_white_space(value) != "0";
}

}  // namespace velko
