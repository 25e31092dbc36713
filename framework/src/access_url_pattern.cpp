// URL patterns of access rules, compiled once from texts such as
// "https://app.example.com" or "https://*.example.com". The text form is the
// URL Pattern standard's constructor string restricted to literal text and
// "*" wildcards; anything else (named groups, regular expressions, user
// info) is refused when compiling rather than silently matched differently.
#include <algorithm>
#include <charconv>
#include <string>

#include <weburl/url.h>

#include "framework/access.h"

namespace fw {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  });
  return out;
}

std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return {};
}

// Pattern syntax we do not support; refusing it keeps a text from meaning
// something other than what it says.
constexpr std::string_view kUnsupported = "(){}\\+";

std::unexpected<std::string> bad(std::string_view text, std::string_view why) {
  return std::unexpected("URL pattern `" + std::string(text) + "`: " + std::string(why));
}

}  // namespace

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view text) {
  if (text.find_first_of(kUnsupported) != std::string_view::npos) {
    return bad(text, "groups, regular expressions and escapes are not supported");
  }
  const std::size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) {
    return bad(text, "expected a scheme followed by \"://\"");
  }
  const std::string scheme = ascii_lower(text.substr(0, scheme_end));
  if (!std::ranges::all_of(scheme, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
               c == '.' || c == '*';
      })) {
    return bad(text, "the scheme has characters a scheme cannot have");
  }

  std::string_view rest = text.substr(scheme_end + 3);
  const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority_end);
  // Past the port a ":" opens a named group ("/:id" matches any segment).
  if (rest.find(':') != std::string_view::npos) {
    return bad(text, "named groups are not supported");
  }
  if (authority.find('@') != std::string_view::npos) {
    return bad(text, "user names and passwords are not supported");
  }

  // The host ends at a ':' that is not inside an IPv6 literal.
  std::string_view host = authority;
  std::optional<std::string_view> port;
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return bad(text, "the host is empty");
  if (!std::ranges::all_of(host, [](unsigned char c) { return c > 0x20 && c < 0x7f; })) {
    return bad(text, "write the host in its ASCII form");
  }
  if (host.find_first_of("<>^|%") != std::string_view::npos ||
      (host.front() != '[' && host.find_first_of("[]:") != std::string_view::npos)) {
    return bad(text, "the host has characters a host cannot have");
  }

  // A host without a port matches the default port only: "" in the parsed
  // address, which drops a written default port.
  std::string port_text;
  if (port && !port->empty() && *port != "*") {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), value);
    if (error != std::errc{} || end != port->data() + port->size() || value > 65535) {
      return bad(text, "the port is not a number from 0 to 65535");
    }
    port_text = std::to_string(value);
    if (port_text == default_port(scheme)) port_text.clear();
  } else if (port && *port == "*") {
    port_text = "*";
  }

  std::string_view path = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
  rest.remove_prefix(path.size());
  std::string_view search;
  if (rest.starts_with('?')) {
    search = rest.substr(1, std::min(rest.find('#'), rest.size()) - 1);
    rest.remove_prefix(search.size() + 1);
  }
  std::string_view hash;
  if (rest.starts_with('#')) hash = rest.substr(1);

  UrlPattern pattern;
  pattern.text_ = std::string(text);
  pattern.scheme_text_ = scheme;
  pattern.hostname_text_ = ascii_lower(host);
  pattern.scheme_ = detail::Wildcard(pattern.scheme_text_);
  pattern.hostname_ = detail::Wildcard(pattern.hostname_text_);
  pattern.port_ = detail::Wildcard(port_text);
  pattern.pathname_ = detail::Wildcard(path.empty() || path == "/" ? "*" : path);
  pattern.search_ = detail::Wildcard(search.empty() ? "*" : search);
  pattern.hash_ = detail::Wildcard(hash.empty() ? "*" : hash);
  return pattern;
}

bool UrlPattern::matches(const weburl::url& address) const noexcept {
  try {
    // Components that the pattern leaves open are not even serialized.
    const auto optional_text = [](const std::optional<std::string>& part) -> std::string_view {
      return part ? std::string_view(*part) : std::string_view{};
    };
    return scheme_.matches(address.scheme()) && hostname_.matches(address.hostname()) &&
           port_.matches(address.port()) &&
           (search_.matches_everything() || search_.matches(optional_text(address.query()))) &&
           (hash_.matches_everything() || hash_.matches(optional_text(address.fragment()))) &&
           (pathname_.matches_everything() || pathname_.matches(address.pathname()));
  } catch (...) {
    return false;  // out of memory while serializing: admit nothing
  }
}

bool UrlPattern::matches(std::string_view address) const {
  const auto parsed = weburl::parse(address);
  return parsed && matches(*parsed);
}

}  // namespace fw
