#include "plugins/window_create.h"

#include <weburl/url.h>

#include <string>
#include <utility>

#include "plugins/plugin_call.h"

namespace fw::detail {
namespace {

using Options = Json;

// Reads the optional member `name` of the given JSON type into `out`.
template <class T>
Result<> take(const Invoke& call, const Options& options, const char* name, bool (Json::*is)() const noexcept,
              T& out, const char* expected) {
  auto it = options.find(name);
  if (it == options.end() || it->is_null()) return {};
  if (!((*it).*is)()) {
    return std::unexpected(invalid_args(call, "options", std::string("`") + name + "` " + expected));
  }
  out = it->get<T>();
  return {};
}

Result<WebviewUrl> page_address(const Invoke& call, const std::string& text) {
  if (auto parsed = weburl::parse(text)) {
    if (parsed->scheme() != "http" && parsed->scheme() != "https") {
      return std::unexpected(invalid_args(call, "options", "`url` must be an http or https address or a path"));
    }
    return ExternalUrl{parsed->href()};
  }
  return AppUrl{text};
}

Result<WindowAttributes> attributes_from(const Invoke& call, const Options& options) {
  WindowAttributes a;
  std::string url;
  double width = 0, height = 0;
  const char* text = "expected a string";
  const char* flag = "expected a boolean";
  const char* number = "expected a number";
  for (Result<> taken : {
           take(call, options, "label", &Json::is_string, a.label, text),
           take(call, options, "url", &Json::is_string, url, text),
           take(call, options, "title", &Json::is_string, a.title, text),
           take(call, options, "width", &Json::is_number, width, number),
           take(call, options, "height", &Json::is_number, height, number),
           take(call, options, "maximized", &Json::is_boolean, a.maximized, flag),
           take(call, options, "visible", &Json::is_boolean, a.visible, flag),
           take(call, options, "focus", &Json::is_boolean, a.focused, flag),
           take(call, options, "resizable", &Json::is_boolean, a.resizable, flag),
           take(call, options, "decorations", &Json::is_boolean, a.decorations, flag),
       }) {
    if (!taken) return std::unexpected(taken.error());
  }
  if (a.label.empty()) return std::unexpected(invalid_args(call, "options", "`label` is required"));
  if (width > 0 && height > 0) a.inner_size = Size{width, height};
  if (!url.empty()) {
    auto address = page_address(call, url);
    if (!address) return std::unexpected(address.error());
    a.url = std::move(*address);
  }
  return a;
}

}  // namespace

void create_window(const Invoke& call) {
  auto options = call.arg_json("options");
  if (!options) return call.reject(options.error().message);
  if (!options->is_object()) return call.reject(invalid_args(call, "options", "expected an object").message);
  auto attributes = attributes_from(call, *options);
  if (!attributes) return call.reject(attributes.error().message);
  auto built = call.app().build_window(std::move(*attributes));
  if (!built) return call.reject(built.error().message);
  call.resolve(nullptr);
}

}  // namespace fw::detail
