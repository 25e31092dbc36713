// The per-call access check. It reads only the compiled tables and compiles
// nothing; the one allocation a check may make is the parse of the calling
// page's address, done at most once per call and kept for the next call
// from the same address.
#include <weburl/url.h>

#include "framework/access.h"

namespace fw {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) noexcept {
  for (const auto& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

}  // namespace

AccessData::AccessData(ManifestTable manifests, CommandAccessTable allowed,
                       CommandAccessTable denied, bool has_app_manifest)
    : manifests_(std::move(manifests)), allowed_(std::move(allowed)), denied_(std::move(denied)),
      has_app_manifest_(has_app_manifest) {}

// Moves happen while the context is handed over, before any check runs; the
// locks only keep a stray concurrent check from seeing half-moved tables.
AccessData::AccessData(AccessData&& other) noexcept { *this = std::move(other); }

AccessData& AccessData::operator=(AccessData&& other) noexcept {
  if (this == &other) return *this;
  std::scoped_lock guard(lock_, other.lock_);
  manifests_ = std::move(other.manifests_);
  allowed_ = std::move(other.allowed_);
  denied_ = std::move(other.denied_);
  command_scopes_ = std::move(other.command_scopes_);
  global_scopes_ = std::move(other.global_scopes_);
  has_app_manifest_ = other.has_app_manifest_;
  return *this;
}

// Under lock_.
const std::expected<weburl::url, weburl::parse_error>& AccessData::parsed_origin(std::string_view text) const {
  if (!last_parsed_ || last_origin_ != text) {
    last_parsed_ = weburl::parse(text);
    last_origin_.assign(text);
  }
  return *last_parsed_;
}

std::expected<MatchedRules, std::string> AccessData::check(std::string_view key,
                                                           std::string_view window_label,
                                                           std::string_view webview_label,
                                                           const CallOrigin& origin) const {
  MatchedRules kept;
  bool app_manifest = false;
  {
    std::lock_guard guard(lock_);
    if (!denied_.contains(key)) {
      if (const auto entry = allowed_.find(key); entry != allowed_.end()) {
        // The address is parsed once, and only when a remote rule gets that far.
        const std::expected<weburl::url, weburl::parse_error>* address = nullptr;
        for (const AccessRule& rule : entry->second) {
          if (!any_matches(rule.webview_patterns, webview_label) &&
              !any_matches(rule.window_patterns, window_label)) {
            continue;
          }
          bool origin_matches = false;
          if (origin.kind == CallOrigin::Kind::local) {
            origin_matches = rule.local_content;
          } else if (rule.remote) {
            if (!address) address = &parsed_origin(origin.url);
            origin_matches = address->has_value() && rule.remote->matches(**address);
          }
          if (!origin_matches) continue;
          if (kept.empty()) kept.reserve(entry->second.size());  // one allocation at most
          kept.push_back(&rule);
        }
      }
    }
    app_manifest = has_app_manifest_;
  }

  // Without a manifest of its own the application's commands are not
  // checked for its own content.
  const bool app_command = !key.starts_with(kPluginPrefix);
  if (app_command && origin.kind == CallOrigin::Kind::local && !app_manifest) return kept;
  if (!kChannelFetchCommand.empty() && key == kChannelFetchCommand) return kept;
  if (kept.empty()) {
    constexpr std::string_view kBefore = "Command ", kAfter = " not allowed by ACL";
    std::string message;
    message.reserve(kBefore.size() + key.size() + kAfter.size());
    message.append(kBefore).append(key).append(kAfter);
    return std::unexpected(std::move(message));
  }
  return kept;
}

}  // namespace fw
