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

std::string origin_text(const CallOrigin& origin) {
  if (origin.kind == CallOrigin::Kind::local) return std::string(own_content_origin());
  auto parsed = weburl::parse(origin.url);
  return parsed ? parsed->origin() : origin.url;
}

ShownPage shown_page_of(std::string address) {
  ShownPage page;
  page.address = std::move(address);
  if (page.address.empty()) return page;
  auto parsed = weburl::parse(page.address);
  if (parsed) page.url = std::make_shared<const weburl::url>(std::move(*parsed));
  if (call_origin(page.address).kind == CallOrigin::Kind::local) {
    page.origin = std::string(own_content_origin());
  } else {
    page.origin = page.url ? page.url->origin() : page.address;
  }
  return page;
}

bool is_from_shown_page(const CallOrigin& origin, const WindowCore& window) {
  if (window.shown.address.empty()) return false;
  // The engine sends an origin already serialized: the same text is the same
  // origin, and only another text needs taking apart.
  if (origin.kind == CallOrigin::Kind::remote && origin.url == window.shown.origin) return true;
  return origin_text(origin) == window.shown.origin;
}

}  // namespace detail

std::shared_ptr<const weburl::url> Window::shown_page() const {
  if (!core_) return nullptr;
  auto answer = detail::call_on_main<std::shared_ptr<const weburl::url>>(
      [core = core_]() -> Result<std::shared_ptr<const weburl::url>> {
        if (!core->alive.load()) return nullptr;
        return core->shown.url;
      });
  return answer ? std::move(*answer) : nullptr;
}

std::shared_ptr<const weburl::url> Invoke::calling_page() const {
  const auto& core = window_.core();
  if (!core) return nullptr;
  // The origin test and the address read are one step on the main thread:
  // no commit can fall between them. The caller waits for that step, so it
  // may read the call's origin in place.
  auto answer = detail::call_on_main<std::shared_ptr<const weburl::url>>(
      [&core, &origin = origin_]() -> Result<std::shared_ptr<const weburl::url>> {
        if (!core->alive.load() || !detail::is_from_shown_page(origin, *core)) return nullptr;
        return core->shown.url;
      });
  return answer ? std::move(*answer) : nullptr;
}

}  // namespace fw
