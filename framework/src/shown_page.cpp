// Whether a page call came from the page its window shows: one rule for the
// event plugin and for the application's own-page checks.
#include <weburl/url.h>

#include "main_thread.h"
#include "transport.h"
#include "window_core.h"

namespace fw {
namespace detail {
namespace {

// An origin as text, the same for a call's origin and for a page address:
// the own content is one origin, anything else the origin of its URL.
std::string origin_text(const CallOrigin& origin) {
  if (origin.kind == CallOrigin::Kind::local) return std::string(own_content_origin());
  auto parsed = weburl::parse(origin.url);
  return parsed ? parsed->origin() : origin.url;
}

}  // namespace

bool is_from_shown_page(const CallOrigin& origin, const WindowCore& window) {
  return !window.page_uri.empty() &&
         origin_text(origin) == origin_text(call_origin(window.page_uri));
}

}  // namespace detail

bool Invoke::from_shown_page() const {
  const auto& core = window_.core();
  if (!core) return false;
  auto answer = detail::call_on_main<bool>([core, origin = origin_]() -> Result<bool> {
    return core->alive.load() && detail::is_from_shown_page(origin, *core);
  });
  return answer && *answer;
}

}  // namespace fw
