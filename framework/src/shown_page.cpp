// The page a window shows and whether a page call came from it: one rule for
// the event plugin and for the application's own-page checks. Both judge the
// page that committed, never the address of a load still pending: the
// engine reports that address at once, while the old page still runs and
// still calls.
#include <weburl/url.h>

#include "main_thread.h"
#include "transport.h"
#include "window_core.h"

namespace fw {
namespace detail {
namespace {

// The own content is one origin, anything else the origin of its URL.
std::string origin_of(const CallOrigin& origin, const std::optional<weburl::url>& parsed) {
  if (origin.kind == CallOrigin::Kind::local) return std::string(own_content_origin());
  return parsed ? parsed->origin() : origin.url;
}

}  // namespace

std::string origin_text(const CallOrigin& origin) {
  if (origin.kind == CallOrigin::Kind::local) return std::string(own_content_origin());
  auto parsed = weburl::parse(origin.url);
  return parsed ? parsed->origin() : origin.url;
}

ShownPage shown_page_of(std::string address) {
  ShownPage page;
  page.address = std::move(address);
  if (page.address.empty()) return page;
  const CallOrigin as_caller = call_origin(page.address);
  if (auto parsed = weburl::parse(page.address)) page.url = std::move(*parsed);
  page.origin = origin_of(as_caller, page.url);
  return page;
}

bool is_from_shown_page(const CallOrigin& origin, const WindowCore& window) {
  return !window.shown.address.empty() && origin_text(origin) == window.shown.origin;
}

}  // namespace detail

std::optional<weburl::url> Window::shown_page() const {
  if (!core_) return std::nullopt;
  auto answer = detail::call_on_main<std::optional<weburl::url>>(
      [core = core_]() -> Result<std::optional<weburl::url>> {
        if (!core->alive.load()) return std::nullopt;
        return core->shown.url;
      });
  return answer ? std::move(*answer) : std::nullopt;
}

std::optional<weburl::url> Invoke::calling_page() const {
  const auto& core = window_.core();
  if (!core) return std::nullopt;
  // The origin test and the address read are one step on the main thread:
  // no commit can fall between them.
  auto answer = detail::call_on_main<std::optional<weburl::url>>(
      [core, origin = origin_]() -> Result<std::optional<weburl::url>> {
        if (!core->alive.load() || !detail::is_from_shown_page(origin, *core)) return std::nullopt;
        return core->shown.url;
      });
  return answer ? std::move(*answer) : std::nullopt;
}

}  // namespace fw
