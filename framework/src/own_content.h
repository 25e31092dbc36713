// The framework's own content: the application's built-in assets served
// under app://localhost with the fallback chain and a content type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/framework.h"
#include "scheme_request.h"

namespace fw::detail {

struct ResolvedAsset {
  std::string path;  // the asset path that answered, e.g. "/index.html"
  std::string content;
};

// Looks `request_path` (decoded, as in the address) up: the path with a
// leading "/", then with ".html", then with "/index.html", then
// "/index.html"; an empty path stands for "index.html".
[[nodiscard]] std::optional<ResolvedAsset> resolve_asset(const Assets& assets, std::string_view request_path);

// The content type for an asset path, by its extension.
[[nodiscard]] std::string_view content_type_for(std::string_view path) noexcept;

// Whether a web view whose top page committed with `shown_page` ("" before
// the first page) may send a frame to `target` of its own accord: a page
// that is not own content never sends one to the own-content scheme, where
// it would sit with local rights. Loads the application asks for are not
// asked about.
[[nodiscard]] bool may_navigate(std::string_view shown_page, std::string_view target);

// Answers a request to the own-content scheme.
void serve_own_content(const AppContext& context, SchemeRequest& request);

}  // namespace fw::detail
