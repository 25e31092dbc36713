// The event plugin: pages register listeners through admitted `listen`
// calls, and events go only to web views that did.
#include <limits>

#include "app_core.h"
#include "events.h"
#include "window_core.h"

namespace fw::detail {
namespace {

Result<std::string> event_name(const Invoke& call) {
  auto name = bounded_event_name(call);
  if (!name) return name;
  if (!is_valid_event_name(*name)) {
    return fail("invalid args `event` for command `" + call.command() +
                "`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  return name;
}

Result<std::uint32_t> listener_id(const Invoke& call, std::string_view key) {
  auto present = call.arg_json(key);
  if (!present) return std::unexpected(present.error());
  auto id = call.arg_opt_u64(key);
  if (!id) return std::unexpected(id.error());
  if (!*id || **id > std::numeric_limits<std::uint32_t>::max()) {
    const std::string why = *id ? "invalid value: integer `" + present->dump() + "`" : "invalid type: null";
    return fail("invalid args `" + std::string(key) + "` for command `" + call.command() + "`: " + why +
                ", expected u32");
  }
  return static_cast<std::uint32_t>(**id);
}

// Listeners belong to the page the window shows. A call from another origin
// is not that page's: a frame of another origin, or the page shown before,
// whose call was still on its way when the new page committed (the two run
// in different web processes then, so nothing orders their messages).
Result<> from_shown_page(const Invoke& call, const WindowCore& caller) {
  if (is_from_shown_page(call.origin(), caller)) return {};
  return fail("the calling page is not the page its window shows");
}

// The target of emit_to: a label, or an object with a `label` member.
std::optional<std::string> target_label(const Json& target) {
  if (target.is_string()) return target.get<std::string>();
  if (target.is_object()) {
    auto label = target.find("label");
    if (label != target.end() && label->is_string()) return label->get<std::string>();
  }
  return std::nullopt;
}

std::size_t listener_count(const PageListeners& listeners) {
  std::size_t count = 0;
  for (const auto& [name, ids] : listeners) count += ids.size();
  return count;
}

}  // namespace

Result<std::string> bounded_event_name(const Invoke& call) {
  auto name = call.arg_string("event");
  if (name && name->size() > kMaxEventName) {
    return fail("invalid args `event` for command `" + call.command() + "`: Event name must be at most " +
                std::to_string(kMaxEventName) + " bytes long.");
  }
  return name;
}

Error too_many_listeners() {
  return Error{"a page may register at most " + std::to_string(kMaxPageListeners) + " listeners"};
}

// Event names follow the same character rule as labels.
bool is_valid_event_name(std::string_view name) noexcept { return is_valid_label(name); }

bool handle_event_plugin(std::string_view command, const Invoke& call, WindowCore& caller) {
  if (command == "listen" || command == "unlisten") {
    if (auto shown = from_shown_page(call, caller); !shown) return call.reject(shown.error().message), true;
  }
  if (command == "listen") {
    auto name = event_name(call);
    if (!name) return call.reject(name.error().message), true;
    auto id = listener_id(call, "handler");
    if (!id) return call.reject(id.error().message), true;
    auto& ids = caller.page_listeners[*name];
    if (!ids.contains(*id) && listener_count(caller.page_listeners) >= kMaxPageListeners) {
      if (ids.empty()) caller.page_listeners.erase(*name);
      call.reject(too_many_listeners().message);
      return true;
    }
    ids.insert(*id);
    call.resolve(*id);
    return true;
  }
  if (command == "unlisten") {
    auto name = event_name(call);
    if (!name) return call.reject(name.error().message), true;
    auto id = listener_id(call, "eventId");
    if (!id) return call.reject(id.error().message), true;
    auto at = caller.page_listeners.find(*name);
    if (at != caller.page_listeners.end()) {
      at->second.erase(*id);
      if (at->second.empty()) caller.page_listeners.erase(at);
    }
    call.resolve(nullptr);
    return true;
  }
  if (command == "emit" || command == "emit_to") {
    std::optional<std::string> target;
    if (command == "emit_to") {
      auto raw = call.arg_json("target");
      if (!raw) return call.reject(raw.error().message), true;
      target = target_label(*raw);
      if (!target) {
        call.reject("invalid args `target` for command `emit_to`: the target names no label");
        return true;
      }
    }
    auto name = event_name(call);
    if (!name) return call.reject(name.error().message), true;
    Json payload = nullptr;
    if (call.args().is_object()) {
      auto at = call.args().find("payload");
      if (at != call.args().end()) payload = *at;
    }
    (void)emit_event(call.app().core(), *name, payload, std::move(target));
    call.resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace fw::detail
