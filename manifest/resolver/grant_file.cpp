// The access grant as a data file. Its remote origin texts carry "{name}"
// placeholders that the build settings fill in.
#include "json_fields.h"
#include "resolver.h"

namespace velko::resolver {
namespace {

// Build settings become part of URL patterns, so they must be plain host
// names: a stray "/", "*" or ":" would widen or break what a pattern admits.
bool is_plain_host(std::string_view value) {
  if (value.empty() || value.front() == '.' || value.back() == '.') return false;
  for (const char c : value) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return value.find("..") == std::string_view::npos;
}

// A remote origin is a scheme and a host and nothing more: "https://" and a
// host name, or "https://*." and one. A port, a path (even "/"), a query or
// another scheme would change what the framework's pattern admits.
bool is_origin_pattern(std::string_view text) {
  constexpr std::string_view scheme = "https://";
  if (!text.starts_with(scheme)) return false;
  text.remove_prefix(scheme.size());
  if (text.starts_with("*.")) text.remove_prefix(2);
  return is_plain_host(text);
}

Result<std::string> fill_placeholders(std::string_view text,
                                      const std::map<std::string, std::string>& settings) {
  std::string out;
  while (!text.empty()) {
    const std::size_t open = text.find('{');
    out += text.substr(0, open);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) {
      return std::unexpected("grant: unclosed `{` in `" + std::string(text) + "`");
    }
    const std::string name(text.substr(open + 1, close - open - 1));
    const auto value = settings.find(name);
    if (value == settings.end()) {
      return std::unexpected("grant: no build setting `" + name + "` (pass --set " + name +
                             "=VALUE)");
    }
    if (!is_plain_host(value->second)) {
      return std::unexpected("grant: build setting `" + name + "` is `" + value->second +
                             "`, which is not a lower-case host name");
    }
    out += value->second;
    text.remove_prefix(close + 1);
  }
  return out;
}

}  // namespace

Result<AccessGrant> grant_from_json(const Json& doc, const std::map<std::string, std::string>& settings) {
  constexpr std::string_view where = "grant";
  if (!doc.is_object()) return std::unexpected(std::string("grant: not a JSON object"));
  AccessGrant grant;
  auto windows = text_list_member(doc, "window_patterns", where);
  if (!windows) return std::unexpected(windows.error());
  auto webviews = text_list_member(doc, "webview_patterns", where);
  if (!webviews) return std::unexpected(webviews.error());
  auto remotes = text_list_member(doc, "remote_origins", where);
  if (!remotes) return std::unexpected(remotes.error());
  auto permissions = text_list_member(doc, "permissions", where);
  if (!permissions) return std::unexpected(permissions.error());
  const auto local = doc.find("local_content");
  if (local != doc.end() && !local->is_boolean()) {
    return std::unexpected(std::string("grant: `local_content` must be true or false"));
  }
  grant.window_patterns = std::move(*windows);
  grant.webview_patterns = std::move(*webviews);
  grant.local_content = local != doc.end() && local->get<bool>();
  grant.permissions = std::move(*permissions);
  for (const auto& text : *remotes) {
    auto filled = fill_placeholders(text, settings);
    if (!filled) return std::unexpected(filled.error());
    if (!is_origin_pattern(*filled)) {
      return std::unexpected("grant: remote origin `" + text + "` is `" + *filled +
                             "`, which is not https:// and a host name");
    }
    grant.remote_origins.push_back(std::move(*filled));
  }
  return grant;
}

}  // namespace velko::resolver
