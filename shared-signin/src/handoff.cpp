#include "shared_signin/handoff.h"

#include "shared_signin/unicode_text.h"

namespace signin {

std::string percent_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

std::string next_path_of(std::string_view start_address) {
  std::string_view rest = text::trim_white_space(start_address);
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos)
    rest.remove_prefix(scheme_end + 3);
  const auto cut = rest.find_first_of("/?#");
  if (cut == std::string_view::npos) return "/";
  std::string result = rest[cut] == '/' ? std::string(rest.substr(cut)) : "/" + std::string(rest.substr(cut));
  // "//x" would read as a host: keep a single leading slash.
  const auto slashes = result.find_first_not_of('/');
  if (slashes == std::string::npos) return "/";
  if (slashes > 1) result.erase(0, slashes - 1);
  return result;
}

std::string session_url(std::string_view origin, std::string_view ticket, std::string_view next) {
  std::string out(origin);
  out += "/api/sso/session?ticket=";
  out += percent_encode_component(ticket);
  out += "&next=";
  out += percent_encode_component(next);
  return out;
}

}  // namespace signin
