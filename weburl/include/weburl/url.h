// WHATWG URL parsing and serialization.
//
// parse() runs the URL Standard's basic URL parser on an input (optionally
// against a base) and returns either a URL record or a failure; it never
// throws and never crashes on any bytes. Accessors return the components in
// the form the Standard's API (URL.href, URL.host, ...) serializes them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace weburl {

enum class parse_error {
  failure,  // the basic URL parser returned failure
};

enum class host_kind { none, empty, domain, ipv4, ipv6, opaque };

class url {
 public:
  // The serializations the URL Standard's API exposes.
  [[nodiscard]] std::string href() const;
  [[nodiscard]] std::string origin() const;    // "null" for opaque origins
  [[nodiscard]] std::string protocol() const;  // scheme + ":"
  [[nodiscard]] const std::string& username() const noexcept { return username_; }
  [[nodiscard]] const std::string& password() const noexcept { return password_; }
  [[nodiscard]] std::string host() const;      // hostname[:port]
  [[nodiscard]] const std::string& hostname() const noexcept { return host_; }  // "" when none
  [[nodiscard]] std::string port() const;      // "" when none or default
  [[nodiscard]] const std::string& pathname() const noexcept { return path_; }
  [[nodiscard]] std::string search() const;    // "" or "?" + query
  [[nodiscard]] std::string hash() const;      // "" or "#" + fragment

  // Record fields.
  [[nodiscard]] const std::string& scheme() const noexcept { return scheme_; }  // lower case, no ":"
  [[nodiscard]] host_kind kind_of_host() const noexcept { return host_kind_; }
  [[nodiscard]] bool has_host() const noexcept { return host_kind_ != host_kind::none; }
  [[nodiscard]] std::optional<std::uint16_t> port_number() const noexcept { return port_; }
  [[nodiscard]] bool has_opaque_path() const noexcept { return opaque_path_; }
  [[nodiscard]] bool is_special() const noexcept;
  [[nodiscard]] const std::optional<std::string>& query() const noexcept { return query_; }
  [[nodiscard]] const std::optional<std::string>& fragment() const noexcept { return fragment_; }
  // Path segments, percent-encoded; a single element when the path is opaque.
  // Split from the serialized path on each call.
  [[nodiscard]] std::vector<std::string> path() const;
  [[nodiscard]] bool includes_credentials() const noexcept;  // user name or password not empty

 private:
  friend class parser;
  std::string scheme_;
  std::string username_;
  std::string password_;
  host_kind host_kind_ = host_kind::none;
  std::string host_;  // serialized host (domain, "1.2.3.4", "[::1]", opaque text)
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  // The serialized path: "/" before each segment ("" for none), or the
  // opaque path as it is. Kept serialized, so a path needs one string and
  // shortening it is a cut at its last "/".
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses `input` against `base` (if any). Leading/trailing C0 control or space
// is stripped and tab/newline removed, as the Standard says.
[[nodiscard]] std::expected<url, parse_error> parse(std::string_view input,
                                                    const url* base = nullptr);

// The Standard's "domain to ASCII" with beStrict false (used by the host
// parser); std::nullopt on failure, on an empty result or one with a
// forbidden domain code point. An ASCII domain is only lower-cased.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace weburl
