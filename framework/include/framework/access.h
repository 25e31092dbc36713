// Per-call access check: which command keys a page may call, from which
// origins and in which windows. The tables are data handed in by the
// application (its AppContext); the framework runs the check on every page
// call before any handler or plugin sees it.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <weburl/url.h>

namespace fw {

// Where a page call came from, as the check sees it.
struct CallOrigin {
  enum class Kind { local, remote };
  Kind kind = Kind::remote;
  std::string url;  // the calling page's address (remote calls)

  static CallOrigin local() { return {Kind::local, {}}; }
  static CallOrigin remote(std::string address) { return {Kind::remote, std::move(address)}; }
};

namespace detail {
// A compiled shell-style wildcard over a whole text: "*" matches any run
// (the empty run included), every other byte matches itself only. Matching
// allocates nothing.
class Wildcard {
 public:
  Wildcard() = default;
  explicit Wildcard(std::string_view text);
  [[nodiscard]] bool matches(std::string_view text) const noexcept;
  // True for a pattern made of stars only, which matches every text.
  [[nodiscard]] bool matches_everything() const noexcept { return star_only_; }

 private:
  std::vector<std::string> pieces_;  // literal pieces between stars, empty ones dropped
  bool leading_star_ = false;
  bool trailing_star_ = false;
  bool star_only_ = false;
};
}  // namespace detail

// A shell-style wildcard label pattern ("*" matches any run, everything
// else matches itself, case-sensitive, whole label).
class LabelPattern {
 public:
  explicit LabelPattern(std::string text);
  [[nodiscard]] bool matches(std::string_view label) const noexcept;
  [[nodiscard]] const std::string& text() const noexcept { return text_; }

 private:
  std::string text_;
  detail::Wildcard compiled_;
};

// A URL pattern compiled from a text like "https://host" or "https://*.dom".
// A host without a port matches the scheme's default port only; a missing,
// empty or "/" path, and a missing or empty query or fragment, match any.
// Within a component "*" matches any run, dots and slashes included.
class UrlPattern {
 public:
  static std::expected<UrlPattern, std::string> compile(std::string_view text);
  [[nodiscard]] bool matches(const weburl::url& address) const noexcept;
  // Parses the address first; an address that does not parse matches nothing.
  [[nodiscard]] bool matches(std::string_view address) const;
  [[nodiscard]] const std::string& text() const noexcept { return text_; }
  // The scheme and host components as compiled: lower-case ASCII, "*" the
  // only wildcard.
  [[nodiscard]] const std::string& scheme_text() const noexcept { return scheme_text_; }
  [[nodiscard]] const std::string& hostname_text() const noexcept { return hostname_text_; }

 private:
  UrlPattern() = default;
  std::string text_;
  std::string scheme_text_;
  std::string hostname_text_;
  // Compiled components, compared with the address's parsed form.
  detail::Wildcard scheme_;
  detail::Wildcard hostname_;
  detail::Wildcard port_;  // "" : the default port only
  detail::Wildcard pathname_;
  detail::Wildcard search_;
  detail::Wildcard hash_;
};

struct AccessRule {
  bool local_content = false;        // origin: the program's own content
  std::optional<UrlPattern> remote;  // origin: a remote URL pattern
  std::vector<LabelPattern> window_patterns;
  std::vector<LabelPattern> webview_patterns;
  std::optional<std::string> scope;  // scope reference (unused here)
};

// Ordered by key bytes (std::less<> on std::string compares bytewise).
using CommandAccessTable = std::map<std::string, std::vector<AccessRule>, std::less<>>;

// Permission catalogue, kept with the access data.
struct CommandPermission {
  std::string identifier;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<std::string> description;
};
struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // references
};
struct PermissionManifest {
  std::optional<PermissionGroup> default_group;
  std::map<std::string, CommandPermission, std::less<>> permissions;
  std::map<std::string, PermissionGroup, std::less<>> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;
};
using ManifestTable = std::map<std::string, PermissionManifest, std::less<>>;

// The matching rules of an admitted call, in table order; never empty except
// for the exemptions (the channel-data command, and application commands from
// local content when the application has no manifest of its own).
using MatchedRules = std::vector<const AccessRule*>;

// Key of the framework's own command for fetching channel data; exempt from
// the check (our transport has none, so this stays empty, and an empty key
// is never exempt).
inline constexpr std::string_view kChannelFetchCommand{};

class AccessData {
 public:
  AccessData() = default;
  AccessData(ManifestTable manifests, CommandAccessTable allowed, CommandAccessTable denied,
             bool has_app_manifest);
  AccessData(AccessData&& other) noexcept;
  AccessData& operator=(AccessData&& other) noexcept;

  // The per-call check. Refusal carries the text the page receives:
  // "Command {key} not allowed by ACL".
  [[nodiscard]] std::expected<MatchedRules, std::string> check(std::string_view key,
                                                               std::string_view window_label,
                                                               std::string_view webview_label,
                                                               const CallOrigin& origin) const;

  [[nodiscard]] const ManifestTable& manifests() const noexcept { return manifests_; }
  [[nodiscard]] const CommandAccessTable& allowed() const noexcept { return allowed_; }
  [[nodiscard]] const CommandAccessTable& denied() const noexcept { return denied_; }
  [[nodiscard]] bool has_app_manifest() const noexcept { return has_app_manifest_; }

 private:
  ManifestTable manifests_;
  CommandAccessTable allowed_;
  CommandAccessTable denied_;
  std::map<std::string, nlohmann::json, std::less<>> command_scopes_;
  std::map<std::string, nlohmann::json, std::less<>> global_scopes_;
  bool has_app_manifest_ = false;
  mutable std::mutex lock_;
  [[nodiscard]] const std::expected<weburl::url, weburl::parse_error>& parsed_origin(std::string_view text) const;
  // The last remote origin checked, parsed: calls come from one page after
  // another of the same origin, whose text need not be taken apart again.
  mutable std::string last_origin_;
  mutable std::optional<std::expected<weburl::url, weburl::parse_error>> last_parsed_;
};

// The check under its own name, for call paths that hold the access data.
[[nodiscard]] inline std::expected<MatchedRules, std::string> check_command_access(
    const AccessData& data, std::string_view key, std::string_view window_label,
    std::string_view webview_label, const CallOrigin& origin) {
  return data.check(key, window_label, webview_label, origin);
}

}  // namespace fw
