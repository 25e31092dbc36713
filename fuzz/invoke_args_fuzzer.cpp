// The framework's argument taking, for every shape the commands take, on
// arguments a page sent. The input's first line is a key to ask for besides
// the arguments' own members; the rest is the body, taken as JSON or, when
// the first line starts with "#bytes", as a bytes payload; JSON is parsed as
// the transport parses it. Every answer must
// agree with the value it read.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <framework/framework.h>

#include "call_args.h"
#include "reply_state.h"

namespace {

using fw::Json;

void take_all(const fw::Invoke& call, const std::string& key) {
  const Json* member = nullptr;
  if (!call.is_bytes() && call.args().is_object()) {
    auto at = call.args().find(key);
    if (at != call.args().end()) member = &*at;
  }
  const bool absent = call.is_bytes() ? false : (member == nullptr || member->is_null());

  auto text = call.arg_string(key);
  if (text.has_value() != (member && member->is_string())) std::abort();
  if (!text && text.error().message.empty()) std::abort();
  auto view = call.arg_string_view(key);
  if (view.has_value() != text.has_value() || (view && *view != *text)) std::abort();
  if (!view && view.error().message != text.error().message) std::abort();
  auto opt_text = call.arg_opt_string(key);
  if (opt_text.has_value() != (absent || (member && member->is_string()))) std::abort();
  auto number = call.arg_number(key);
  if (number.has_value() != (member && member->is_number())) std::abort();
  auto opt_number = call.arg_opt_number(key);
  if (opt_number.has_value() != (absent || (member && member->is_number()))) std::abort();
  auto opt_u64 = call.arg_opt_u64(key);
  if (opt_u64 && *opt_u64 && member->is_number_float()) std::abort();
  auto opt_bool = call.arg_opt_bool(key);
  if (opt_bool.has_value() != (absent || (member && member->is_boolean()))) std::abort();
  auto json = call.arg_json(key);
  if (json.has_value() != (member != nullptr) || (json && *json != *member)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t end = text.find('\n');
  const std::string first(text.substr(0, end));
  const std::string_view body = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

  const bool bytes = first.starts_with("#bytes");
  Json args;
  std::optional<std::string> payload;
  if (bytes) {
    payload = std::string(body);
  } else {
    auto parsed = fw::detail::parse_call_args(body, "fuzz_command");
    if (!parsed) return 0;  // the transport refuses it before any command
    args = std::move(*parsed);
  }
  auto state = std::make_shared<fw::Reply::State>("fuzz_command", [](bool, std::string) {});
  const fw::Invoke call("fuzz_command", std::move(args), std::move(payload), fw::Window(nullptr), "main",
                        fw::CallOrigin::local(), fw::App(nullptr), fw::Reply(state));

  std::vector<std::string> keys{first};
  if (call.args().is_object()) {
    for (const auto& [key, value] : call.args().items()) {
      if (keys.size() > 64) break;
      keys.push_back(key);
    }
  }
  for (const auto& key : keys) take_all(call, key);
  return 0;
}
