/*
 * Answers both questions by scanning one small table, so a scheme's special status and its port
 * come from the same row. Names are compared exactly: "HTTP" matches nothing, so callers must pass
 * lower case.
 */
#include "scheme.h"

#include <array>

namespace weburl::detail {

namespace {

struct special_scheme {
  std::string_view name;
  std::optional<std::uint16_t> port;
};

constexpr std::array<special_scheme, 6> kSpecial{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

}  // namespace

bool is_special_scheme(std::string_view scheme) noexcept {
  for (const auto& s : kSpecial) {
    if (s.name == scheme) return true;
  }
  return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept {
  for (const auto& s : kSpecial) {
    if (s.name == scheme) return s.port;
  }
  return std::nullopt;
}

}  // namespace weburl::detail
