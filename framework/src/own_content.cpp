/*
 * Serves the app's own pages from its assets and decides which navigations may lead to them. A
 * request's path is percent-decoded, looked up through a series of fallback names, and answered
 * with a content type chosen by the name that matched. Whatever cannot be resolved gets a 404.
 * Nothing here keeps state between requests.
 */
#include "own_content.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <utility>

#include "percent_decode.h"
#include "web_view.h"

namespace fw::detail {
namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

// Whether an address is of the own-content scheme (the scheme compared
// without regard to case, as the engine reads it).
bool is_own_scheme(std::string_view address) {
  const auto colon = address.find(':');
  return colon != std::string_view::npos && lower_ascii(address.substr(0, colon)) == kOwnScheme;
}

}  // namespace

// Refuses just one case: a foreign page already shown that heads for the own scheme. An empty
// shown_page, meaning no page yet, may go anywhere.
bool may_navigate(std::string_view shown_page, std::string_view target) {
  return shown_page.empty() || is_own_scheme(shown_page) || !is_own_scheme(target);
}

std::optional<ResolvedAsset> resolve_asset(const Assets& assets, std::string_view request_path) {
  std::string path(request_path);
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::string base = "/" + path;
  // "docs" tries "/docs", "/docs.html", "/docs/index.html", then "/index.html". The last makes
  // unknown paths show the start page, so nullopt means that even this one is missing.
  const std::array<std::string, 4> tries = {base, base + ".html", base + "/index.html", "/index.html"};
  for (const auto& candidate : tries) {
    if (auto content = assets.get(candidate)) return ResolvedAsset{candidate, std::move(*content)};
  }
  return std::nullopt;
}

std::string_view content_type_for(std::string_view path) noexcept {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes = {{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".wasm", "application/wasm"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
      {".xml", "application/xml"},
  }};
  // Only the last segment counts, so the dot in "/v1.2/readme" is not taken for an extension.
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string extension = lower_ascii(name.substr(dot));
  for (const auto& [suffix, type] : kTypes) {
    if (extension == suffix) return type;
  }
  return "application/octet-stream";
}

void serve_own_content(const AppContext& context, SchemeRequest& request) {
  auto path = percent_decode(request.path);
  if (request.host != kOwnHost || !path || !context.assets) {
    request.respond(404, "text/plain", "not found");
    return;
  }
  auto asset = resolve_asset(*context.assets, *path);
  if (!asset) {
    request.respond(404, "text/plain", "not found");
    return;
  }
  // The type follows the asset found, not the request: "/docs" answered by "/docs.html" goes out
  // as text/html.
  request.respond(200, std::string(content_type_for(asset->path)), std::move(asset->content));
}

}  // namespace fw::detail
